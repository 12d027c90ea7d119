-- A trade's write looks for an older statistics row before deleting it: a delete that finds
-- nothing still runs the statistics table's change notices, and a body of 10,000 new trades
-- spent six of its seven seconds on those (the statement limit is eight).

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
  if not exists (select 1 from public.trade_stats_data s
                  where s.trade_id = new.id and s.user_id = new.user_id
                    and (s.updated_at is null
                         or date_trunc('second', least(s.updated_at, s.server_changed_at)) < trade_at)) then
    return null;
  end if;
  delete from public.trade_stats_data s
   where s.trade_id = new.id and s.user_id = new.user_id
     and (s.updated_at is null
          or date_trunc('second', least(s.updated_at, s.server_changed_at)) < trade_at);
  return null;
end
$$;
