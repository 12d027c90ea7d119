-- A pulled row past the size the app reads is skipped and holds the cursor back. Without
-- more, every later pull sent that row again in full (a 6.8 MB row cost five seconds a pull)
-- only for it to be skipped again. The device now names the rows it skipped, each with the
-- server time of the pull that skipped it; the pull leaves a named row out while it has not
-- changed since, and says which of them still stand unchanged, so the device keeps its cursor
-- held for them and reports them. A row changed since (a smaller version) comes as any other.
-- Without p_held_back the answer is the one of 0011 with an empty "held_back". Safe to run
-- again.

drop function if exists public.sync_pull(timestamptz);

create or replace function public.sync_pull(p_last_pulled_at timestamptz, p_held_back jsonb default null)
  returns json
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
    with relationships as (select r.id from public.mentor_relationships r where uid in (r.mentor_id, r.student_id)),
    -- Rows this device skipped for their size, as they stood at the pull that skipped them.
    held as (select h->>'table' as tbl, h->>'id' as id, (h->>'seen')::timestamptz as seen
               from jsonb_array_elements(case when jsonb_typeof(p_held_back) = 'array' then p_held_back
                                              else '[]'::jsonb end) h
              where jsonb_typeof(h) = 'object')
    select json_build_object(
    'server_now', now_mark,
    'table_templates', (select coalesce(array_agg(x), '{}') from public.table_templates x
                         where x.user_id = uid and x.server_changed_at > since
                           and not exists (select 1 from held h where h.tbl = 'table_templates' and h.id = x.id and x.server_changed_at <= h.seen)),
    'template_columns', (select coalesce(array_agg(x), '{}') from public.template_columns x
                          where x.user_id = uid and x.server_changed_at > since
                            and not exists (select 1 from held h where h.tbl = 'template_columns' and h.id = x.id and x.server_changed_at <= h.seen)),
    'sheets', (select coalesce(array_agg(x), '{}') from public.sheets x
                where x.user_id = uid and x.server_changed_at > since
                  and not exists (select 1 from held h where h.tbl = 'sheets' and h.id = x.id and x.server_changed_at <= h.seen)),
    'broker_connections', (select coalesce(array_agg(x), '{}') from public.broker_connections x
                            where x.user_id = uid and x.server_changed_at > since
                              and not exists (select 1 from held h where h.tbl = 'broker_connections' and h.id = x.id and x.server_changed_at <= h.seen)),
    'trades', (select coalesce(array_agg(x), '{}') from public.trades x
                where x.user_id = uid and x.server_changed_at > since
                  and not exists (select 1 from held h where h.tbl = 'trades' and h.id = x.id and x.server_changed_at <= h.seen)),
    'trade_fills', (select coalesce(array_agg(x), '{}') from public.trade_fills x
                     where x.user_id = uid and x.server_changed_at > since
                       and not exists (select 1 from held h where h.tbl = 'trade_fills' and h.id = x.id and x.server_changed_at <= h.seen)),
    'trade_stats_data', (select coalesce(array_agg(x), '{}') from public.trade_stats_data x
                          where x.user_id = uid and x.server_changed_at > since
                            and not exists (select 1 from held h where h.tbl = 'trade_stats_data' and h.id = x.trade_id and x.server_changed_at <= h.seen)),
    'trade_images', (select coalesce(array_agg(x), '{}') from public.trade_images x
                      where x.user_id = uid and x.server_changed_at > since
                        and not exists (select 1 from held h where h.tbl = 'trade_images' and h.id = x.id and x.server_changed_at <= h.seen)),
    'prop_settings', (select coalesce(array_agg(x), '{}') from public.prop_settings x
                       where x.user_id = uid and x.server_changed_at > since
                         and not exists (select 1 from held h where h.tbl = 'prop_settings' and h.id = x.id and x.server_changed_at <= h.seen)),
    'csv_import_templates', (select coalesce(array_agg(x), '{}') from public.csv_import_templates x
                              where x.user_id = uid and x.server_changed_at > since
                                and not exists (select 1 from held h where h.tbl = 'csv_import_templates' and h.id = x.id and x.server_changed_at <= h.seen)),
    'user_custom_columns', (select coalesce(array_agg(x), '{}') from public.user_custom_columns x
                             where x.user_id = uid and x.server_changed_at > since
                               and not exists (select 1 from held h where h.tbl = 'user_custom_columns' and h.id = x.id and x.server_changed_at <= h.seen)),
    'setups', (select coalesce(array_agg(x), '{}') from public.setups x
                where x.user_id = uid and x.server_changed_at > since
                  and not exists (select 1 from held h where h.tbl = 'setups' and h.id = x.id and x.server_changed_at <= h.seen)),
    'setup_images', (select coalesce(array_agg(x), '{}') from public.setup_images x
                      where x.user_id = uid and x.server_changed_at > since
                        and not exists (select 1 from held h where h.tbl = 'setup_images' and h.id = x.id and x.server_changed_at <= h.seen)),
    'trade_comments', (select coalesce(array_agg(x), '{}') from public.trade_comments x
                        where x.server_changed_at > since
                          and not exists (select 1 from held h where h.tbl = 'trade_comments' and h.id = x.id and x.server_changed_at <= h.seen)
                          and (x.author_id = uid
                               or exists (select 1 from public.trades t
                                           where t.id = x.trade_id and t.user_id = uid))),
    'trade_privacy', (select coalesce(array_agg(x), '{}') from public.trade_privacy x
                       where x.user_id = uid and x.server_changed_at > since
                         and not exists (select 1 from held h where h.tbl = 'trade_privacy' and h.id = x.trade_id and x.server_changed_at <= h.seen)),
    'mentor_relationships', (select coalesce(array_agg(x), '{}') from (
        select r.id, r.mentor_id, r.student_id, r.invite_code, r.status, r.hide_dollars,
               r.share_trades, r.share_setup, r.share_research, r.real_time_sync, r.created_at,
               r.updated_at, r.disconnected_at,
               case when r.mentor_id = uid then (select n.notes from mentoring.relationship_notes n
                                          where n.relationship_id = r.id) end as mentor_notes,
               r.data_retention_mode, r.server_changed_at
          from public.mentor_relationships r
         where uid in (r.mentor_id, r.student_id) and r.server_changed_at > since
           and not exists (select 1 from held h where h.tbl = 'mentor_relationships' and h.id = r.id
                                                  and r.server_changed_at <= h.seen)) x),
    'invite_codes', (select coalesce(array_agg(x), '{}') from public.invite_codes x
                      where x.mentor_id = uid and x.server_changed_at > since
                        and not exists (select 1 from held h where h.tbl = 'invite_codes' and h.id = x.id and x.server_changed_at <= h.seen)),
    'shared_trade_sheets', (select coalesce(array_agg(x), '{}') from public.shared_trade_sheets x
                             where x.server_changed_at > since
                               and not exists (select 1 from held h where h.tbl = 'shared_trade_sheets' and h.id = x.id and x.server_changed_at <= h.seen) and x.connection_id in (select id from relationships)),
    'shared_setups', (select coalesce(array_agg(x), '{}') from public.shared_setups x
                       where x.server_changed_at > since
                         and not exists (select 1 from held h where h.tbl = 'shared_setups' and h.id = x.id and x.server_changed_at <= h.seen) and x.connection_id in (select id from relationships)),
    'shared_studies', (select coalesce(array_agg(x), '{}') from public.shared_studies x
                        where x.server_changed_at > since
                          and not exists (select 1 from held h where h.tbl = 'shared_studies' and h.id = x.id and x.server_changed_at <= h.seen) and x.connection_id in (select id from relationships)),
    'research_groups', (select coalesce(array_agg(x), '{}') from public.research_groups x
                         where x.user_id = uid and x.server_changed_at > since
                           and not exists (select 1 from held h where h.tbl = 'research_groups' and h.id = x.id and x.server_changed_at <= h.seen)),
    'research_studies', (select coalesce(array_agg(x), '{}') from public.research_studies x
                          where x.user_id = uid and x.server_changed_at > since
                            and not exists (select 1 from held h where h.tbl = 'research_studies' and h.id = x.id and x.server_changed_at <= h.seen)),
    'research_entries', (select coalesce(array_agg(x), '{}') from public.research_entries x
                          where x.user_id = uid and x.server_changed_at > since
                            and not exists (select 1 from held h where h.tbl = 'research_entries' and h.id = x.id and x.server_changed_at <= h.seen)),
    -- Which of those still stand as they were: the device keeps them held back and drops the
    -- others (a changed row came in its list above; a deleted one is gone).
    'held_back', (select coalesce(json_agg(json_build_object('table', h.tbl, 'id', h.id)), '[]'::json)
                    from held h
                   where case h.tbl
                    when 'table_templates' then exists (select 1 from public.table_templates x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'template_columns' then exists (select 1 from public.template_columns x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'sheets' then exists (select 1 from public.sheets x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'broker_connections' then exists (select 1 from public.broker_connections x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'trades' then exists (select 1 from public.trades x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'trade_fills' then exists (select 1 from public.trade_fills x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'trade_stats_data' then exists (select 1 from public.trade_stats_data x
                                            where x.trade_id = h.id and x.server_changed_at <= h.seen)
                    when 'trade_images' then exists (select 1 from public.trade_images x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'prop_settings' then exists (select 1 from public.prop_settings x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'csv_import_templates' then exists (select 1 from public.csv_import_templates x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'user_custom_columns' then exists (select 1 from public.user_custom_columns x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'setups' then exists (select 1 from public.setups x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'setup_images' then exists (select 1 from public.setup_images x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'trade_comments' then exists (select 1 from public.trade_comments x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'trade_privacy' then exists (select 1 from public.trade_privacy x
                                            where x.trade_id = h.id and x.server_changed_at <= h.seen)
                    when 'mentor_relationships' then exists (select 1 from public.mentor_relationships x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'invite_codes' then exists (select 1 from public.invite_codes x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'shared_trade_sheets' then exists (select 1 from public.shared_trade_sheets x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'shared_setups' then exists (select 1 from public.shared_setups x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'shared_studies' then exists (select 1 from public.shared_studies x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'research_groups' then exists (select 1 from public.research_groups x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'research_studies' then exists (select 1 from public.research_studies x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    when 'research_entries' then exists (select 1 from public.research_entries x
                                            where x.id = h.id and x.server_changed_at <= h.seen)
                    else false end)));
end
$$;

revoke execute on function public.sync_pull(timestamptz, jsonb) from public;
grant execute on function public.sync_pull(timestamptz, jsonb) to authenticated;
