-- Who may read and write the synced rows. Every write is checked against the row as written,
-- so nobody writes a row in another's name; a row that belongs to another cannot be
-- overwritten through an upsert either (its update check fails with 42501).

do $$
declare
  t text;
  owner text;
begin
  for t in select c.relname from pg_class c
             where c.relnamespace = 'public'::regnamespace and c.relkind = 'r'
               and exists (select 1 from pg_attribute m
                            where m.attrelid = c.oid and m.attname = 'server_changed_at')
  loop
    execute format('alter table public.%I enable row level security', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
  end loop;

  -- The rows of one person: the user, a comment's author, an invite code's mentor.
  for t, owner in select c.relname, a.attname
                    from pg_class c
                    join pg_attribute a on a.attrelid = c.oid
                   where c.relnamespace = 'public'::regnamespace and c.relkind = 'r'
                     and exists (select 1 from pg_attribute m
                                  where m.attrelid = c.oid and m.attname = 'server_changed_at')
                     and (a.attname in ('user_id', 'author_id')
                          or (c.relname = 'invite_codes' and a.attname = 'mentor_id'))
  loop
    execute format('create policy owner_select on public.%1$I for select to authenticated
                      using (%2$I = (select auth.uid()))', t, owner);
    execute format('create policy owner_insert on public.%1$I for insert to authenticated
                      with check (%2$I = (select auth.uid()))', t, owner);
    execute format('create policy owner_update on public.%1$I for update to authenticated
                      using (%2$I = (select auth.uid())) with check (%2$I = (select auth.uid()))', t, owner);
    execute format('create policy owner_delete on public.%1$I for delete to authenticated
                      using (%2$I = (select auth.uid()))', t, owner);
  end loop;
end $$;

-- Whoever may read the commented trade may read the comment too.
create policy trade_reader_select on public.trade_comments for select to authenticated
  using (exists (select 1 from public.trades t where t.id = trade_comments.trade_id));

-- A relationship belongs to both its parties.
create policy party_select on public.mentor_relationships for select to authenticated
  using ((select auth.uid()) in (mentor_id, student_id));
create policy party_insert on public.mentor_relationships for insert to authenticated
  with check ((select auth.uid()) in (mentor_id, student_id));
create policy party_update on public.mentor_relationships for update to authenticated
  using ((select auth.uid()) in (mentor_id, student_id))
  with check ((select auth.uid()) in (mentor_id, student_id));
create policy party_delete on public.mentor_relationships for delete to authenticated
  using ((select auth.uid()) in (mentor_id, student_id));

-- The parties of a relationship read what is shared in it; only its student shares.
do $$
declare
  t text;
  party constant text := 'exists (select 1 from public.mentor_relationships r where r.id = connection_id
                            and (select auth.uid()) in (r.mentor_id, r.student_id))';
  student constant text := 'exists (select 1 from public.mentor_relationships r where r.id = connection_id
                              and r.student_id = (select auth.uid()))';
begin
  foreach t in array array['shared_trade_sheets', 'shared_setups', 'shared_studies']
  loop
    execute format('create policy party_select on public.%I for select to authenticated using (%s)', t, party);
    execute format('create policy student_insert on public.%I for insert to authenticated with check (%s)',
                   t, student);
    execute format('create policy student_update on public.%I for update to authenticated
                      using (%s) with check (%s)', t, student, student);
    execute format('create policy student_delete on public.%I for delete to authenticated using (%s)',
                   t, student);
  end loop;
end $$;

-- Only the mentor writes the mentor's notes: the student never receives them (see sync_pull),
-- so the student's copy of the row must not wipe them when it is pushed back.
create function public.keep_mentor_notes() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if (select auth.uid()) is distinct from new.mentor_id then
    if tg_op = 'INSERT' then
      new.mentor_notes := null;
    else
      new.mentor_notes := old.mentor_notes;
    end if;
  end if;
  return new;
end
$$;

create trigger keep_mentor_notes before insert or update on public.mentor_relationships
  for each row execute function public.keep_mentor_notes();
