-- The later edit of a synced row wins, whichever device's push arrives last.
--
-- A write that carries an older edit than the row already holds is refused, so a device that
-- was offline cannot put back what another device changed after it; the device is told why
-- ("stale: ...") and pulls the newer row instead of sending its own again.
--
-- When the user made an edit is the row's `updated_at` (or `user_edited_at` when later), as
-- the device's clock said. A device clock can be off, so neither side is believed past what
-- the server saw: an incoming edit counts as made no later than now, and a stored one no later
-- than its change mark (when it reached the server). Times are compared in whole seconds, as
-- devices keep them; equal times go to the incoming write, whose mark is the later one.

create function public.edit_time(p_row jsonb) returns timestamptz
  language sql immutable set search_path = ''
as $$
  select greatest((p_row ->> 'updated_at')::timestamptz, (p_row ->> 'user_edited_at')::timestamptz)
$$;

create function public.keep_newer_edit() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
declare
  old_row constant jsonb := to_jsonb(old);
  new_row constant jsonb := to_jsonb(new);
  old_at timestamptz;
  new_at timestamptz;
begin
  -- Devices keep whole seconds: within one second the incoming write is the later one.
  old_at := date_trunc('second', least(public.edit_time(old_row), old.server_changed_at));
  new_at := date_trunc('second', least(public.edit_time(new_row), clock_timestamp()));
  if old_at is not null and new_at is not null and new_at < old_at then
    raise exception 'stale: the cloud holds a later edit of %/% (% > %)', tg_table_name,
      coalesce(old_row ->> 'id', old_row ->> 'trade_id'), old_at, new_at
      using errcode = 'P0001';
  end if;
  return new;
end
$$;

do $$
declare
  t text;
begin
  for t in select c.relname from pg_class c
             where c.relnamespace = 'public'::regnamespace and c.relkind = 'r'
               and exists (select 1 from pg_attribute m
                            where m.attrelid = c.oid and m.attname = 'server_changed_at' and not m.attisdropped)
               and exists (select 1 from pg_attribute m
                            where m.attrelid = c.oid and m.attname = 'updated_at' and not m.attisdropped)
               -- Relationships, invite codes and shares are moved on by the mentoring
               -- functions, which guard their own states.
               and c.relname not in ('mentor_relationships', 'invite_codes', 'shared_trade_sheets',
                                     'shared_setups', 'shared_studies')
  loop
    -- Named to run after the table's other row triggers and before the change mark.
    execute format('create trigger zy_keep_newer_edit before update on public.%I
                      for each row execute function public.keep_newer_edit()', t);
  end loop;
end $$;
