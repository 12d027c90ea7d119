-- The pulls build their answers with fewer copies of the text: each list is gathered as an
-- array of rows, which json_build_object writes straight into the answer, instead of a JSON
-- text of its own that is then copied into it. Answers run to a hundred megabytes, and every
-- copy of that size costs as much as building the rows. Safe to run again.

create or replace function public.sync_pull(p_last_pulled_at timestamptz) returns json
  language plpgsql volatile security invoker
  set search_path = '' set "TimeZone" = 'UTC'
as $$
declare
  uid constant uuid := auth.uid();
  locked boolean := false;
  now_mark timestamptz;
  since timestamptz;
begin
  if uid is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;

  -- Wait until every write that has stamped rows so far has ended, then read the clock: no
  -- change can appear later with an earlier mark (see mark_sync_change). The lock is held
  -- only for that moment, and let go on any failure, so writers never wait on a pull's read.
  begin
    perform pg_advisory_lock(1448104793, 1);
    locked := true;
    now_mark := clock_timestamp() - interval '1 microsecond';
    perform pg_advisory_unlock(1448104793, 1);
    locked := false;
  exception when others or query_canceled then
    if locked then
      perform pg_advisory_unlock(1448104793, 1);
    end if;
    raise;
  end;

  -- A cursor from the future cannot be trusted to cover what came before it: send everything.
  since := case when p_last_pulled_at is null or p_last_pulled_at > now_mark then '-infinity'
                else p_last_pulled_at end;

  return (
    with relationships as (select r.id from public.mentor_relationships r where uid in (r.mentor_id, r.student_id))
    select json_build_object(
    'server_now', now_mark,
    'table_templates', (select coalesce(array_agg(x), '{}') from public.table_templates x
                         where x.user_id = uid and x.server_changed_at > since),
    'template_columns', (select coalesce(array_agg(x), '{}') from public.template_columns x
                          where x.user_id = uid and x.server_changed_at > since),
    'sheets', (select coalesce(array_agg(x), '{}') from public.sheets x
                where x.user_id = uid and x.server_changed_at > since),
    'broker_connections', (select coalesce(array_agg(x), '{}') from public.broker_connections x
                            where x.user_id = uid and x.server_changed_at > since),
    'trades', (select coalesce(array_agg(x), '{}') from public.trades x
                where x.user_id = uid and x.server_changed_at > since),
    'trade_fills', (select coalesce(array_agg(x), '{}') from public.trade_fills x
                     where x.user_id = uid and x.server_changed_at > since),
    'trade_stats_data', (select coalesce(array_agg(x), '{}') from public.trade_stats_data x
                          where x.user_id = uid and x.server_changed_at > since),
    'trade_images', (select coalesce(array_agg(x), '{}') from public.trade_images x
                      where x.user_id = uid and x.server_changed_at > since),
    'prop_settings', (select coalesce(array_agg(x), '{}') from public.prop_settings x
                       where x.user_id = uid and x.server_changed_at > since),
    'csv_import_templates', (select coalesce(array_agg(x), '{}') from public.csv_import_templates x
                              where x.user_id = uid and x.server_changed_at > since),
    'user_custom_columns', (select coalesce(array_agg(x), '{}') from public.user_custom_columns x
                             where x.user_id = uid and x.server_changed_at > since),
    'setups', (select coalesce(array_agg(x), '{}') from public.setups x
                where x.user_id = uid and x.server_changed_at > since),
    'setup_images', (select coalesce(array_agg(x), '{}') from public.setup_images x
                      where x.user_id = uid and x.server_changed_at > since),
    'trade_comments', (select coalesce(array_agg(x), '{}') from public.trade_comments x
                        where x.server_changed_at > since
                          and (x.author_id = uid
                               or exists (select 1 from public.trades t
                                           where t.id = x.trade_id and t.user_id = uid))),
    'trade_privacy', (select coalesce(array_agg(x), '{}') from public.trade_privacy x
                       where x.user_id = uid and x.server_changed_at > since),
    'mentor_relationships', (select coalesce(array_agg(x), '{}') from (
        select r.id, r.mentor_id, r.student_id, r.invite_code, r.status, r.hide_dollars,
               r.share_trades, r.share_setup, r.share_research, r.real_time_sync, r.created_at,
               r.updated_at, r.disconnected_at,
               case when r.mentor_id = uid then (select n.notes from mentoring.relationship_notes n
                                          where n.relationship_id = r.id) end as mentor_notes,
               r.data_retention_mode, r.server_changed_at
          from public.mentor_relationships r
         where uid in (r.mentor_id, r.student_id) and r.server_changed_at > since) x),
    'invite_codes', (select coalesce(array_agg(x), '{}') from public.invite_codes x
                      where x.mentor_id = uid and x.server_changed_at > since),
    'shared_trade_sheets', (select coalesce(array_agg(x), '{}') from public.shared_trade_sheets x
                             where x.server_changed_at > since and x.connection_id in (select id from relationships)),
    'shared_setups', (select coalesce(array_agg(x), '{}') from public.shared_setups x
                       where x.server_changed_at > since and x.connection_id in (select id from relationships)),
    'shared_studies', (select coalesce(array_agg(x), '{}') from public.shared_studies x
                        where x.server_changed_at > since and x.connection_id in (select id from relationships)),
    'research_groups', (select coalesce(array_agg(x), '{}') from public.research_groups x
                         where x.user_id = uid and x.server_changed_at > since),
    'research_studies', (select coalesce(array_agg(x), '{}') from public.research_studies x
                          where x.user_id = uid and x.server_changed_at > since),
    'research_entries', (select coalesce(array_agg(x), '{}') from public.research_entries x
                          where x.user_id = uid and x.server_changed_at > since)));
end
$$;


-- A mentee's snapshot leaves out the keys whose value is null: the mentor's readers take a
-- missing key for no value, and a third of a snapshot is nulls (mostly statistics rows).
create or replace function public.mentor_pull(p_connection_id text, p_last_pulled_at timestamptz)
  returns json
  language plpgsql stable security invoker set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  student uuid;
  since constant timestamptz := coalesce(p_last_pulled_at, '-infinity');
begin
  select r.student_id into student from public.mentor_relationships r
   where r.id = p_connection_id and r.mentor_id = uid and r.status = 'active';
  if student is null then
    raise exception 'Not the mentor of this connection' using errcode = '42501';
  end if;
  return (
    with sheet_shares as (
      select x.* from public.shared_trade_sheets x where x.connection_id = p_connection_id and x.is_shared),
    sheets as (
      select s.* from public.sheets s
       where s.user_id = student and s.deleted_at is null and s.id in (select sheet_id from sheet_shares)),
    trades as (
      select t.* from public.trades t
       where t.user_id = student and t.deleted_at is null and t.sheet_id in (select id from sheets)),
    setup_shares as (select x.* from public.shared_setups x where x.connection_id = p_connection_id),
    setups as (
      select s.* from public.setups s
       where s.user_id = student and s.deleted_at is null and s.id in (select setup_id from setup_shares)),
    study_shares as (select x.* from public.shared_studies x where x.connection_id = p_connection_id),
    studies as (
      select s.* from public.research_studies s
       where s.user_id = student and s.deleted_at is null and s.id in (select study_id from study_shares)),
    templates as (select template_id as id from sheets union select template_id from studies)
    select json_build_object(
      'sheets', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from sheets x where x.server_changed_at > since),
      'trades', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from trades x where x.server_changed_at > since),
      'trade_fills', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_fills x
                       where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                         and x.trade_id in (select id from trades)),
      'trade_stats_data', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_stats_data x
                            where x.user_id = student and x.server_changed_at > since
                              and x.trade_id in (select id from trades)),
      'template_columns', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.template_columns x
                            where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                              and x.template_id in (select id from templates)),
      'trade_images', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_images x
                        where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                          and x.trade_id in (select id from trades)),
      'setups', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from setups x where x.server_changed_at > since),
      'setup_images', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.setup_images x
                        where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                          and x.setup_id in (select id from setups)),
      'research_studies', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from studies x where x.server_changed_at > since),
      'research_entries', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.research_entries x
                            where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                              and x.study_id in (select id from studies)),
      'trade_comments', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from public.trade_comments x
                          where x.deleted_at is null and x.server_changed_at > since
                            and x.trade_id in (select id from trades)),
      'profile', coalesce((select json_build_object('display_name', p.display_name)
                             from public.profiles p where p.id = student), '{}'),
      'shared_trade_sheets', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from sheet_shares x),
      'shared_setups', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from setup_shares x),
      'shared_studies', (select coalesce(array_agg(json_strip_nulls(to_json(x))), '{}') from study_shares x)));
end
$$;
