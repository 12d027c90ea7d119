-- The server's change mark of every synced row, and the lock that makes a pull's cursor safe.
--
-- A write stamps its rows with clock_timestamp() while it holds the shared side of one
-- advisory lock, until it commits. sync_pull takes the lock's exclusive side for a moment
-- before it reads the clock for its cursor: every write that stamped earlier has committed by
-- then and is visible to the pull, and every later stamp is later than the cursor.
-- (The lock key is 0x56505359 'VPSY', 1.)

create function public.mark_sync_change() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  perform pg_advisory_xact_lock_shared(1448104793, 1);
  if tg_op = 'UPDATE' then
    new.server_changed_at := old.server_changed_at;
    if new is not distinct from old then
      -- Nothing changes: the row keeps its mark and nobody hears of it.
      return null;
    end if;
  end if;
  new.server_changed_at := clock_timestamp();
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
                            where m.attrelid = c.oid and m.attname = 'server_changed_at')
  loop
    -- Named to fire after the other row triggers of the table, so it sees the final row.
    execute format('create trigger zz_mark_sync_change before insert or update on public.%I
                      for each row execute function public.mark_sync_change()', t);
  end loop;
end $$;

-- Realtime announces changes of the tables in this publication.
do $$
declare
  t text;
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
  for t in select c.relname from pg_class c
             where c.relnamespace = 'public'::regnamespace and c.relkind = 'r'
               and exists (select 1 from pg_attribute m
                            where m.attrelid = c.oid and m.attname = 'server_changed_at')
  loop
    if not exists (select 1 from pg_publication_tables
                    where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
      execute format('alter publication supabase_realtime add table public.%I', t);
    end if;
  end loop;
end $$;

-- A deleted row cannot be read again; realtime tells its deletion to the users named in these
-- columns. The share tables name nobody directly: their deletions reach nobody.
do $$
begin
  if to_regclass('realtime.party_columns') is not null then
    insert into realtime.party_columns (table_name, column_name)
    select v.table_name, v.column_name
      from (values ('table_templates', 'user_id'), ('template_columns', 'user_id'),
                   ('sheets', 'user_id'), ('broker_connections', 'user_id'),
                   ('trades', 'user_id'), ('trade_fills', 'user_id'),
                   ('trade_stats_data', 'user_id'), ('trade_images', 'user_id'),
                   ('prop_settings', 'user_id'), ('csv_import_templates', 'user_id'),
                   ('user_custom_columns', 'user_id'), ('setups', 'user_id'),
                   ('setup_images', 'user_id'), ('trade_comments', 'author_id'),
                   ('trade_privacy', 'user_id'), ('mentor_relationships', 'mentor_id'),
                   ('mentor_relationships', 'student_id'), ('invite_codes', 'mentor_id'),
                   ('research_groups', 'user_id'), ('research_studies', 'user_id'),
                   ('research_entries', 'user_id')) as v (table_name, column_name)
    on conflict do nothing;
  end if;
end $$;
