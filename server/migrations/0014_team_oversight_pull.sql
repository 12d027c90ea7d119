-- A team owner's read-only snapshot of one member of its access groups, in the same format
-- as a mentor's snapshot of a connection. Both answers come from one builder, so the two can
-- never drift apart; they differ only in which rows feed it and under whose rights it reads.

-- The snapshot of `p_student` limited to the given sheets, setups and studies, of the rows
-- changed after `p_since`. Invoker rights: the caller's policies decide what it can see.
-- Keys whose value is null are left out: the readers take a missing key for no value, and a
-- third of a snapshot is nulls (mostly statistics rows).
create or replace function mentoring.snapshot_json(
    p_student uuid, p_sheet_ids text[], p_setup_ids text[], p_study_ids text[], p_since timestamptz,
    p_live_trades_only boolean, p_with_comments boolean,
    p_sheet_shares json[], p_setup_shares json[], p_study_shares json[])
  returns json
  language sql stable security invoker set search_path = ''
as $$
  with sheets as (
    select s.* from public.sheets s
     where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids)),
  trades as (
    select t.* from public.trades t
     where t.user_id = p_student and t.deleted_at is null and t.sheet_id in (select id from sheets)
       and (not p_live_trades_only or t.context = 'live')),
  setups as (
    select s.* from public.setups s
     where s.user_id = p_student and s.deleted_at is null and s.id = any (p_setup_ids)),
  studies as (
    select s.* from public.research_studies s
     where s.user_id = p_student and s.deleted_at is null and s.id = any (p_study_ids)),
  templates as (select template_id as id from sheets union select template_id from studies)
  select json_build_object(
    'sheets', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from sheets x where x.server_changed_at > p_since),
    'trades', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from trades x where x.server_changed_at > p_since),
    'trade_fills', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_fills x
                     where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
                       and x.trade_id in (select id from trades)),
    'trade_stats_data', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_stats_data x
                          where x.user_id = p_student and x.server_changed_at > p_since
                            and x.trade_id in (select id from trades)),
    'template_columns', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.template_columns x
                          where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
                            and x.template_id in (select id from templates)),
    'trade_images', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_images x
                      where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
                        and x.trade_id in (select id from trades)),
    'setups', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from setups x where x.server_changed_at > p_since),
    'setup_images', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.setup_images x
                      where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
                        and x.setup_id in (select id from setups)),
    'research_studies', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from studies x where x.server_changed_at > p_since),
    'research_entries', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.research_entries x
                          where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
                            and x.study_id in (select id from studies)),
    'trade_comments', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_comments x
                        where p_with_comments and x.deleted_at is null and x.server_changed_at > p_since
                          and x.trade_id in (select id from trades)),
    'profile', coalesce((select json_build_object('display_name', p.display_name)
                           from public.profiles p where p.id = p_student), '{}'),
    'shared_trade_sheets', coalesce(p_sheet_shares, '{}'),
    'shared_setups', coalesce(p_setup_shares, '{}'),
    'shared_studies', coalesce(p_study_shares, '{}'))
$$;
revoke all on function mentoring.snapshot_json(uuid, text[], text[], text[], timestamptz, boolean, boolean,
                                               json[], json[], json[]) from public;
grant execute on function mentoring.snapshot_json(uuid, text[], text[], text[], timestamptz, boolean, boolean,
                                                  json[], json[], json[]) to authenticated;

create or replace function public.mentor_pull(p_connection_id text, p_last_pulled_at timestamptz)
  returns json
  language plpgsql stable security invoker set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  student uuid;
begin
  select r.student_id into student from public.mentor_relationships r
   where r.id = p_connection_id and r.mentor_id = uid and r.status = 'active';
  if student is null then
    raise exception 'Not the mentor of this connection' using errcode = '42501';
  end if;
  return mentoring.snapshot_json(
    student,
    array(select x.sheet_id from public.shared_trade_sheets x where x.connection_id = p_connection_id and x.is_shared),
    array(select x.setup_id from public.shared_setups x where x.connection_id = p_connection_id),
    array(select x.study_id from public.shared_studies x where x.connection_id = p_connection_id),
    coalesce(p_last_pulled_at, '-infinity'), false, true,
    array(select json_strip_nulls(to_json(x)) from public.shared_trade_sheets x
           where x.connection_id = p_connection_id and x.is_shared),
    array(select json_strip_nulls(to_json(x)) from public.shared_setups x where x.connection_id = p_connection_id),
    array(select json_strip_nulls(to_json(x)) from public.shared_studies x where x.connection_id = p_connection_id));
end
$$;

-- Whether `p_user` is overseen by the owner of `p_team`: listed in one of the team's access
-- groups and not suspended.
create or replace function teams.overseen(p_team uuid, p_user uuid) returns boolean
  language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.team_members m
     where m.team_id = p_team and m.user_id = p_user and m.status <> 'suspended'
       and exists (select 1 from public.team_group_users x
                     join public.team_groups g on g.id = x.group_id
                    where x.user_id = m.user_id and g.team_id = p_team and g.kind = 'access'))
$$;
revoke all on function teams.overseen(uuid, uuid) from public;

-- Only the owner of the team, and only for an overseen member: without both checks anyone
-- signed in could read anyone's journal by naming a team and a user. Definer rights, since
-- the owner holds no read policy on the member's rows; the checks above are the rule.
create or replace function public.team_oversight_pull(p_team_id uuid, p_member_user_id uuid) returns json
  language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null or not exists (select 1 from public.teams where id = p_team_id and owner_id = auth.uid()) then
    raise exception 'Not the owner of this team' using errcode = '42501';
  end if;
  if not teams.overseen(p_team_id, p_member_user_id) then
    raise exception 'Not a member of this team''s access groups' using errcode = '42501';
  end if;
  return mentoring.snapshot_json(
    p_member_user_id,
    array(select s.id from public.sheets s where s.user_id = p_member_user_id and s.deleted_at is null),
    array(select s.id from public.setups s where s.user_id = p_member_user_id and s.deleted_at is null),
    '{}', '-infinity', true, false, '{}', '{}', '{}');
end
$$;
revoke all on function public.team_oversight_pull(uuid, uuid) from public;
grant execute on function public.team_oversight_pull(uuid, uuid) to authenticated;

-- A stored object the caller may read as the owner of the member's team: exactly the images
-- that the member's oversight snapshot names (live trades of live sheets, live setups).
create or replace function teams.oversees_object(p_key text) returns boolean
  language sql stable security definer set search_path = ''
as $$
  with team as (select teams.owned_team_id() as id)
  select exists (
      select 1 from team, public.trade_images i
        join public.trades t on t.id = i.trade_id and t.user_id = i.user_id
        join public.sheets s on s.id = t.sheet_id and s.user_id = t.user_id
       where team.id is not null and i.storage_path = p_key and i.deleted_at is null
         and t.deleted_at is null and t.context = 'live' and s.deleted_at is null
         and pg_catalog.starts_with(p_key, 'users/' || i.user_id::text || '/')
         and teams.overseen(team.id, i.user_id))
      or exists (
      select 1 from team, public.setup_images i
        join public.setups s on s.id = i.setup_id and s.user_id = i.user_id
       where team.id is not null and i.storage_path = p_key and i.deleted_at is null and s.deleted_at is null
         and pg_catalog.starts_with(p_key, 'users/' || i.user_id::text || '/')
         and teams.overseen(team.id, i.user_id))
$$;
revoke all on function teams.oversees_object(text) from public;
grant execute on function teams.oversees_object(text) to authenticated;

-- Stored objects: the rules so far, and the overseen members' snapshot images for the team's
-- owner. Where the object store is not this server's (no such function), nothing is changed.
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
            or teams.oversees_object(p_key)
      $body$
    $f$;
  end if;
end $$;
