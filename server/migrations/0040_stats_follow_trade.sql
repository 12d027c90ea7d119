-- A trade's statistics row follows the trade's edit that won.
--
-- A statistics row is derived from its trade's cells, so it is only as new as the edit it was
-- derived from: `updated_at` of a statistics row is that edit's time (the trade's `updated_at`
-- or `user_edited_at`, whichever is later), as the device sends it. Edits are judged by the
-- rule of the trades themselves (keep_newer_edit): neither time is believed past what the
-- server saw, whole seconds, equal times go to the incoming write.
-- - A statistics row of an older edit than its trade holds in the cloud is refused ("stale"):
--   it was derived from cells that lost, and the device pulls the trade instead.
-- - A statistics row of an older edit than the stored row is refused the same way.
-- - A trade whose edit moves past its statistics row's loses that row: its cells no longer
--   give those figures. The device whose edit won sends the row of its edit after the trade;
--   until then (or for good, when the cells hold no statistic) the cloud holds none, and every
--   reader derives the figures from the cells.
-- A writer that sends no `updated_at` (an older app) writes the row of the trade as the cloud
-- holds it now, as before. Rows stored before this carry none, and count as older than any
-- later edit of their trade.

alter table public.trade_stats_data add column if not exists updated_at timestamptz;

create or replace function public.stats_follow_trade() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
declare
  trade_at timestamptz;
  new_at timestamptz;
begin
  select date_trunc('second', least(public.edit_time(to_jsonb(t)), t.server_changed_at))
    into trade_at
    from public.trades t
   where t.id = new.trade_id and t.user_id = new.user_id;
  if new.updated_at is null then
    new.updated_at := coalesce(trade_at, clock_timestamp());
  end if;
  new_at := date_trunc('second', least(new.updated_at, clock_timestamp()));
  if trade_at is not null and new_at < trade_at then
    raise exception 'stale: the cloud holds a later edit of trades/% (% > %)', new.trade_id, trade_at, new_at
      using errcode = 'P0001';
  end if;
  return new;
end
$$;

-- Named to run after skip_stats_of_deleted_trade and before the keep-newer rule and the
-- change mark.
drop trigger if exists zx_stats_follow_trade on public.trade_stats_data;
create trigger zx_stats_follow_trade before insert or update on public.trade_stats_data
  for each row execute function public.stats_follow_trade();

drop trigger if exists zy_keep_newer_edit on public.trade_stats_data;
create trigger zy_keep_newer_edit before update on public.trade_stats_data
  for each row execute function public.keep_newer_edit();

create or replace function public.drop_stats_of_older_edit() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
declare
  new_row constant jsonb := to_jsonb(new);
  trade_at timestamptz;
begin
  if tg_op = 'UPDATE' and public.edit_time(new_row) is not distinct from public.edit_time(to_jsonb(old)) then
    return null;
  end if;
  trade_at := date_trunc('second', least(public.edit_time(new_row), new.server_changed_at));
  if trade_at is null then
    return null;
  end if;
  delete from public.trade_stats_data s
   where s.trade_id = new.id and s.user_id = new.user_id
     and (s.updated_at is null
          or date_trunc('second', least(s.updated_at, s.server_changed_at)) < trade_at);
  return null;
end
$$;

drop trigger if exists drop_stats_of_older_edit on public.trades;
create trigger drop_stats_of_older_edit after insert or update on public.trades
  for each row execute function public.drop_stats_of_older_edit();
