-- The account's devices, the deletion of a deleted trade's statistics row, and profile changes
-- announced to the account's devices.
--
-- Each signed-in device says, when it starts syncing and whenever its storage mode changes,
-- which namespaces it pushes (sync_device_seen). The clean-up on leaving the cloud then keeps
-- the personal journal while another device seen in the last 30 days still pushes it: that
-- device relies on the cloud copy.
--
-- A trade the user merged or split from broker trades keeps their connection and counts as
-- broker data, as the app files it.
--
-- A trade's statistics row has no deletion mark of its own: it goes when its trade is marked
-- deleted, and a statistics row sent for a deleted trade is not stored.

create table public.sync_devices (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  device_id text not null check (length(device_id) between 1 and 64),
  push_namespaces text[] not null default '{}'
    check (push_namespaces <@ array['general', 'broker', 'mentor']::text[]),
  last_seen_at timestamptz not null default now(),
  primary key (user_id, device_id)
);

alter table public.sync_devices enable row level security;
grant select, insert, update, delete on public.sync_devices to authenticated;
create policy owner_select on public.sync_devices for select to authenticated
  using (user_id = (select auth.uid()));
create policy owner_insert on public.sync_devices for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy owner_update on public.sync_devices for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy owner_delete on public.sync_devices for delete to authenticated
  using (user_id = (select auth.uid()));

-- Records what the calling device pushes now; answers how many other devices of the account
-- seen in the last 30 days push the personal journal.
create function public.sync_device_seen(p_device_id text, p_push_namespaces text[]) returns jsonb
  language plpgsql volatile security invoker set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  others bigint;
begin
  if uid is null then
    raise exception 'Not signed in';
  end if;
  if p_device_id is null or length(p_device_id) not between 1 and 64 then
    raise exception 'p_device_id must be 1 to 64 characters';
  end if;
  if p_push_namespaces is null or not (p_push_namespaces <@ array['general', 'broker', 'mentor']::text[]) then
    raise exception 'Unknown namespace in p_push_namespaces';
  end if;
  insert into public.sync_devices (user_id, device_id, push_namespaces, last_seen_at)
  values (uid, p_device_id, p_push_namespaces, now())
  on conflict (user_id, device_id)
  do update set push_namespaces = excluded.push_namespaces, last_seen_at = excluded.last_seen_at;
  select count(*) into others from public.sync_devices d
   where d.user_id = uid and d.device_id <> p_device_id and 'general' = any (d.push_namespaces)
     and d.last_seen_at > now() - interval '30 days';
  return jsonb_build_object('otherFullCloudDevices', others);
end
$$;

revoke execute on function public.sync_device_seen(text, text[]) from public;
grant execute on function public.sync_device_seen(text, text[]) to authenticated;

create function public.drop_stats_of_deleted_trade() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  delete from public.trade_stats_data s where s.trade_id = new.id and s.user_id = new.user_id;
  return null;
end
$$;

create trigger drop_stats_of_deleted_trade after insert or update of deleted_at on public.trades
  for each row when (new.deleted_at is not null) execute function public.drop_stats_of_deleted_trade();

create function public.skip_stats_of_deleted_trade() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if exists (select 1 from public.trades t where t.id = new.trade_id and t.deleted_at is not null) then
    return null;
  end if;
  return new;
end
$$;

-- Named to fire before the change mark, so a skipped row takes no lock and no mark.
create trigger skip_stats_of_deleted_trade before insert or update on public.trade_stats_data
  for each row execute function public.skip_stats_of_deleted_trade();

create or replace function functions.cleanup_cloud_data(p_body jsonb) returns jsonb
  language plpgsql volatile security invoker set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  prefix text;
  scope jsonb;
  item jsonb;
  keep text[] := '{}';
  key text;
  counts jsonb := '{}';
  n bigint;
  spec record;
  -- A trade's namespace; rows that follow a trade whose row is missing are "general".
  trade_ns constant text := 'coalesce((select case when t.source = ''api_sync''
        or (t.source = ''user_organized'' and t.broker_connection_id is not null) then ''broker''
      when exists (select 1 from public.shared_trade_sheets s where s.sheet_id = t.sheet_id and s.is_shared)
      then ''mentor'' else ''general'' end
      from public.trades t where t.id = %s and t.user_id = $1), ''general'')';
  sheet_ns constant text := 'case
      when exists (select 1 from public.shared_trade_sheets s where s.sheet_id = x.id and s.is_shared)
      then ''mentor''
      when (select count(*) > 0 and count(*) = count(*) filter (where t.source = ''api_sync''
              or (t.source = ''user_organized'' and t.broker_connection_id is not null))
              from public.trades t where t.sheet_id = x.id and t.user_id = $1) then ''broker''
      else ''general'' end';
  setup_ns constant text := 'case when exists (select 1 from public.shared_setups s where s.setup_id = %s)
      then ''mentor'' else ''general'' end';
  study_ns constant text := 'case when exists (select 1 from public.shared_studies s where s.study_id = %s)
      then ''mentor'' else ''general'' end';
  removed_keys text[] := '{}';
  gone_keys text[];
  warnings jsonb := '[]';
  others bigint;
begin
  if uid is null then
    raise exception 'Not signed in';
  end if;
  prefix := 'users/' || uid::text || '/';

  -- No body, or an empty one, keeps nothing. Anything else must say exactly what to keep.
  if p_body is not null and jsonb_typeof(p_body) <> 'null' then
    if jsonb_typeof(p_body) <> 'object' then
      raise exception 'The body must be a JSON object';
    end if;
    select k into key from jsonb_object_keys(p_body) as k where k <> 'scope' limit 1;
    if found then
      raise exception 'Unknown key: %', key;
    end if;
    scope := p_body -> 'scope';
    if scope is not null then
      if jsonb_typeof(scope) <> 'object' then
        raise exception 'scope must be an object';
      end if;
      select k into key from jsonb_object_keys(scope) as k where k <> 'keep' limit 1;
      if found then
        raise exception 'Unknown key in scope: %', key;
      end if;
      if jsonb_typeof(scope -> 'keep') is distinct from 'array' then
        raise exception 'scope.keep must be a list of namespaces';
      end if;
      for item in select jsonb_array_elements(scope -> 'keep') loop
        if jsonb_typeof(item) <> 'string' or item #>> '{}' not in ('general', 'broker', 'mentor') then
          raise exception 'Unknown namespace: %', item::text;
        end if;
        keep := keep || (item #>> '{}');
      end loop;
    end if;
  end if;

  -- The personal journal stays while another device of the account still pushes it: it
  -- would find its rows gone and upload them again, or, offline, lose its backup.
  if not ('general' = any (keep)) then
    select count(*) into others from public.sync_devices d
     where d.user_id = uid and 'general' = any (d.push_namespaces)
       and d.last_seen_at > now() - interval '30 days';
    if others > 0 then
      keep := keep || 'general'::text;
      warnings := warnings || to_jsonb(format(
        'Your personal journal stays in the cloud: %s other device%s still use%s Full Cloud.',
        others, case when others = 1 then '' else 's' end, case when others = 1 then 's' else '' end));
    end if;
  end if;

  -- Each row's namespace is decided where it stands, before anything it depends on goes: the
  -- children of trades and the sheets (whose namespace counts their trades) go before trades.
  for spec in
    select * from (values
      (1, 'trade_stats_data', 'user_id', format(trade_ns, 'x.trade_id'), null),
      (2, 'trade_images', 'user_id', format(trade_ns, 'x.trade_id'), 'x.storage_path'),
      (3, 'trade_fills', 'user_id', format(trade_ns, 'x.trade_id'), null),
      (4, 'sheets', 'user_id', sheet_ns, null),
      (5, 'trades', 'user_id', format(trade_ns, 'x.id'), null),
      (6, 'setup_images', 'user_id', format(setup_ns, 'x.setup_id'), 'x.storage_path'),
      (7, 'setups', 'user_id', format(setup_ns, 'x.id'), null),
      (8, 'research_entries', 'user_id', format(study_ns, 'x.study_id'), 'x.screenshot_storage_path'),
      (9, 'research_studies', 'user_id', format(study_ns, 'x.id'), null),
      (10, 'research_groups', 'user_id', '''general''', null),
      (11, 'template_columns', 'user_id', '''general''', null),
      (12, 'table_templates', 'user_id', '''general''', null),
      (13, 'prop_settings', 'user_id', '''general''', null),
      (14, 'csv_import_templates', 'user_id', '''general''', null),
      (15, 'user_custom_columns', 'user_id', '''general''', null),
      (16, 'broker_connections', 'user_id', '''broker''', null),
      (17, 'invite_codes', 'mentor_id', '''mentor''', null),
      (18, 'trade_comments', 'author_id', '''mentor''', null),
      (19, 'trade_privacy', 'user_id', '''mentor''', null))
      as v (n, table_name, owner_column, namespace, object_key)
    order by n
  loop
    execute format(
      'with gone as (delete from public.%I x where x.%I = $1 and not (%s) = any ($2) returning %s as k)
       select count(*), coalesce(array_agg(k) filter (where k is not null), ''{}'') from gone',
      spec.table_name, spec.owner_column, spec.namespace, coalesce(spec.object_key, 'null::text'))
      into n, gone_keys
      using uid, keep;
    counts := counts || jsonb_build_object(spec.table_name, n);
    removed_keys := removed_keys || gone_keys;
  end loop;

  -- Objects of removed rows, unless another of the caller's rows still names them.
  select coalesce(array_agg(distinct k), '{}') into removed_keys
    from unnest(removed_keys) as r (k)
   where k is not null and left(k, length(prefix)) = prefix
     and not exists (select 1 from public.trade_images x where x.user_id = uid and x.storage_path = k)
     and not exists (select 1 from public.setup_images x where x.user_id = uid and x.storage_path = k)
     and not exists (select 1 from public.research_entries x
                      where x.user_id = uid and x.screenshot_storage_path = k);

  return jsonb_build_object(
    'deletedCounts', counts,
    'warnings', warnings,
    'dryRun', false,
    'r2ObjectsDeleted', cardinality(removed_keys),
    'preserved', jsonb_build_object(
      'keepNamespaces', to_jsonb(keep),
      'archivedRelationships', 0,
      'persistentRelationshipsKept', (select count(*) from public.mentor_relationships r
                                       where uid in (r.mentor_id, r.student_id)),
      'keptTrades', (select count(*) from public.trades x where x.user_id = uid),
      'keptSetups', (select count(*) from public.setups x where x.user_id = uid),
      'keptStudies', (select count(*) from public.research_studies x where x.user_id = uid)),
    'objectKeysToRemove', to_jsonb(removed_keys));
end
$$;

revoke execute on function functions.cleanup_cloud_data(jsonb) from public;
grant execute on function functions.cleanup_cloud_data(jsonb) to authenticated;

-- A renamed profile is announced, so the account's other devices read it again.
do $$
begin
  if not exists (select 1 from pg_publication_tables
                  where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = 'profiles') then
    alter publication supabase_realtime add table public.profiles;
  end if;
  if to_regclass('realtime.party_columns') is not null then
    insert into realtime.party_columns (table_name, column_name) values ('profiles', 'id') on conflict do nothing;
  end if;
end $$;
