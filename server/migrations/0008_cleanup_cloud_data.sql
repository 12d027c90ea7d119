-- cleanup-cloud-data: removes from the cloud the caller's rows whose namespace the caller no
-- longer keeps there. Rows go for good (no deletion mark), so other devices keep their own
-- copies. Relationships and their shares belong to two users and always stay.
--
-- Namespaces, as the app decides them for its own rows: broker trades ("api_sync") are
-- "broker", trades of a shared sheet "mentor", else "general"; statistics, screenshots and
-- fills follow their trade; a sheet is "mentor" when shared, "broker" when all its trades are
-- broker trades; setups and studies are "mentor" when shared, their images and entries follow
-- them; broker connections are "broker"; invite codes, comments and privacy rows "mentor";
-- everything else "general".
--
-- The stored objects of removed screenshots cannot be removed from SQL: the answer lists their
-- keys under "objectKeysToRemove" (only keys under the caller's own prefix, and only those no
-- remaining row names) for the server to remove and strip.

create schema if not exists functions;
grant usage on schema functions to authenticated;

create function functions.cleanup_cloud_data(p_body jsonb) returns jsonb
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
  trade_ns constant text := 'coalesce((select case when t.source = ''api_sync'' then ''broker''
      when exists (select 1 from public.shared_trade_sheets s where s.sheet_id = t.sheet_id and s.is_shared)
      then ''mentor'' else ''general'' end
      from public.trades t where t.id = %s and t.user_id = $1), ''general'')';
  sheet_ns constant text := 'case
      when exists (select 1 from public.shared_trade_sheets s where s.sheet_id = x.id and s.is_shared)
      then ''mentor''
      when (select count(*) > 0 and count(*) = count(*) filter (where t.source = ''api_sync'')
              from public.trades t where t.sheet_id = x.id and t.user_id = $1) then ''broker''
      else ''general'' end';
  setup_ns constant text := 'case when exists (select 1 from public.shared_setups s where s.setup_id = %s)
      then ''mentor'' else ''general'' end';
  study_ns constant text := 'case when exists (select 1 from public.shared_studies s where s.study_id = %s)
      then ''mentor'' else ''general'' end';
  removed_keys text[] := '{}';
  gone_keys text[];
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
    'warnings', '[]'::jsonb,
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
