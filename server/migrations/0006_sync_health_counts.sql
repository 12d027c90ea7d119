-- The caller's cloud counts, defined as the app counts its local rows, so that the two agree
-- whenever everything is in step.

create function public.sync_health_counts() returns json
  language sql stable security invoker set search_path = ''
as $$
  with me as (select auth.uid() as uid),
  live_trades as (
    select t.id, t.sheet_id, t.source
      from public.trades t, me
     where t.user_id = me.uid and t.deleted_at is null)
  select json_build_object(
    'trades', (select count(*) from live_trades t
                where exists (select 1 from public.sheets s
                               where s.id = t.sheet_id and s.deleted_at is null)),
    'templates', (select count(*) from public.table_templates x, me
                   where x.user_id = me.uid and x.deleted_at is null and not x.is_auto_generated),
    'setups', (select count(*) from public.setups x, me
                where x.user_id = me.uid and x.deleted_at is null),
    'images', (select count(*) from public.trade_images x, me
                where x.user_id = me.uid and x.deleted_at is null)
              + (select count(*) from public.setup_images x, me
                  where x.user_id = me.uid and x.deleted_at is null),
    'stats', (select count(*) from public.trade_stats_data x, me
               where x.user_id = me.uid
                 and exists (select 1 from public.trades t
                              where t.id = x.trade_id and t.deleted_at is null)),
    'studies', (select count(*) from public.research_studies x, me
                 where x.user_id = me.uid and x.deleted_at is null),
    'trades_shared_with_mentor', (select count(*) from live_trades t
                                   where exists (select 1 from public.shared_trade_sheets s
                                                   join public.mentor_relationships r on r.id = s.connection_id
                                                  where s.sheet_id = t.sheet_id and s.is_shared
                                                    and r.status = 'active')),
    'trades_from_broker', (select count(*) from live_trades t where t.source = 'api_sync'))
$$;

revoke execute on function public.sync_health_counts() from public;
grant execute on function public.sync_health_counts() to authenticated;
