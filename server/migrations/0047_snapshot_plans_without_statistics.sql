-- A mentor's or a team owner's snapshot in time linear in its rows, whatever the planner
-- believes of the tables. Its estimates come from the last analyze, which may have seen none
-- of this user's rows (a mentee whose journal has just arrived, a table emptied since): one
-- row a side, it chose nested loops that read all the user's trades again for each
-- statistics row, 3,000 trades taking 9 s, past the statement limit, every time until the
-- next analyze. Without nested loops the trade-owned tables are matched against the shared
-- trades by hash; comments, which carry no owner of their own and would otherwise be read
-- for every user, are looked up by trade, in a loop that cannot be turned around. The cost a
-- refused loop is given would make PostgreSQL compile the whole statement first (4 s of JIT
-- for 3,000 trades); the work is the rows' conversion to JSON, which compiling does not
-- speed up. Safe to run again.

create or replace function mentoring.snapshot_json(
    p_student uuid, p_sheet_ids text[], p_setup_ids text[], p_study_ids text[], p_since timestamptz,
    p_live_trades_only boolean, p_with_comments boolean,
    p_sheet_shares json[], p_setup_shares json[], p_study_shares json[])
  returns json
  language plpgsql stable security invoker
  set search_path = ''
  set parallel_setup_cost = 10
  set parallel_tuple_cost = 0.001
  set min_parallel_table_scan_size = '1MB'
  set min_parallel_index_scan_size = '128kB'
  set max_parallel_workers_per_gather = 4
  set work_mem = '64MB'
  set enable_nestloop = off
  set jit = off
as $$
begin
  return (select json_build_object(
    'sheets', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.sheets x
         where x.user_id = p_student and x.deleted_at is null and x.id = any (p_sheet_ids)
           and x.server_changed_at > p_since
         order by x.server_changed_at, x.id) r),
    'trades', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.trades x
         where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
           and (not p_live_trades_only or x.context = 'live')
           and x.sheet_id in (select s.id from public.sheets s
                               where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids))
         order by x.server_changed_at, x.id) r),
    'trade_fills', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.trade_fills x
         where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
           and x.trade_id in (
             select t.id from public.trades t
              where t.user_id = p_student and t.deleted_at is null
                and (not p_live_trades_only or t.context = 'live')
                and t.sheet_id in (select s.id from public.sheets s
                                    where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids)))
         order by x.server_changed_at, x.id) r),
    'trade_stats_data', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.trade_stats_data x
         where x.user_id = p_student and x.server_changed_at > p_since
           and x.trade_id in (
             select t.id from public.trades t
              where t.user_id = p_student and t.deleted_at is null
                and (not p_live_trades_only or t.context = 'live')
                and t.sheet_id in (select s.id from public.sheets s
                                    where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids)))
         order by x.server_changed_at, x.trade_id) r),
    'template_columns', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.template_columns x
         where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
           and x.template_id in (
             select s.template_id from public.sheets s
              where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids)
             union
             select s.template_id from public.research_studies s
              where s.user_id = p_student and s.deleted_at is null and s.id = any (p_study_ids))
         order by x.server_changed_at, x.id) r),
    'trade_images', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.trade_images x
         where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
           and x.trade_id in (
             select t.id from public.trades t
              where t.user_id = p_student and t.deleted_at is null
                and (not p_live_trades_only or t.context = 'live')
                and t.sheet_id in (select s.id from public.sheets s
                                    where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids)))
         order by x.server_changed_at, x.id) r),
    'setups', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.setups x
         where x.user_id = p_student and x.deleted_at is null and x.id = any (p_setup_ids)
           and x.server_changed_at > p_since
         order by x.server_changed_at, x.id) r),
    'setup_images', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.setup_images x
         where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
           and x.setup_id in (select s.id from public.setups s
                               where s.user_id = p_student and s.deleted_at is null and s.id = any (p_setup_ids))
         order by x.server_changed_at, x.id) r),
    'research_studies', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.research_studies x
         where x.user_id = p_student and x.deleted_at is null and x.id = any (p_study_ids)
           and x.server_changed_at > p_since
         order by x.server_changed_at, x.id) r),
    'research_entries', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j from public.research_entries x
         where x.user_id = p_student and x.deleted_at is null and x.server_changed_at > p_since
           and x.study_id in (select s.id from public.research_studies s
                               where s.user_id = p_student and s.deleted_at is null and s.id = any (p_study_ids))
         order by x.server_changed_at, x.id) r),
    'trade_comments', (select coalesce(json_agg(j), '[]') from (
        select json_strip_nulls(to_json(x)) j
          from public.trades t
          cross join lateral (select c.* from public.trade_comments c
                               where c.trade_id = t.id and c.deleted_at is null and c.server_changed_at > p_since
                              offset 0) x
         where p_with_comments and t.user_id = p_student and t.deleted_at is null
           and (not p_live_trades_only or t.context = 'live')
           and t.sheet_id in (select s.id from public.sheets s
                               where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids))
         order by x.server_changed_at, x.id) r),
    'profile', coalesce((select json_build_object('display_name', p.display_name)
                           from public.profiles p where p.id = p_student), '{}'),
    'shared_trade_sheets', coalesce(array_to_json(p_sheet_shares), '[]'),
    'shared_setups', coalesce(array_to_json(p_setup_shares), '[]'),
    'shared_studies', coalesce(array_to_json(p_study_shares), '[]')));
end
$$;
revoke all on function mentoring.snapshot_json(uuid, text[], text[], text[], timestamptz, boolean, boolean,
                                               json[], json[], json[]) from public;
grant execute on function mentoring.snapshot_json(uuid, text[], text[], text[], timestamptz, boolean, boolean,
                                                  json[], json[], json[]) to authenticated;
