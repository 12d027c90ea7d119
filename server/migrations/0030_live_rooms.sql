-- Live-session rooms of the relay: which account hosts a room, under which participant id,
-- and whether its host ended it. The relay's sockets live in one process, but a room's host
-- must stay its host across a restart of that process, so the binding is kept here. Only the
-- server reaches these rows, through the functions below; no client role sees the table.
create schema if not exists relay;
revoke all on schema relay from public;
grant usage on schema relay to authenticator;

create table if not exists relay.live_rooms (
  room_id text primary key check (room_id ~ '^[A-Za-z0-9]{10}$'),
  host_user_id uuid not null,
  host_participant_id text not null check (length(host_participant_id) between 1 and 200),
  created_at timestamptz not null default now(),
  -- A room whose host has not been seen for a day is forgotten.
  touched_at timestamptz not null default now(),
  ended_at timestamptz
);
create index if not exists live_rooms_touched_at on relay.live_rooms (touched_at);
revoke all on relay.live_rooms from public;

-- The first claim of a room binds it to the account and participant; a later claim passes
-- only for that same pair. 'ok', 'taken' (another account or participant hosts it) or
-- 'ended' (its host ended it).
create or replace function relay.claim_host(p_room text, p_user uuid, p_participant text)
  returns text language plpgsql security definer set search_path = ''
as $$
declare
  found relay.live_rooms;
begin
  delete from relay.live_rooms where touched_at < now() - interval '1 day';
  insert into relay.live_rooms (room_id, host_user_id, host_participant_id)
    values (p_room, p_user, p_participant)
    on conflict (room_id) do nothing;
  select * into found from relay.live_rooms where room_id = p_room for update;
  if found.ended_at is not null then
    return 'ended';
  end if;
  if found.host_user_id <> p_user or found.host_participant_id <> p_participant then
    return 'taken';
  end if;
  update relay.live_rooms set touched_at = now() where room_id = p_room;
  return 'ok';
end
$$;

-- What a viewer's socket is checked against: the host's participant id (no row: none yet)
-- and whether the room ended.
create or replace function relay.room_state(p_room text)
  returns table (host_participant_id text, ended boolean)
  language sql stable security definer set search_path = ''
as $$
  select r.host_participant_id, r.ended_at is not null
    from relay.live_rooms r
   where r.room_id = p_room and r.touched_at >= now() - interval '1 day'
$$;

create or replace function relay.end_room(p_room text)
  returns void language sql security definer set search_path = ''
as $$
  update relay.live_rooms set ended_at = coalesce(ended_at, now()), touched_at = now()
   where room_id = p_room
$$;

-- Rooms whose host is connected stay remembered however long they run.
create or replace function relay.touch_rooms(p_rooms text[])
  returns void language sql security definer set search_path = ''
as $$
  update relay.live_rooms set touched_at = now()
   where room_id = any (p_rooms) and ended_at is null
$$;

revoke all on function relay.claim_host(text, uuid, text), relay.room_state(text),
  relay.end_room(text), relay.touch_rooms(text[]) from public;
grant execute on function relay.claim_host(text, uuid, text), relay.room_state(text),
  relay.end_room(text), relay.touch_rooms(text[]) to authenticator;
