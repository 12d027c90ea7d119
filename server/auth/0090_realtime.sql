-- Realtime announcements: a statement trigger on every table of the publication
-- supabase_realtime sends, per written row, its key and its party columns on the channel
-- vp_realtime. The server re-reads the rows under each subscriber's claims, so row-level
-- security decides who hears what. Notifications go out at commit: a rolled-back write
-- announces nothing.
create schema if not exists realtime;
revoke all on schema realtime from public;
grant usage on schema realtime to authenticator;

do $$
begin
  if not exists (select 1 from pg_catalog.pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
end
$$;

-- Who may hear of a deleted row: the users whose ids stand in these columns. A table with no
-- line here is taken to name its party in user_id, when it has that column.
create table if not exists realtime.party_columns (
  table_name text not null,
  column_name text not null default 'user_id',
  primary key (table_name, column_name)
);
revoke all on realtime.party_columns from public;

-- The key columns, then the party columns, of a table.
create or replace function realtime.announced_columns(rel oid)
  returns text[] language sql stable security definer set search_path = ''
as $$
  with keys as (
    select a.attname::text as name, array_position(i.indkey::int2[], a.attnum) as pos
      from pg_catalog.pg_index i
      join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = rel and i.indisprimary
  ),
  listed as (
    select p.column_name as name
      from realtime.party_columns p
      join pg_catalog.pg_class c on c.oid = rel and c.relname = p.table_name
  ),
  parties as (
    select l.name from listed l
    union
    select 'user_id' where not exists (select 1 from listed)
  )
  select array(
    select name from (
      select name, pos as ord from keys
      union all
      select p.name, 1000 from parties p
       where p.name not in (select name from keys)
         and exists (select 1 from pg_catalog.pg_attribute a
                      where a.attrelid = rel and a.attname = p.name
                        and a.attnum > 0 and not a.attisdropped)
    ) c order by ord, name)
$$;

create or replace function realtime.party_names(rel oid)
  returns text[] language sql stable security definer set search_path = ''
as $$
  select array(
    select p.column_name from realtime.party_columns p
      join pg_catalog.pg_class c on c.oid = rel and c.relname = p.table_name
    union
    select 'user_id'
     where not exists (select 1 from realtime.party_columns p
                         join pg_catalog.pg_class c on c.oid = rel and c.relname = p.table_name))
$$;

-- NOTIFY takes at most 8000 bytes: the rows go in chunks of about 4000, and a row whose key
-- alone is longer than 3500 is left out (ids here are uuids and short texts).
create or replace function realtime.announce_changes()
  returns trigger language plpgsql security definer set search_path = ''
as $$
declare
  cols text[] := realtime.announced_columns(tg_relid);
  expr text;
  chunk text;
  head text;
begin
  if array_length(cols, 1) is null then
    return null;
  end if;
  select 'jsonb_build_object(' || string_agg(format('%L, r.%I', c, c), ', ') || ')::text'
    into expr from unnest(cols) as c;
  head := format('{"schema":%s,"table":%s,"type":%s,"rows":[',
                 to_jsonb(tg_table_schema)::text, to_jsonb(tg_table_name)::text,
                 to_jsonb(tg_op)::text);
  for chunk in execute format(
      'select string_agg(e, '','' order by n) from (
         select e, n, sum(octet_length(e) + 1) over (order by n) as total
           from (select %s as e, row_number() over () as n from %I r) rows
          where octet_length(e) <= 3500) sized
        group by (total - 1) / 4000',
      expr, case when tg_op = 'DELETE' then 'vp_old_rows' else 'vp_new_rows' end)
  loop
    perform pg_catalog.pg_notify('vp_realtime', head || chunk || ']}');
  end loop;
  return null;
end
$$;

-- Attaches the announcing triggers to one published table that lacks them. Transition tables
-- allow one event per trigger, hence three.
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
  execute format('create trigger vp_realtime_update after update on %s referencing new table as vp_new_rows
                    for each statement execute function realtime.announce_changes()', target);
  execute format('create trigger vp_realtime_delete after delete on %s referencing old table as vp_old_rows
                    for each statement execute function realtime.announce_changes()', target);
exception when duplicate_object then
  -- Another server attached them at the same moment.
  null;
end
$$;

create or replace function realtime.attach_announcers()
  returns integer language plpgsql security definer set search_path = ''
as $$
declare
  rel oid;
  attached integer := 0;
begin
  for rel in
    select c.oid from pg_catalog.pg_publication_tables pt
      join pg_catalog.pg_namespace n on n.nspname = pt.schemaname
      join pg_catalog.pg_class c on c.relnamespace = n.oid and c.relname = pt.tablename
     where pt.pubname = 'supabase_realtime' and c.relkind = 'r'
       and not exists (select 1 from pg_catalog.pg_trigger t
                        where t.tgrelid = c.oid and t.tgname = 'vp_realtime_insert')
  loop
    perform realtime.attach_announcer(rel);
    attached := attached + 1;
  end loop;
  return attached;
end
$$;

-- What a subscription needs to know of a table: null when it is not published; otherwise its
-- columns, key columns and party columns (and its triggers are attached when missing, for a
-- table published after the server started).
create or replace function realtime.table_info(schema_name text, table_name text)
  returns jsonb language plpgsql security definer set search_path = ''
as $$
declare
  rel oid;
  keys text[];
begin
  select c.oid into rel from pg_catalog.pg_publication_tables pt
    join pg_catalog.pg_namespace n on n.nspname = pt.schemaname
    join pg_catalog.pg_class c on c.relnamespace = n.oid and c.relname = pt.tablename
   where pt.pubname = 'supabase_realtime' and pt.schemaname = schema_name
     and pt.tablename = table_name and c.relkind = 'r';
  if rel is null then
    return null;
  end if;
  select array_agg(a.attname::text order by array_position(i.indkey::int2[], a.attnum)) into keys
    from pg_catalog.pg_index i
    join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
   where i.indrelid = rel and i.indisprimary;
  if keys is null then
    return null;
  end if;
  perform realtime.attach_announcer(rel);
  return jsonb_build_object(
    'columns', (select jsonb_agg(a.attname::text order by a.attnum) from pg_catalog.pg_attribute a
                 where a.attrelid = rel and a.attnum > 0 and not a.attisdropped),
    'keys', to_jsonb(keys),
    'parties', to_jsonb(realtime.party_names(rel)));
end
$$;

revoke all on function realtime.announced_columns(oid), realtime.party_names(oid),
  realtime.attach_announcer(oid), realtime.attach_announcers(),
  realtime.table_info(text, text) from public;
grant execute on function realtime.attach_announcers(), realtime.table_info(text, text)
  to authenticator;
