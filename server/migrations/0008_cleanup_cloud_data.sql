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
  trade_ids text[];
  sheet_ids text[];
  setup_ids text[];
  study_ids text[];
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
    for key in select jsonb_object_keys(p_body) loop
      if key <> 'scope' then
        raise exception 'Unknown key: %', key;
      end if;
    end loop;
    scope := p_body -> 'scope';
    if scope is not null then
      if jsonb_typeof(scope) <> 'object' then
        raise exception 'scope must be an object';
      end if;
      for key in select jsonb_object_keys(scope) loop
        if key <> 'keep' then
          raise exception 'Unknown key in scope: %', key;
        end if;
      end loop;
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

  -- Classify first, delete afterwards: a sheet's namespace depends on its trades.
  select coalesce(array_agg(t.id), '{}') into trade_ids
    from public.trades t
   where t.user_id = uid
     and not (case when t.source = 'api_sync' then 'broker'
                   when exists (select 1 from public.shared_trade_sheets s
                                 where s.sheet_id = t.sheet_id and s.is_shared) then 'mentor'
                   else 'general' end) = any (keep);

  select coalesce(array_agg(s.id), '{}') into sheet_ids
    from public.sheets s
    left join lateral (select count(*) as total, count(*) filter (where t.source = 'api_sync') as broker
                         from public.trades t
                        where t.sheet_id = s.id and t.user_id = uid) c on true
   where s.user_id = uid
     and not (case when exists (select 1 from public.shared_trade_sheets x
                                 where x.sheet_id = s.id and x.is_shared) then 'mentor'
                   when c.total > 0 and c.total = c.broker then 'broker'
                   else 'general' end) = any (keep);

  select coalesce(array_agg(s.id), '{}') into setup_ids
    from public.setups s
   where s.user_id = uid
     and not (case when exists (select 1 from public.shared_setups x where x.setup_id = s.id)
                   then 'mentor' else 'general' end) = any (keep);

  select coalesce(array_agg(s.id), '{}') into study_ids
    from public.research_studies s
   where s.user_id = uid
     and not (case when exists (select 1 from public.shared_studies x where x.study_id = s.id)
                   then 'mentor' else 'general' end) = any (keep);

  -- Rows that follow a trade whose row is gone or was never pushed are "general".
  with gone as (
    delete from public.trade_stats_data x
     where x.user_id = uid
       and (x.trade_id = any (trade_ids)
            or (not 'general' = any (keep)
                and not exists (select 1 from public.trades t where t.id = x.trade_id and t.user_id = uid)))
    returning 1)
  select count(*) into n from gone;
  counts := counts || jsonb_build_object('trade_stats_data', n);

  with gone as (
    delete from public.trade_images x
     where x.user_id = uid
       and (x.trade_id = any (trade_ids)
            or (not 'general' = any (keep)
                and not exists (select 1 from public.trades t where t.id = x.trade_id and t.user_id = uid)))
    returning x.storage_path)
  select count(*), coalesce(array_agg(storage_path), '{}') into n, gone_keys from gone;
  counts := counts || jsonb_build_object('trade_images', n);
  removed_keys := removed_keys || gone_keys;

  with gone as (
    delete from public.trade_fills x
     where x.user_id = uid
       and (x.trade_id = any (trade_ids)
            or (not 'general' = any (keep)
                and not exists (select 1 from public.trades t where t.id = x.trade_id and t.user_id = uid)))
    returning 1)
  select count(*) into n from gone;
  counts := counts || jsonb_build_object('trade_fills', n);

  with gone as (delete from public.trades x where x.user_id = uid and x.id = any (trade_ids) returning 1)
  select count(*) into n from gone;
  counts := counts || jsonb_build_object('trades', n);

  with gone as (delete from public.sheets x where x.user_id = uid and x.id = any (sheet_ids) returning 1)
  select count(*) into n from gone;
  counts := counts || jsonb_build_object('sheets', n);

  with gone as (
    delete from public.setup_images x
     where x.user_id = uid
       and not (case when exists (select 1 from public.shared_setups s where s.setup_id = x.setup_id)
                     then 'mentor' else 'general' end) = any (keep)
    returning x.storage_path)
  select count(*), coalesce(array_agg(storage_path), '{}') into n, gone_keys from gone;
  counts := counts || jsonb_build_object('setup_images', n);
  removed_keys := removed_keys || gone_keys;

  with gone as (delete from public.setups x where x.user_id = uid and x.id = any (setup_ids) returning 1)
  select count(*) into n from gone;
  counts := counts || jsonb_build_object('setups', n);

  with gone as (
    delete from public.research_entries x
     where x.user_id = uid
       and not (case when exists (select 1 from public.shared_studies s where s.study_id = x.study_id)
                     then 'mentor' else 'general' end) = any (keep)
    returning x.screenshot_storage_path)
  select count(*), coalesce(array_agg(screenshot_storage_path), '{}') into n, gone_keys from gone;
  counts := counts || jsonb_build_object('research_entries', n);
  removed_keys := removed_keys || gone_keys;

  with gone as (delete from public.research_studies x where x.user_id = uid and x.id = any (study_ids) returning 1)
  select count(*) into n from gone;
  counts := counts || jsonb_build_object('research_studies', n);

  -- Whole tables of one namespace.
  if not 'general' = any (keep) then
    with gone as (delete from public.research_groups x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('research_groups', n);
    with gone as (delete from public.template_columns x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('template_columns', n);
    with gone as (delete from public.table_templates x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('table_templates', n);
    with gone as (delete from public.prop_settings x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('prop_settings', n);
    with gone as (delete from public.csv_import_templates x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('csv_import_templates', n);
    with gone as (delete from public.user_custom_columns x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('user_custom_columns', n);
  end if;
  if not 'broker' = any (keep) then
    with gone as (delete from public.broker_connections x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('broker_connections', n);
  end if;
  if not 'mentor' = any (keep) then
    with gone as (delete from public.invite_codes x where x.mentor_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('invite_codes', n);
    with gone as (delete from public.trade_comments x where x.author_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('trade_comments', n);
    with gone as (delete from public.trade_privacy x where x.user_id = uid returning 1)
    select count(*) into n from gone;
    counts := counts || jsonb_build_object('trade_privacy', n);
  end if;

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
