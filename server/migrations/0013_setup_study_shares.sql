-- Sharing setups and studies with a mentor. Safe to run again.
--
-- Only the mentee of an active connection writes its share rows, and a share names only the
-- mentee's own setup or study: otherwise a row naming someone else's item would hand it to
-- the sharer's mentor. The parties of the connection read its share rows (the mentor's
-- channel hears new shares through them). While a share row and an active relationship link
-- them, the mentor reads the shared setup with its live images, the shared study with its
-- entries, its template and columns, and the stored objects under the item's own folder.
-- The rules are the mentoring.readable_* functions that the policies and mentor_pull share.

-- Whether the caller is the mentee of that connection and it is active.
create or replace function mentoring.shares_as_mentee(p_connection_id text) returns boolean
  language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.mentor_relationships r
                  where r.id = p_connection_id and r.student_id = auth.uid() and r.status = 'active')
$$;

-- Whether the caller is a party of that connection, of any status.
create or replace function mentoring.share_party(p_connection_id text) returns boolean
  language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.mentor_relationships r
                  where r.id = p_connection_id and auth.uid() in (r.mentor_id, r.student_id))
$$;

-- Whether the row is the caller's own (deleted ones count: their share is harmless).
create or replace function mentoring.owns_setup(p_setup_id text) returns boolean
  language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.setups s where s.id = p_setup_id and s.user_id = auth.uid())
$$;

create or replace function mentoring.owns_study(p_study_id text) returns boolean
  language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.research_studies s where s.id = p_study_id and s.user_id = auth.uid())
$$;

-- The live images of the setups the caller reads as mentor.
create or replace function mentoring.readable_setup_images()
  returns table (owner_id uuid, id text)
  language sql stable security definer set search_path = ''
as $$
  select i.user_id, i.id
    from mentoring.readable_setups() s
    join public.setup_images i on i.setup_id = s.id and i.user_id = s.owner_id
   where i.deleted_at is null
$$;

-- A stored object the caller reads as mentor: "users/<mentee>/setups/<setupId>/..." of a
-- readable setup, or "users/<mentee>/research/<studyId>/..." of a readable study. Whole
-- segments are compared, so no id can reach past its own folder.
create or replace function mentoring.readable_object(p_key text) returns boolean
  language sql stable security definer set search_path = ''
as $$
  select coalesce(
    split_part(p_key, '/', 1) = 'users' and split_part(p_key, '/', 5) <> ''
    and case split_part(p_key, '/', 3)
          when 'setups' then exists (
            select 1 from mentoring.readable_setups() s
             where s.owner_id::text = split_part(p_key, '/', 2) and s.id = split_part(p_key, '/', 4))
          when 'research' then exists (
            select 1 from mentoring.readable_studies() s
             where s.owner_id::text = split_part(p_key, '/', 2) and s.id = split_part(p_key, '/', 4))
          else false
        end, false)
$$;

revoke all on function mentoring.shares_as_mentee(text) from public;
revoke all on function mentoring.share_party(text) from public;
revoke all on function mentoring.owns_setup(text) from public;
revoke all on function mentoring.owns_study(text) from public;
revoke all on function mentoring.readable_setup_images() from public;
revoke all on function mentoring.readable_object(text) from public;
grant execute on function mentoring.shares_as_mentee(text) to authenticated;
grant execute on function mentoring.share_party(text) to authenticated;
grant execute on function mentoring.owns_setup(text) to authenticated;
grant execute on function mentoring.owns_study(text) to authenticated;
grant execute on function mentoring.readable_setup_images() to authenticated;
grant execute on function mentoring.readable_object(text) to authenticated;

-- ---------------------------------------------------------------------------------------
-- The share tables' policies.

do $$
declare
  item record;
begin
  for item in
    select * from (values ('shared_setups', 'mentoring.owns_setup(setup_id)'),
                          ('shared_studies', 'mentoring.owns_study(study_id)')) as v(table_name, owns)
  loop
    execute format('drop policy if exists party_select on public.%I', item.table_name);
    execute format('drop policy if exists student_insert on public.%I', item.table_name);
    execute format('drop policy if exists student_update on public.%I', item.table_name);
    execute format('drop policy if exists student_delete on public.%I', item.table_name);
    execute format('drop policy if exists share_select on public.%I', item.table_name);
    execute format('drop policy if exists share_insert on public.%I', item.table_name);
    execute format('drop policy if exists share_update on public.%I', item.table_name);
    execute format('drop policy if exists share_delete on public.%I', item.table_name);
    execute format('create policy share_select on public.%I for select to authenticated
                      using (mentoring.share_party(connection_id))', item.table_name);
    execute format('create policy share_insert on public.%I for insert to authenticated
                      with check (mentoring.shares_as_mentee(connection_id) and %s)', item.table_name, item.owns);
    execute format('create policy share_update on public.%I for update to authenticated
                      using (mentoring.shares_as_mentee(connection_id))
                      with check (mentoring.shares_as_mentee(connection_id) and %s)', item.table_name, item.owns);
    execute format('create policy share_delete on public.%I for delete to authenticated
                      using (mentoring.shares_as_mentee(connection_id))', item.table_name);
  end loop;
end $$;

-- The mentor reads only the live images of a shared setup.
drop policy if exists mentor_select on public.setup_images;
create policy mentor_select on public.setup_images for select to authenticated
  using ((user_id, id) in (select i.owner_id, i.id from mentoring.readable_setup_images() i));

-- ---------------------------------------------------------------------------------------
-- Stored objects: the rules of 0009, and the shared items' folders for their mentor. Where
-- the object store is not this server's (no such function), nothing is changed.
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
            or mentoring.readable_object(p_key)
      $body$
    $f$;
  end if;
end $$;
