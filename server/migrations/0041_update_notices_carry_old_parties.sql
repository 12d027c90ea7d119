-- An update's change notice also says what its party columns held before, for the columns
-- that changed: a subscriber whose filter matched the old row and not the new one hears the
-- row leave as a deletion. Only those columns go out, so the notice stays small.
--
-- The notice of an update reads {"schema", "table", "type", "rows": [...], "was": [...]}:
-- "was" holds, for each row of "rows" in the same place, the old values of its changed party
-- columns, or null when none changed (or its key changed, so no old row pairs with it).
--
-- The announcers are this server's own: a hosted project has its own realtime and no
-- realtime.party_columns, and this migration leaves it as it is.
do $migration$
begin
  if to_regclass('realtime.party_columns') is null then
    return;
  end if;

  execute $fn$
create or replace function realtime.announce_changes()
  returns trigger language plpgsql security definer set search_path = ''
as $$
declare
  cols text[] := realtime.announced_columns(tg_relid);
  keys text[];
  parties text[];
  expr text;
  was text := 'null::text';
  source text;
  head text;
  tail text;
  chunk record;
begin
  if array_length(cols, 1) is null then
    return null;
  end if;
  select 'jsonb_build_object(' || string_agg(format('%L, r.%I', c, c), ', ') || ')::text'
    into expr from unnest(cols) as c;
  source := format('%I r', case when tg_op = 'DELETE' then 'vp_old_rows' else 'vp_new_rows' end);
  if tg_op = 'UPDATE' and exists (select 1 from pg_catalog.pg_trigger t
                                   where t.tgrelid = tg_relid and t.tgname = tg_name
                                     and t.tgoldtable is not null) then
    select array_agg(a.attname::text) into keys
      from pg_catalog.pg_index i
      join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = tg_relid and i.indisprimary;
    select array_agg(c) into parties from unnest(cols) as c where c <> all (coalesce(keys, '{}'));
    if keys is not null and parties is not null then
      select 'nullif(jsonb_strip_nulls(jsonb_build_object(' ||
             string_agg(format('%L, case when o.%I is distinct from r.%I then to_jsonb(o.%I) end', p, p, p, p), ', ') ||
             '))::text, ''{}'')'
        into was from unnest(parties) as p;
      select 'vp_new_rows r left join vp_old_rows o on ' || string_agg(format('o.%I = r.%I', k, k), ' and ')
        into source from unnest(keys) as k;
    end if;
  end if;
  head := format('{"schema":%s,"table":%s,"type":%s,"rows":[',
                 to_jsonb(tg_table_schema)::text, to_jsonb(tg_table_name)::text,
                 to_jsonb(tg_op)::text);
  -- NOTIFY takes at most 8000 bytes: rows go in chunks of about 4000, and a row whose
  -- announced values pass 3500 is left out (ids here are uuids and short texts).
  for chunk in execute format(
      'select string_agg(e, '','' order by n) as rows, string_agg(coalesce(w, ''null''), '','' order by n) as was
         from (select e, w, n, sum(octet_length(e) + coalesce(octet_length(w), 4) + 2) over (order by n) as total
                 from (select %s as e, %s as w, row_number() over () as n from %s) listed
                where octet_length(e) + coalesce(octet_length(w), 0) <= 3500) sized
        group by (total - 1) / 4000',
      expr, was, source)
  loop
    tail := case when tg_op = 'UPDATE' then '],"was":[' || chunk.was || ']}' else ']}' end;
    perform pg_catalog.pg_notify('vp_realtime', head || chunk.rows || tail);
  end loop;
  return null;
end
$$
$fn$;

  execute $fn$
create or replace function realtime.attach_announcer(rel oid)
  returns void language plpgsql security definer set search_path = ''
as $$
declare
  target text := rel::regclass::text;
begin
  if exists (select 1 from pg_catalog.pg_trigger where tgrelid = rel and tgname = 'vp_realtime_insert') then
    return;
  end if;
  execute format('create trigger vp_realtime_insert after insert on %s referencing new table as vp_new_rows
                    for each statement execute function realtime.announce_changes()', target);
  execute format('create trigger vp_realtime_update after update on %s
                    referencing old table as vp_old_rows new table as vp_new_rows
                    for each statement execute function realtime.announce_changes()', target);
  execute format('create trigger vp_realtime_delete after delete on %s referencing old table as vp_old_rows
                    for each statement execute function realtime.announce_changes()', target);
exception when duplicate_object then
  -- Another server attached them at the same moment.
  null;
end
$$
$fn$;
  execute 'revoke all on function realtime.attach_announcer(oid) from public';

  -- The tables announced already get the update trigger that sees the old rows too.
  declare
    rel oid;
  begin
    for rel in select t.tgrelid from pg_catalog.pg_trigger t
                where t.tgname = 'vp_realtime_update' and t.tgoldtable is null
    loop
      execute format('drop trigger vp_realtime_update on %s', rel::regclass);
      execute format('create trigger vp_realtime_update after update on %s
                        referencing old table as vp_old_rows new table as vp_new_rows
                        for each statement execute function realtime.announce_changes()', rel::regclass);
    end loop;
  end;
end
$migration$;
