-- A device sends the complete lists of ids it still has; the caller's live cloud rows missing
-- from them are deleted (softly, so that other devices learn of it).
--
-- Only rows the device can have seen go: their mark must not be later than what the device
-- had pulled through when it made its lists. Without that time nothing goes, and nothing goes
-- either while the caller is the student of an active relationship (the mentor's view of the
-- rows must not lose them). An empty list deletes nothing unless p_allow_empty.

create function public.local_wins_reconcile(
  p_trade_ids text[] default null,
  p_template_ids text[] default null,
  p_sheet_ids text[] default null,
  p_setup_ids text[] default null,
  p_trade_image_ids text[] default null,
  p_setup_image_ids text[] default null,
  p_study_ids text[] default null,
  p_stat_trade_ids text[] default null,
  p_allow_empty boolean default false,
  p_pulled_through timestamptz default null) returns json
  language plpgsql volatile security invoker set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  through timestamptz := p_pulled_through;
  spec record;
  deleted_count bigint;
  n bigint;
  unseen_count bigint;
  gone_ids text[];
  deleted_trades text[] := '{}';
  deleted jsonb := '{}';
  kept_unseen jsonb := '{}';
begin
  if uid is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  if through is null
     or exists (select 1 from public.mentor_relationships r
                 where r.student_id = uid and r.status = 'active') then
    -- Nothing counts as seen: every missing row is kept.
    through := '-infinity';
  end if;

  for spec in
    select * from (values
      (1, 'trades', 'id', p_trade_ids, 'deleted_at = now(), updated_at = now()'),
      (2, 'table_templates', 'id', p_template_ids, 'deleted_at = now(), updated_at = now()'),
      (3, 'sheets', 'id', p_sheet_ids, 'deleted_at = now(), updated_at = now()'),
      (4, 'setups', 'id', p_setup_ids, 'deleted_at = now(), updated_at = now()'),
      (5, 'trade_images', 'id', p_trade_image_ids, 'deleted_at = now()'),
      (6, 'setup_images', 'id', p_setup_image_ids, 'deleted_at = now(), updated_at = now()'),
      (7, 'research_studies', 'id', p_study_ids, 'deleted_at = now(), updated_at = now()'),
      -- Statistics rows have no deletion mark of their own: they go for good.
      (8, 'trade_stats_data', 'trade_id', p_stat_trade_ids, null))
      as v (n, table_name, key_name, ids, soft_delete)
    order by n
  loop
    deleted_count := 0;
    unseen_count := 0;
    if spec.ids is not null and (cardinality(spec.ids) > 0 or p_allow_empty) then
      -- The lists go in as values of a one-off statement, so that membership is a hash look-up
      -- however long they are.
      execute format(
        'with gone as (%1$s x %4$s where x.user_id = $1 %3$s and not (x.%2$I = any ($3))
                          and x.server_changed_at <= $2 returning x.%2$I as key)
         select (select count(*) from gone),
                (select count(*) from public.%5$I x where x.user_id = $1 %3$s
                    and not (x.%2$I = any ($3)) and x.server_changed_at > $2),
                array(select key from gone)',
        case when spec.soft_delete is null then format('delete from public.%I', spec.table_name)
             else format('update public.%I', spec.table_name) end,
        spec.key_name,
        case when spec.soft_delete is null then '' else 'and x.deleted_at is null' end,
        case when spec.soft_delete is null then '' else 'set ' || spec.soft_delete end,
        spec.table_name)
        into deleted_count, unseen_count, gone_ids
        using uid, through, array_remove(spec.ids, null);
      if spec.table_name = 'trades' then
        deleted_trades := gone_ids;
      end if;
    end if;
    if spec.table_name = 'trade_stats_data' then
      -- The statistics of the trades deleted above go with them.
      execute 'with gone as (delete from public.trade_stats_data x
                              where x.user_id = $1 and x.trade_id = any ($2) returning 1)
               select count(*) from gone'
        into n using uid, deleted_trades;
      deleted_count := deleted_count + n;
    end if;
    deleted := deleted || jsonb_build_object(spec.table_name, deleted_count);
    kept_unseen := kept_unseen || jsonb_build_object(spec.table_name, unseen_count);
  end loop;

  return json_build_object('deleted', deleted, 'kept_unseen', kept_unseen);
end
$$;

revoke execute on function public.local_wins_reconcile(text[], text[], text[], text[], text[], text[],
                                                       text[], text[], boolean, timestamptz) from public;
grant execute on function public.local_wins_reconcile(text[], text[], text[], text[], text[], text[],
                                                      text[], text[], boolean, timestamptz) to authenticated;
