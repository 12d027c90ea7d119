-- Teams: a team account's roster, its groups with their access windows, and the team-admin
-- function through which the owner changes them. Clients read these tables only as far as
-- the policies below let them and change them only through functions.team_admin; teams
-- themselves are made by the operator (scripts/cloud.sh team).

create schema if not exists teams;
grant usage on schema teams to authenticated;

create table if not exists public.teams (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null unique references auth.users (id) on delete cascade,
  name text not null,
  created_at timestamptz not null default now()
);

create table if not exists public.team_members (
  team_id uuid not null references public.teams (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'trader' check (role in ('mentor', 'trader')),
  mentor_user_id uuid references auth.users (id) on delete set null,
  access_until timestamptz,
  status text not null default 'active' check (status in ('active', 'expired', 'suspended')),
  -- The roster's order: the order in which people joined.
  position bigint generated always as identity,
  primary key (team_id, user_id)
);
create index if not exists team_members_user_idx on public.team_members (user_id);

create table if not exists public.team_groups (
  id uuid primary key default gen_random_uuid(),
  team_id uuid not null references public.teams (id) on delete cascade,
  name text not null default '',
  description text,
  kind text not null default 'mentorship' check (kind in ('mentorship', 'access')),
  access_start timestamptz,
  access_end timestamptz,
  disabled boolean not null default false,
  position int not null default 0
);
create index if not exists team_groups_team_idx on public.team_groups (team_id, position);

create table if not exists public.team_group_users (
  group_id uuid not null references public.team_groups (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null check (role in ('mentor', 'trader')),
  position int not null default 0,
  primary key (group_id, role, user_id)
);
create index if not exists team_group_users_user_idx on public.team_group_users (user_id);

alter table public.teams enable row level security;
alter table public.team_members enable row level security;
alter table public.team_groups enable row level security;
alter table public.team_group_users enable row level security;

-- The id of the team the caller owns, or null. Definer rights, so that the policies of the
-- other tables can ask without going through the policy of teams again.
create or replace function teams.owned_team_id() returns uuid
  language sql stable security definer set search_path = ''
as $$
  select t.id from public.teams t where t.owner_id = auth.uid()
$$;
revoke all on function teams.owned_team_id() from public;
grant execute on function teams.owned_team_id() to authenticated;

drop policy if exists team_owner_select on public.teams;
create policy team_owner_select on public.teams for select to authenticated
  using (owner_id = auth.uid());
drop policy if exists member_select on public.team_members;
create policy member_select on public.team_members for select to authenticated
  using (team_id = teams.owned_team_id() or user_id = auth.uid());
drop policy if exists group_owner_select on public.team_groups;
create policy group_owner_select on public.team_groups for select to authenticated
  using (team_id = teams.owned_team_id());
drop policy if exists group_user_owner_select on public.team_group_users;
create policy group_user_owner_select on public.team_group_users for select to authenticated
  using (exists (select 1 from public.team_groups g
                  where g.id = group_id and g.team_id = teams.owned_team_id()));

revoke all on public.teams, public.team_members, public.team_groups, public.team_group_users
  from anon, authenticated;
grant select on public.teams, public.team_members, public.team_groups, public.team_group_users
  to authenticated;

-- ---------------------------------------------------------------------------------------
-- Helpers of team-admin. Errors raised with SQLSTATE PTnnn (mentoring.fail) answer
-- {"error": message} with HTTP status nnn.

create or replace function teams.text_arg(p_body jsonb, p_key text, p_nullable boolean default false)
  returns text
  language plpgsql immutable set search_path = ''
as $$
begin
  -- For a nullable member an absent key is null too.
  if p_nullable and coalesce(jsonb_typeof(p_body -> p_key), 'null') = 'null' then
    return null;
  end if;
  if jsonb_typeof(p_body -> p_key) is distinct from 'string' then
    perform mentoring.fail(400, p_key || ' must be a text');
  end if;
  return p_body ->> p_key;
end
$$;

create or replace function teams.bool_arg(p_body jsonb, p_key text) returns boolean
  language plpgsql immutable set search_path = ''
as $$
begin
  if jsonb_typeof(p_body -> p_key) is distinct from 'boolean' then
    perform mentoring.fail(400, p_key || ' must be a boolean');
  end if;
  return (p_body ->> p_key)::boolean;
end
$$;

-- A date-time member: null for JSON null (when allowed), else its text as timestamptz.
create or replace function teams.time_arg(p_body jsonb, p_key text, p_nullable boolean) returns timestamptz
  language plpgsql stable set search_path = ''
as $$
declare
  v text := teams.text_arg(p_body, p_key, p_nullable);
begin
  if v is null then
    return null;
  end if;
  begin
    return v::timestamptz;
  exception when others then
    perform mentoring.fail(400, p_key || ' must be an ISO-8601 date-time');
  end;
end
$$;

-- A text member that must be one of the allowed values.
create or replace function teams.choice_arg(p_body jsonb, p_key text, p_allowed text[]) returns text
  language plpgsql immutable set search_path = ''
as $$
declare
  v text := teams.text_arg(p_body, p_key);
begin
  if not v = any (p_allowed) then
    perform mentoring.fail(400, p_key || ' must be "' || array_to_string(p_allowed, '" or "') || '"');
  end if;
  return v;
end
$$;

-- A user id of the team: any text that is not the id of one of its members is refused.
create or replace function teams.member_id(p_team uuid, p_id text) returns uuid
  language plpgsql stable security definer set search_path = ''
as $$
declare
  found_id uuid;
begin
  if p_id ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    select m.user_id into found_id from public.team_members m
     where m.team_id = p_team and m.user_id = p_id::uuid;
  end if;
  if found_id is null then
    perform mentoring.fail(403, 'User is not a member of your team');
  end if;
  return found_id;
end
$$;

create or replace function teams.member_arg(p_team uuid, p_body jsonb, p_key text) returns uuid
  language plpgsql stable security definer set search_path = ''
as $$
begin
  return teams.member_id(p_team, teams.text_arg(p_body, p_key));
end
$$;

-- A list of the team's user ids, in order and without repeats.
create or replace function teams.member_list_arg(p_team uuid, p_body jsonb, p_key text) returns uuid[]
  language plpgsql stable security definer set search_path = ''
as $$
declare
  ids uuid[] := '{}';
  element jsonb;
  id uuid;
begin
  if jsonb_typeof(p_body -> p_key) is distinct from 'array' then
    perform mentoring.fail(400, p_key || ' must be a list of user ids');
  end if;
  for element in select value from jsonb_array_elements(p_body -> p_key) loop
    if jsonb_typeof(element) <> 'string' then
      perform mentoring.fail(400, p_key || ' must be a list of user ids');
    end if;
    id := teams.member_id(p_team, element #>> '{}');
    if not id = any (ids) then
      ids := ids || id;
    end if;
  end loop;
  return ids;
end
$$;

-- A group of the team, or a 404: a group of another team reads as not there.
create or replace function teams.group_arg(p_team uuid, p_body jsonb) returns public.team_groups
  language plpgsql stable security definer set search_path = ''
as $$
declare
  v text := teams.text_arg(p_body, 'groupId');
  g public.team_groups;
begin
  if v ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    select * into g from public.team_groups where id = v::uuid and team_id = p_team;
  end if;
  if g.id is null then
    perform mentoring.fail(404, 'Group not found');
  end if;
  return g;
end
$$;

-- Replaces one role's list of a group.
create or replace function teams.set_group_users(p_group uuid, p_role text, p_ids uuid[]) returns void
  language sql volatile security definer set search_path = ''
as $$
  delete from public.team_group_users where group_id = p_group and role = p_role;
  insert into public.team_group_users (group_id, user_id, role, position)
  select p_group, u.id, p_role, u.n::int from unnest(p_ids) with ordinality as u(id, n);
$$;

-- Keeps a trader in at most one group of each kind: the group's traders leave every other
-- group of its kind.
create or replace function teams.isolate_traders(p_group public.team_groups) returns void
  language sql volatile security definer set search_path = ''
as $$
  delete from public.team_group_users x
   using public.team_groups g
   where x.group_id = g.id and g.team_id = p_group.team_id and g.kind = p_group.kind
     and g.id <> p_group.id and x.role = 'trader'
     and x.user_id in (select y.user_id from public.team_group_users y
                        where y.group_id = p_group.id and y.role = 'trader');
$$;

-- Adds a user at the end of one role's list of a group, unless already there.
create or replace function teams.append_group_user(p_group uuid, p_role text, p_user uuid) returns void
  language sql volatile security definer set search_path = ''
as $$
  insert into public.team_group_users (group_id, user_id, role, position)
  select p_group, p_user, p_role,
         coalesce((select max(position) from public.team_group_users where group_id = p_group and role = p_role), 0) + 1
  on conflict do nothing;
$$;

-- The roster and the groups with the row keys the app reads. The shown group of a member is
-- its first mentorship group in group order, else its first access group.
create or replace function teams.list(p_team uuid) returns jsonb
  language sql stable security definer set search_path = ''
as $$
  with g as (
    select * from public.team_groups where team_id = p_team),
  gu as (
    select x.group_id, x.user_id, x.role, x.position from public.team_group_users x join g on g.id = x.group_id),
  shown as (
    select distinct on (gu.user_id) gu.user_id, g.id, g.name
      from gu join g on g.id = gu.group_id
     order by gu.user_id, (g.kind = 'access'), g.position, g.id),
  members as (
    select coalesce(jsonb_agg(jsonb_build_object(
             'user_id', m.user_id, 'display_name', p.display_name, 'email', u.email, 'role', m.role,
             'group_id', s.id, 'group_name', s.name, 'mentor_user_id', m.mentor_user_id,
             'mentor_name', mp.display_name, 'access_until', m.access_until, 'status', m.status)
             order by m.position), '[]'::jsonb) as rows
      from public.team_members m
      join auth.users u on u.id = m.user_id
      left join public.profiles p on p.id = m.user_id
      left join public.profiles mp on mp.id = m.mentor_user_id
      left join shown s on s.user_id = m.user_id
     where m.team_id = p_team),
  lists as (
    select gu.group_id,
           coalesce(jsonb_agg(gu.user_id order by gu.position) filter (where gu.role = 'trader'), '[]'::jsonb) as traders,
           coalesce(jsonb_agg(gu.user_id order by gu.position) filter (where gu.role = 'mentor'), '[]'::jsonb) as mentors
      from gu group by gu.group_id),
  groups as (
    select coalesce(jsonb_agg(jsonb_build_object(
             'id', g.id, 'name', g.name, 'description', g.description, 'kind', g.kind,
             'trader_user_ids', coalesce(l.traders, '[]'::jsonb), 'mentor_user_ids', coalesce(l.mentors, '[]'::jsonb),
             'access_start', g.access_start, 'access_end', g.access_end, 'disabled', g.disabled)
             order by g.position, g.id), '[]'::jsonb) as rows
      from g left join lists l on l.group_id = g.id)
  select jsonb_build_object('members', members.rows, 'groups', groups.rows) from members, groups
$$;

-- ---------------------------------------------------------------------------------------
-- team-admin: the owner's changes to its roster and groups. Every user id and group id in a
-- body must be of the caller's own team.

create or replace function functions.team_admin(p_body jsonb) returns jsonb
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  team uuid;
  action text;
  grp public.team_groups;
  v_user uuid;
  v_ids uuid[];
  v_role text;
  v_kind text;
  v_members boolean;
  v_mentors boolean;
  v_traders boolean;
  v_email text;
  v_name text;
  v_status text;
  outcome text;
  next_position int;
begin
  if uid is null then
    perform mentoring.fail(401, 'Not signed in');
  end if;
  if p_body is null or jsonb_typeof(p_body) <> 'object' then
    perform mentoring.fail(400, 'The body must be a JSON object');
  end if;
  select t.id into team from public.teams t where t.owner_id = uid;
  if team is null then
    perform mentoring.fail(403, 'You do not own a team');
  end if;
  -- One change of a team at a time: the checks below then hold until the change is made.
  perform 1 from public.teams where id = team for update;
  action := teams.text_arg(p_body, 'action');

  case action
  when 'list' then
    return teams.list(team);

  when 'create-group' then
    v_kind := teams.choice_arg(p_body, 'kind', array['mentorship', 'access']);
    select coalesce(max(position), 0) + 1 into next_position from public.team_groups where team_id = team;
    insert into public.team_groups (team_id, name, description, kind, access_start, access_end, position)
    values (team, teams.text_arg(p_body, 'name'), teams.text_arg(p_body, 'description', true), v_kind,
            teams.time_arg(p_body, 'accessStart', true), teams.time_arg(p_body, 'accessEnd', true), next_position)
    returning * into grp;
    perform teams.set_group_users(grp.id, 'trader', teams.member_list_arg(team, p_body, 'traderUserIds'));
    perform teams.set_group_users(grp.id, 'mentor', teams.member_list_arg(team, p_body, 'mentorUserIds'));
    perform teams.isolate_traders(grp);
    return jsonb_build_object('success', true, 'groupId', grp.id);

  when 'update-group' then
    grp := teams.group_arg(team, p_body);
    if p_body ? 'name' then
      grp.name := teams.text_arg(p_body, 'name');
    end if;
    if p_body ? 'description' then
      grp.description := teams.text_arg(p_body, 'description', true);
    end if;
    if p_body ? 'kind' then
      grp.kind := teams.choice_arg(p_body, 'kind', array['mentorship', 'access']);
    end if;
    if p_body ? 'accessStart' then
      grp.access_start := teams.time_arg(p_body, 'accessStart', true);
    end if;
    if p_body ? 'accessEnd' then
      grp.access_end := teams.time_arg(p_body, 'accessEnd', true);
    end if;
    update public.team_groups
       set name = grp.name, description = grp.description, kind = grp.kind,
           access_start = grp.access_start, access_end = grp.access_end
     where id = grp.id;
    if p_body ? 'traderUserIds' then
      perform teams.set_group_users(grp.id, 'trader', teams.member_list_arg(team, p_body, 'traderUserIds'));
    end if;
    if p_body ? 'mentorUserIds' then
      perform teams.set_group_users(grp.id, 'mentor', teams.member_list_arg(team, p_body, 'mentorUserIds'));
    end if;
    perform teams.isolate_traders(grp);

  when 'delete-group' then
    grp := teams.group_arg(team, p_body);
    -- Who goes with the group: nobody unless removeMembers; of a mentorship group the roles
    -- the flags name; of an access group everyone in it.
    v_members := teams.bool_arg(p_body, 'removeMembers');
    v_mentors := teams.bool_arg(p_body, 'removeMentors');
    v_traders := teams.bool_arg(p_body, 'removeTraders');
    select coalesce(array_agg(distinct x.user_id), '{}') into v_ids
      from public.team_group_users x
     where x.group_id = grp.id and v_members
       and (grp.kind = 'access' or (x.role = 'mentor' and v_mentors) or (x.role = 'trader' and v_traders));
    delete from public.team_groups where id = grp.id;
    if cardinality(v_ids) > 0 then
      delete from public.team_group_users x using public.team_groups g
       where x.group_id = g.id and g.team_id = team and x.user_id = any (v_ids);
      update public.team_members set status = 'suspended', mentor_user_id = null
       where team_id = team and user_id = any (v_ids);
    end if;

  when 'set-group-disabled' then
    grp := teams.group_arg(team, p_body);
    update public.team_groups set disabled = teams.bool_arg(p_body, 'disabled') where id = grp.id;

  when 'add-by-email' then
    v_email := lower(btrim(teams.text_arg(p_body, 'email')));
    if v_email !~ '^[^@\s]+@[^@\s]+$' then
      perform mentoring.fail(400, 'email must be an e-mail address');
    end if;
    v_name := nullif(btrim(coalesce(teams.text_arg(p_body, 'name', true), '')), '');
    v_role := teams.choice_arg(p_body, 'role', array['mentor', 'trader']);
    select u.id into v_user from auth.users u where lower(u.email) = v_email;
    if v_user is null then
      -- An account without a password: the person sets one through the recovery mail.
      insert into auth.users (email) values (v_email) returning id into v_user;
    end if;
    insert into public.profiles (id, display_name) values (v_user, coalesce(v_name, split_part(v_email, '@', 1)))
    on conflict (id) do nothing;
    select m.status into v_status from public.team_members m where m.team_id = team and m.user_id = v_user;
    if v_status is null then
      insert into public.team_members (team_id, user_id, role, status) values (team, v_user, v_role, 'active');
      outcome := 'provisioned';
    elsif v_status = 'suspended' then
      update public.team_members set status = 'active' where team_id = team and user_id = v_user;
      outcome := 'linked';
    else
      outcome := 'alreadyMember';
    end if;
    return jsonb_build_object('success', true, 'outcome', outcome, 'userId', v_user);

  when 'remove-from-team' then
    v_user := teams.member_arg(team, p_body, 'userId');
    update public.team_members set status = 'suspended', mentor_user_id = null
     where team_id = team and user_id = v_user;
    delete from public.team_group_users x using public.team_groups g
     where x.group_id = g.id and g.team_id = team and x.user_id = v_user;

  when 'move-to-group' then
    v_user := teams.member_arg(team, p_body, 'userId');
    select m.role into v_role from public.team_members m where m.team_id = team and m.user_id = v_user;
    if jsonb_typeof(p_body -> 'groupId') is not distinct from 'null' then
      delete from public.team_group_users x using public.team_groups g
       where x.group_id = g.id and g.team_id = team and x.user_id = v_user;
    else
      grp := teams.group_arg(team, p_body);
      -- A trader leaves the other groups of the target's kind; a mentor stays in them.
      if v_role = 'trader' then
        delete from public.team_group_users x using public.team_groups g
         where x.group_id = g.id and g.team_id = team and g.kind = grp.kind and g.id <> grp.id
           and x.user_id = v_user and x.role = 'trader';
      end if;
      perform teams.append_group_user(grp.id, v_role, v_user);
    end if;

  when 'assign-mentor' then
    v_user := teams.member_arg(team, p_body, 'userId');
    update public.team_members
       set mentor_user_id = case when jsonb_typeof(p_body -> 'mentorUserId') is not distinct from 'null' then null
                                 else teams.member_arg(team, p_body, 'mentorUserId') end
     where team_id = team and user_id = v_user;

  when 'end-access-now' then
    v_user := teams.member_arg(team, p_body, 'userId');
    update public.team_members set status = 'expired', access_until = now()
     where team_id = team and user_id = v_user;

  when 'extend-access' then
    v_user := teams.member_arg(team, p_body, 'userId');
    update public.team_members
       set access_until = teams.time_arg(p_body, 'until', false),
           status = case when status = 'expired' then 'active' else status end
     where team_id = team and user_id = v_user;

  else
    perform mentoring.fail(400, 'Unknown action');
  end case;
  return jsonb_build_object('success', true);
end
$$;
revoke all on function functions.team_admin(jsonb) from public;
grant execute on function functions.team_admin(jsonb) to authenticated;

revoke all on all functions in schema teams from public;
grant execute on function teams.owned_team_id() to authenticated;

-- ---------------------------------------------------------------------------------------
-- RPCs.

-- The caller's own membership (not when removed from the team), or null.
create or replace function public.team_member_self() returns jsonb
  language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
           'team_name', t.name, 'role', m.role, 'access_until', m.access_until,
           'mentors', coalesce((
             select jsonb_agg(jsonb_build_object('user_id', x.user_id, 'display_name', p.display_name)
                              order by x.user_id)
               from (select distinct y.user_id from public.team_group_users y
                       join public.team_group_users mine on mine.group_id = y.group_id and mine.user_id = m.user_id
                      where y.role = 'mentor' and y.user_id <> m.user_id
                     union
                     select m.mentor_user_id where m.mentor_user_id is not null) x
               left join public.profiles p on p.id = x.user_id), '[]'::jsonb),
           'groups', coalesce((
             select jsonb_agg(jsonb_build_object('id', g.id, 'name', g.name, 'kind', g.kind, 'disabled', g.disabled,
                                                 'access_start', g.access_start, 'access_end', g.access_end)
                              order by g.position, g.id)
               from public.team_groups g
              where g.team_id = m.team_id
                and exists (select 1 from public.team_group_users x where x.group_id = g.id and x.user_id = m.user_id)),
             '[]'::jsonb))
    from public.team_members m join public.teams t on t.id = m.team_id
   where m.user_id = auth.uid() and m.status <> 'suspended'
   order by m.position desc
   limit 1
$$;
revoke all on function public.team_member_self() from public;
grant execute on function public.team_member_self() to authenticated;

-- The owner's totals per member of its access groups who is not suspended, from the member's
-- synced live statistics rows.
create or replace function public.team_oversight_summary(p_team_id uuid) returns jsonb
  language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null or not exists (select 1 from public.teams where id = p_team_id and owner_id = auth.uid()) then
    raise exception 'Not the owner of this team' using errcode = '42501';
  end if;
  return (
    with people as (
      select distinct m.user_id
        from public.team_members m
        join public.team_group_users x on x.user_id = m.user_id
        join public.team_groups g on g.id = x.group_id and g.team_id = m.team_id and g.kind = 'access'
       where m.team_id = p_team_id and m.status <> 'suspended'),
    stat_rows as (
      select people.user_id, s.pnl_net, s.r_value, coalesce(sh.default_currency, 'USD') as currency
        from people
        join public.trade_stats_data s on s.user_id = people.user_id
        join public.trades t on t.id = s.trade_id and t.user_id = s.user_id and t.deleted_at is null
                            and t.context = 'live'
        left join public.sheets sh on sh.id = t.sheet_id and sh.user_id = t.user_id),
    per_currency as (
      select user_id, currency, sum(coalesce(pnl_net, 0)) as pnl from stat_rows group by user_id, currency),
    totals as (
      select user_id, count(*) as trades, sum(coalesce(pnl_net, 0)) as pnl, sum(coalesce(r_value, 0)) as r
        from stat_rows group by user_id)
    select coalesce(jsonb_agg(jsonb_build_object(
             'user_id', people.user_id, 'trades', coalesce(totals.trades, 0),
             'net_pnl', coalesce(totals.pnl, 0)::float8,
             'net_pnl_by_currency', coalesce((select jsonb_object_agg(c.currency, c.pnl::float8)
                                                from per_currency c where c.user_id = people.user_id), '{}'::jsonb),
             'total_r', coalesce(totals.r, 0)::float8)
             order by people.user_id), '[]'::jsonb)
      from people left join totals on totals.user_id = people.user_id);
end
$$;
revoke all on function public.team_oversight_summary(uuid) from public;
grant execute on function public.team_oversight_summary(uuid) to authenticated;
