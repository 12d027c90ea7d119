-- Object storage keeps its files in the server's data folder; only who may read a key is
-- decided here, so that policies over the rows naming an object can widen it later.
create schema if not exists storage;
revoke all on schema storage from public;
grant usage on schema storage to authenticated;

-- Every user reads the objects under their own prefix "users/<id>/".
create or replace function storage.can_read_object(p_key text) returns boolean
language sql stable security invoker set search_path = ''
as $$
  select coalesce(pg_catalog.starts_with(p_key, 'users/' || auth.uid()::text || '/'), false)
$$;

revoke all on function storage.can_read_object(text) from public;
grant execute on function storage.can_read_object(text) to authenticated;
