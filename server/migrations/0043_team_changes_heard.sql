-- Team changes heard while the apps run.
--
-- The owner's other devices hear any change of the roster, the groups or who is in them
-- through the team's own row: every transaction that changes them stamps teams.changed_at
-- once, and realtime announces that update to the owner (whose read rule lets them see the
-- row). A deleted group or a person taken out of a group reaches the owner this way too,
-- although those rows cannot be read again. The member hears their own rows: an invitation
-- (a new roster row), a removal, being asked again, and their place in the groups (which they
-- may now read).

alter table public.teams add column if not exists changed_at timestamptz;

-- Once per transaction and team: later statements of the same transaction find the stamp
-- already set to the transaction's time and write nothing more.
create or replace function teams.stamp_team_changed() returns trigger
  language plpgsql security definer set search_path = ''
as $$
begin
  if tg_table_name = 'team_group_users' then
    if tg_op = 'DELETE' then
      update public.teams t set changed_at = now()
        from (select distinct g.team_id from vp_team_old o join public.team_groups g on g.id = o.group_id) c
       where t.id = c.team_id and t.changed_at is distinct from now();
    else
      update public.teams t set changed_at = now()
        from (select distinct g.team_id from vp_team_new n join public.team_groups g on g.id = n.group_id) c
       where t.id = c.team_id and t.changed_at is distinct from now();
    end if;
  elsif tg_op = 'DELETE' then
    update public.teams t set changed_at = now()
      from (select distinct o.team_id from vp_team_old o) c
     where t.id = c.team_id and t.changed_at is distinct from now();
  else
    update public.teams t set changed_at = now()
      from (select distinct n.team_id from vp_team_new n) c
     where t.id = c.team_id and t.changed_at is distinct from now();
  end if;
  return null;
end
$$;
revoke all on function teams.stamp_team_changed() from public;

-- Transition tables allow one event per trigger, hence three per table.
do $$
declare
  t text;
begin
  foreach t in array array['team_members', 'team_groups', 'team_group_users'] loop
    execute format('drop trigger if exists team_changed_insert on public.%I', t);
    execute format('drop trigger if exists team_changed_update on public.%I', t);
    execute format('drop trigger if exists team_changed_delete on public.%I', t);
    execute format('create trigger team_changed_insert after insert on public.%I
                      referencing new table as vp_team_new
                      for each statement execute function teams.stamp_team_changed()', t);
    execute format('create trigger team_changed_update after update on public.%I
                      referencing new table as vp_team_new
                      for each statement execute function teams.stamp_team_changed()', t);
    execute format('create trigger team_changed_delete after delete on public.%I
                      referencing old table as vp_team_old
                      for each statement execute function teams.stamp_team_changed()', t);
  end loop;
end $$;

-- A member may read their own place in the groups (the group's id and their role there, which
-- team_member_self already tells them), so that realtime can tell them of it.
drop policy if exists group_user_self_select on public.team_group_users;
create policy group_user_self_select on public.team_group_users for select to authenticated
  using (user_id = auth.uid());

-- Published: the team's row for its owner, the roster and group rows for the member they
-- name. The read rules of 0012 decide who hears what; a deleted row reaches the user it names.
do $$
declare
  t text;
begin
  foreach t in array array['teams', 'team_members', 'team_group_users'] loop
    if not exists (select 1 from pg_publication_tables
                    where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
      execute format('alter publication supabase_realtime add table public.%I', t);
    end if;
  end loop;
  if to_regclass('realtime.party_columns') is not null then
    insert into realtime.party_columns (table_name, column_name)
    values ('teams', 'owner_id'), ('team_members', 'user_id'), ('team_group_users', 'user_id')
    on conflict do nothing;
  end if;
end $$;
