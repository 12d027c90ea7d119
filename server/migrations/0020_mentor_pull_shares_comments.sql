-- A mentor's snapshot at the speed of the mentee's own read, share deletions heard by the
-- mentor, and a bound on a comment's length. Safe to run again.

-- ---------------------------------------------------------------------------------------
-- The snapshot builder: one set-based read per table. Each table's rows are turned into
-- JSON inside a sub-select of its own (OFFSET 0 keeps it one), so PostgreSQL can hand the
-- conversion, which is most of the cost, to parallel workers; the rows come back in the
-- order of their change marks, as the owner's index gives them, so a view shows the same
-- order pull after pull. The settings below only make a parallel plan worth it for tables
-- of some size, and hold the workers' sorts in memory. PL/pgSQL, as the one expression it
-- returns may run in parallel, where a SQL function's statement may not.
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
        select json_strip_nulls(to_json(x)) j from public.trade_comments x
         where p_with_comments and x.deleted_at is null and x.server_changed_at > p_since
           and x.trade_id in (
             select t.id from public.trades t
              where t.user_id = p_student and t.deleted_at is null
                and (not p_live_trades_only or t.context = 'live')
                and t.sheet_id in (select s.id from public.sheets s
                                    where s.user_id = p_student and s.deleted_at is null and s.id = any (p_sheet_ids)))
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

-- The mentor's pull checks the caller itself and then reads with the owner's rights: the
-- builder's filters name exactly the rows the mentor's read rules allow (the mentee's live
-- rows under the connection's share rows), and evaluating those rules row by row cost more
-- than the rows themselves. A caller who is not the mentor of the active connection reads
-- nothing.
create or replace function public.mentor_pull(p_connection_id text, p_last_pulled_at timestamptz)
  returns json
  language plpgsql stable security definer set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  student uuid;
begin
  if uid is not null then
    select r.student_id into student from public.mentor_relationships r
     where r.id = p_connection_id and r.mentor_id = uid and r.status = 'active';
  end if;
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
revoke all on function public.mentor_pull(text, timestamptz) from public;
grant execute on function public.mentor_pull(text, timestamptz) to authenticated;

-- ---------------------------------------------------------------------------------------
-- Share deletions reach the mentor. Realtime tells a deleted row only to the users its party
-- columns name, and a share row named nobody; each now carries its connection's mentor, set
-- by the server from the relationship whatever the writer sends.
alter table public.shared_trade_sheets add column if not exists mentor_id uuid;
alter table public.shared_setups add column if not exists mentor_id uuid;
alter table public.shared_studies add column if not exists mentor_id uuid;

create or replace function mentoring.share_mentor() returns trigger
  language plpgsql security definer set search_path = ''
as $$
begin
  new.mentor_id := (select r.mentor_id from public.mentor_relationships r where r.id = new.connection_id);
  return new;
end
$$;
revoke all on function mentoring.share_mentor() from public;

do $$
declare
  t text;
begin
  foreach t in array array['shared_trade_sheets', 'shared_setups', 'shared_studies'] loop
    execute format('drop trigger if exists share_mentor on public.%I', t);
    execute format('create trigger share_mentor before insert or update on public.%I
                      for each row execute function mentoring.share_mentor()', t);
    execute format('update public.%I x set mentor_id = r.mentor_id from public.mentor_relationships r
                     where r.id = x.connection_id and x.mentor_id is distinct from r.mentor_id', t);
  end loop;
  if to_regclass('realtime.party_columns') is not null then
    insert into realtime.party_columns (table_name, column_name)
      values ('shared_trade_sheets', 'mentor_id'), ('shared_setups', 'mentor_id'), ('shared_studies', 'mentor_id')
    on conflict do nothing;
  end if;
end $$;

-- ---------------------------------------------------------------------------------------
-- A comment holds at most 10,000 characters. Comments stored before the rule stay as they
-- are (and may still be deleted or sent again unchanged); only a new text is measured.
create or replace function mentoring.comment_length() returns trigger
  language plpgsql set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' and new.content is not distinct from old.content then
    return new;
  end if;
  -- An upsert meets this trigger as an insert before it becomes an update of the row.
  if tg_op = 'INSERT' and exists (select 1 from public.trade_comments c
                                   where c.id = new.id and c.content = new.content) then
    return new;
  end if;
  if char_length(new.content) > 10000 then
    raise exception 'Comment is too long: % characters, at most 10,000 are allowed',
      to_char(char_length(new.content), 'FM999,999,999,999')
      using errcode = '23514';
  end if;
  return new;
end
$$;
drop trigger if exists comment_length on public.trade_comments;
create trigger comment_length before insert or update of content on public.trade_comments
  for each row execute function mentoring.comment_length();
