-- Everything of the caller that changed after a cursor, with the next cursor.
--
-- Only the caller's own rows travel, also where the policies would let the caller read more
-- (a mentor's view of a mentee goes through the mentoring calls). Rows are read under the
-- caller's rights all the same. A relationship's notes reach only its mentor.

create function public.sync_pull(p_last_pulled_at timestamptz) returns json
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
    'table_templates', (select coalesce(json_agg(x), '[]') from public.table_templates x
                         where x.user_id = uid and x.server_changed_at > since),
    'template_columns', (select coalesce(json_agg(x), '[]') from public.template_columns x
                          where x.user_id = uid and x.server_changed_at > since),
    'sheets', (select coalesce(json_agg(x), '[]') from public.sheets x
                where x.user_id = uid and x.server_changed_at > since),
    'broker_connections', (select coalesce(json_agg(x), '[]') from public.broker_connections x
                            where x.user_id = uid and x.server_changed_at > since),
    'trades', (select coalesce(json_agg(x), '[]') from public.trades x
                where x.user_id = uid and x.server_changed_at > since),
    'trade_fills', (select coalesce(json_agg(x), '[]') from public.trade_fills x
                     where x.user_id = uid and x.server_changed_at > since),
    'trade_stats_data', (select coalesce(json_agg(x), '[]') from public.trade_stats_data x
                          where x.user_id = uid and x.server_changed_at > since),
    'trade_images', (select coalesce(json_agg(x), '[]') from public.trade_images x
                      where x.user_id = uid and x.server_changed_at > since),
    'prop_settings', (select coalesce(json_agg(x), '[]') from public.prop_settings x
                       where x.user_id = uid and x.server_changed_at > since),
    'csv_import_templates', (select coalesce(json_agg(x), '[]') from public.csv_import_templates x
                              where x.user_id = uid and x.server_changed_at > since),
    'user_custom_columns', (select coalesce(json_agg(x), '[]') from public.user_custom_columns x
                             where x.user_id = uid and x.server_changed_at > since),
    'setups', (select coalesce(json_agg(x), '[]') from public.setups x
                where x.user_id = uid and x.server_changed_at > since),
    'setup_images', (select coalesce(json_agg(x), '[]') from public.setup_images x
                      where x.user_id = uid and x.server_changed_at > since),
    'trade_comments', (select coalesce(json_agg(x), '[]') from public.trade_comments x
                        where x.server_changed_at > since
                          and (x.author_id = uid
                               or exists (select 1 from public.trades t
                                           where t.id = x.trade_id and t.user_id = uid))),
    'trade_privacy', (select coalesce(json_agg(x), '[]') from public.trade_privacy x
                       where x.user_id = uid and x.server_changed_at > since),
    'mentor_relationships', (select coalesce(json_agg(x), '[]') from (
        select r.id, r.mentor_id, r.student_id, r.invite_code, r.status, r.hide_dollars,
               r.share_trades, r.share_setup, r.share_research, r.real_time_sync, r.created_at,
               r.updated_at, r.disconnected_at,
               case when r.mentor_id = uid then r.mentor_notes end as mentor_notes,
               r.data_retention_mode, r.server_changed_at
          from public.mentor_relationships r
         where uid in (r.mentor_id, r.student_id) and r.server_changed_at > since) x),
    'invite_codes', (select coalesce(json_agg(x), '[]') from public.invite_codes x
                      where x.mentor_id = uid and x.server_changed_at > since),
    'shared_trade_sheets', (select coalesce(json_agg(x), '[]') from public.shared_trade_sheets x
                             where x.server_changed_at > since and x.connection_id in (select id from relationships)),
    'shared_setups', (select coalesce(json_agg(x), '[]') from public.shared_setups x
                       where x.server_changed_at > since and x.connection_id in (select id from relationships)),
    'shared_studies', (select coalesce(json_agg(x), '[]') from public.shared_studies x
                        where x.server_changed_at > since and x.connection_id in (select id from relationships)),
    'research_groups', (select coalesce(json_agg(x), '[]') from public.research_groups x
                         where x.user_id = uid and x.server_changed_at > since),
    'research_studies', (select coalesce(json_agg(x), '[]') from public.research_studies x
                          where x.user_id = uid and x.server_changed_at > since),
    'research_entries', (select coalesce(json_agg(x), '[]') from public.research_entries x
                          where x.user_id = uid and x.server_changed_at > since)));
end
$$;

revoke execute on function public.sync_pull(timestamptz) from public;
grant execute on function public.sync_pull(timestamptz) to authenticated;
