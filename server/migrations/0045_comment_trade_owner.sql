-- A comment names the owner of the trade it is on, so that realtime can route it by a filter
-- before any read: a trader listens for comments on its own trades, a mentor for those on its
-- mentees' trades. The column is the server's: whatever a client writes there is replaced by
-- the trade's owner, and it decides nothing about who may read a comment (the read rules
-- still do).

alter table public.trade_comments add column if not exists trade_owner_id uuid;

create or replace function mentoring.comment_trade_owner() returns trigger
  language plpgsql security definer set search_path = ''
as $$
begin
  new.trade_owner_id := (select t.user_id from public.trades t where t.id = new.trade_id);
  return new;
end
$$;
revoke all on function mentoring.comment_trade_owner() from public;
-- After comment_keeps, which puts back the trade an update may not change.
drop trigger if exists comment_trade_owner on public.trade_comments;
create trigger comment_trade_owner before insert or update on public.trade_comments
  for each row execute function mentoring.comment_trade_owner();

-- A trade that changes hands takes its comments along.
create or replace function mentoring.trade_owner_to_comments() returns trigger
  language plpgsql security definer set search_path = ''
as $$
begin
  update public.trade_comments c set trade_owner_id = new.user_id
   where c.trade_id = new.id and c.trade_owner_id is distinct from new.user_id;
  return null;
end
$$;
revoke all on function mentoring.trade_owner_to_comments() from public;
drop trigger if exists trade_owner_to_comments on public.trades;
create trigger trade_owner_to_comments after update of user_id on public.trades
  for each row when (old.user_id is distinct from new.user_id)
  execute function mentoring.trade_owner_to_comments();

-- The comments written before: filled in without change marks or notices, since nothing an
-- app keeps has changed and every app would otherwise pull every comment again.
alter table public.trade_comments disable trigger user;
update public.trade_comments c set trade_owner_id = t.user_id
  from public.trades t
 where t.id = c.trade_id and c.trade_owner_id is distinct from t.user_id;
alter table public.trade_comments enable trigger user;

-- Announced with each change, so that a filter on it is decided without a read; a deleted
-- comment is told to the trade's owner too.
do $$
begin
  if to_regclass('realtime.party_columns') is not null then
    insert into realtime.party_columns (table_name, column_name)
      values ('trade_comments', 'trade_owner_id') on conflict do nothing;
  end if;
end $$;
