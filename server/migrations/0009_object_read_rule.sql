-- Who may read a stored object: its owner (the prefix rule), and whoever may read a screenshot
-- row that names it. A row counts only for objects under its own user's prefix, so that
-- naming another's key in one's own row opens nothing. Where the object store is not this
-- server's (no such function), nothing is changed.
do $$
begin
  if to_regprocedure('storage.can_read_object(text)') is not null then
    execute $f$
      create or replace function storage.can_read_object(p_key text) returns boolean
      language sql stable security invoker set search_path = ''
      as $body$
        select coalesce(pg_catalog.starts_with(p_key, 'users/' || auth.uid()::text || '/'), false)
            or exists (select 1 from public.trade_images x
                        where x.storage_path = p_key
                          and pg_catalog.starts_with(p_key, 'users/' || x.user_id::text || '/'))
            or exists (select 1 from public.setup_images x
                        where x.storage_path = p_key
                          and pg_catalog.starts_with(p_key, 'users/' || x.user_id::text || '/'))
            or exists (select 1 from public.research_entries x
                        where x.screenshot_storage_path = p_key
                          and pg_catalog.starts_with(p_key, 'users/' || x.user_id::text || '/'))
      $body$
    $f$;
  end if;
end $$;
