-- The request roles and the login role the server connects as. A cluster may already hold
-- them (a second data folder, a hand-made set-up): they are made only when missing.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_catalog.pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_catalog.pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit nosuperuser nocreatedb nocreaterole nobypassrls;
  end if;
end
$$;

-- Requests switch to one of these with SET LOCAL ROLE; NOINHERIT keeps their rights out of
-- the login role's own statements.
grant anon to authenticator;
grant authenticated to authenticator;
