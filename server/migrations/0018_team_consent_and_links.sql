-- Teams that ask first and links that follow the roster.
--
-- A membership now waits for the member's answer: until the member accepts, and after a
-- decline, neither the owner's oversight nor a team mentor reads anything of theirs. The
-- owner's oversight of a member lasts only while the member's and the group's access windows
-- are open. The team mentor relationships ("TEAM:" followed by a group's id) are made, taken
-- up again and ended by the server whenever the roster or the groups change.

alter table public.team_members add column if not exists consent text not null default 'pending'
  check (consent in ('pending', 'accepted', 'declined'));
alter table public.team_members add column if not exists consent_at timestamptz;

-- A member taken back after removal, or a declined member invited again, is asked again.
create or replace function teams.ask_again() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if old.status = 'suspended' and new.status <> 'suspended' then
    new.consent := 'pending';
    new.consent_at := null;
  end if;
  return new;
end
$$;
revoke all on function teams.ask_again() from public;
drop trigger if exists team_members_ask_again on public.team_members;
create trigger team_members_ask_again before update of status on public.team_members
  for each row execute function teams.ask_again();

-- ---------------------------------------------------------------------------------------
-- Oversight: an accepted, active member whose own access has not ended, listed in an enabled
-- access group whose window is open now.

create or replace function teams.overseen(p_team uuid, p_user uuid) returns boolean
  language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.team_members m
     where m.team_id = p_team and m.user_id = p_user and m.status = 'active' and m.consent = 'accepted'
       and (m.access_until is null or m.access_until > now())
       and exists (select 1 from public.team_group_users x
                     join public.team_groups g on g.id = x.group_id
                    where x.user_id = m.user_id and g.team_id = p_team and g.kind = 'access'
                      and not g.disabled
                      and (g.access_start is null or g.access_start <= now())
                      and (g.access_end is null or g.access_end > now())))
$$;
revoke all on function teams.overseen(uuid, uuid) from public;

create or replace function public.team_oversight_summary(p_team_id uuid) returns jsonb
  language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null or not exists (select 1 from public.teams where id = p_team_id and owner_id = auth.uid()) then
    raise exception 'Not the owner of this team' using errcode = '42501';
  end if;
  return (
    with people as (
      select m.user_id from public.team_members m
       where m.team_id = p_team_id and teams.overseen(p_team_id, m.user_id)),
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

-- ---------------------------------------------------------------------------------------
-- Team links. Each link the server made is remembered here with its team and the key it was
-- made under (the group's id, or the team's id for an assigned mentor outside any mentorship
-- group), so a link of a deleted group is still found and ended.

create table if not exists teams.links (
  relationship_id text primary key references public.mentor_relationships (id) on delete cascade,
  team_id uuid not null,
  link_key uuid not null,
  mentor_id uuid not null,
  student_id uuid not null,
  unique (team_id, link_key, mentor_id, student_id)
);
revoke all on teams.links from public, anon, authenticated;

-- The links the team's roster asks for now: every mentor of an enabled mentorship group with
-- every trader of it, and each trader's assigned mentor (under the trader's first enabled
-- mentorship group, else under the team). Both people must have accepted and not be removed.
create or replace function teams.wanted_links(p_team uuid)
  returns table (link_key uuid, mentor_id uuid, student_id uuid)
  language sql stable security definer set search_path = ''
as $$
  with ok as (
    select m.user_id, m.mentor_user_id from public.team_members m
     where m.team_id = p_team and m.status <> 'suspended' and m.consent = 'accepted'),
  groups as (
    select g.id, g.position from public.team_groups g
     where g.team_id = p_team and g.kind = 'mentorship' and not g.disabled),
  by_group as (
    select g.id as link_key, mx.user_id as mentor_id, tx.user_id as student_id
      from groups g
      join public.team_group_users mx on mx.group_id = g.id and mx.role = 'mentor'
      join public.team_group_users tx on tx.group_id = g.id and tx.role = 'trader'
      join ok om on om.user_id = mx.user_id
      join ok ot on ot.user_id = tx.user_id
     where mx.user_id <> tx.user_id),
  assigned as (
    select coalesce((select g.id from groups g
                       join public.team_group_users x on x.group_id = g.id and x.user_id = ot.user_id
                                                     and x.role = 'trader'
                      order by g.position, g.id limit 1), p_team) as link_key,
           ot.mentor_user_id as mentor_id, ot.user_id as student_id
      from ok ot join ok om on om.user_id = ot.mentor_user_id
     where ot.mentor_user_id <> ot.user_id)
  select * from by_group union select * from assigned
$$;
revoke all on function teams.wanted_links(uuid) from public;

-- Brings the team's links in line with what its roster asks for: new pairs get a relationship,
-- pairs asked for again take their ended relationship up again (with what was shared on it),
-- pairs no longer asked for are ended.
create or replace function teams.sync_links(p_team uuid) returns void
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  w record;
  new_id text;
begin
  update public.mentor_relationships r
     set status = 'disconnected', disconnected_at = now(), updated_at = now()
    from teams.links l
   where l.relationship_id = r.id and l.team_id = p_team and r.status <> 'disconnected'
     and (l.link_key, l.mentor_id, l.student_id) not in (select * from teams.wanted_links(p_team));

  for w in select * from teams.wanted_links(p_team) loop
    update public.mentor_relationships r
       set status = 'active', disconnected_at = null, updated_at = now()
      from teams.links l
     where l.relationship_id = r.id and l.team_id = p_team and l.link_key = w.link_key
       and l.mentor_id = w.mentor_id and l.student_id = w.student_id and r.status <> 'active';
    if not exists (select 1 from teams.links l
                    where l.team_id = p_team and l.link_key = w.link_key
                      and l.mentor_id = w.mentor_id and l.student_id = w.student_id) then
      new_id := mentoring.new_ulid();
      insert into public.mentor_relationships
             (id, mentor_id, student_id, invite_code, status, created_at, updated_at)
      values (new_id, w.mentor_id, w.student_id, 'TEAM:' || w.link_key::text, 'active', now(), now());
      insert into teams.links (relationship_id, team_id, link_key, mentor_id, student_id)
      values (new_id, p_team, w.link_key, w.mentor_id, w.student_id);
    end if;
  end loop;
end
$$;
revoke all on function teams.sync_links(uuid) from public;

-- A deleted team ends every link it made.
create or replace function teams.end_links_of_team() returns trigger
  language plpgsql security definer set search_path = ''
as $$
begin
  update public.mentor_relationships r
     set status = 'disconnected', disconnected_at = now(), updated_at = now()
    from teams.links l
   where l.relationship_id = r.id and l.team_id = old.id and r.status <> 'disconnected';
  return old;
end
$$;
revoke all on function teams.end_links_of_team() from public;
drop trigger if exists teams_end_links on public.teams;
create trigger teams_end_links before delete on public.teams
  for each row execute function teams.end_links_of_team();

-- ---------------------------------------------------------------------------------------
-- team-admin: the owner's actions as before, then the links follow. A declined member invited
-- again by e-mail is asked again.

do $$
begin
  if to_regprocedure('teams.team_admin_actions(jsonb)') is null then
    alter function functions.team_admin(jsonb) set schema teams;
    alter function teams.team_admin(jsonb) rename to team_admin_actions;
  end if;
end $$;
revoke all on function teams.team_admin_actions(jsonb) from public, authenticated;

create or replace function functions.team_admin(p_body jsonb) returns jsonb
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  result jsonb := teams.team_admin_actions(p_body);
  team uuid := teams.owned_team_id();
  asked uuid;
begin
  if p_body ->> 'action' = 'add-by-email' and result ->> 'outcome' = 'alreadyMember' then
    update public.team_members set consent = 'pending', consent_at = null
     where team_id = team and user_id = (result ->> 'userId')::uuid and consent = 'declined'
    returning user_id into asked;
    if asked is not null then
      result := result || jsonb_build_object('outcome', 'linked');
    end if;
  end if;
  if p_body ->> 'action' = 'list' then
    -- Each roster row says whether the person has answered yet.
    result := jsonb_set(result, '{members}', coalesce((
      select jsonb_agg(e.row || jsonb_build_object('consent', m.consent) order by e.n)
        from jsonb_array_elements(result -> 'members') with ordinality as e(row, n)
        left join public.team_members m on m.team_id = team and m.user_id = (e.row ->> 'user_id')::uuid),
      '[]'::jsonb));
  else
    perform teams.sync_links(team);
  end if;
  return result;
end
$$;
revoke all on function functions.team_admin(jsonb) from public;
grant execute on function functions.team_admin(jsonb) to authenticated;

-- ---------------------------------------------------------------------------------------
-- The member's side: the invitations waiting for an answer, and the answer.

-- The teams that ask the caller, newest first: the team, the role it gives and what its
-- owner and mentors will see once accepted.
create or replace function public.team_invitations_self() returns jsonb
  language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
           'team_id', t.id, 'team_name', t.name, 'role', m.role,
           'oversight', exists (select 1 from public.team_group_users x
                                  join public.team_groups g on g.id = x.group_id
                                 where x.user_id = m.user_id and g.team_id = t.id and g.kind = 'access'),
           'mentorship', exists (select 1 from public.team_group_users x
                                   join public.team_groups g on g.id = x.group_id
                                  where x.user_id = m.user_id and g.team_id = t.id and g.kind = 'mentorship'))
           order by m.position desc), '[]'::jsonb)
    from public.team_members m join public.teams t on t.id = m.team_id
   where m.user_id = auth.uid() and m.status <> 'suspended' and m.consent = 'pending'
$$;
revoke all on function public.team_invitations_self() from public;
grant execute on function public.team_invitations_self() to authenticated;

create or replace function public.team_invitation_respond(p_team_id uuid, p_accept boolean) returns jsonb
  language plpgsql volatile security definer set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  if p_accept is null then
    raise exception 'p_accept must be true or false';
  end if;
  -- The team's changes and this answer one at a time, as team-admin takes them.
  perform 1 from public.teams where id = p_team_id for update;
  update public.team_members
     set consent = case when p_accept then 'accepted' else 'declined' end, consent_at = now()
   where team_id = p_team_id and user_id = auth.uid() and status <> 'suspended' and consent = 'pending';
  if not found then
    raise exception 'This team has no invitation waiting for your answer';
  end if;
  perform teams.sync_links(p_team_id);
  return jsonb_build_object('success', true, 'consent', case when p_accept then 'accepted' else 'declined' end);
end
$$;
revoke all on function public.team_invitation_respond(uuid, boolean) from public;
grant execute on function public.team_invitation_respond(uuid, boolean) to authenticated;

-- The caller's own membership shown on the mentoring hub: only one the caller accepted.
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
   where m.user_id = auth.uid() and m.status <> 'suspended' and m.consent = 'accepted'
   order by m.position desc
   limit 1
$$;
revoke all on function public.team_member_self() from public;
grant execute on function public.team_member_self() to authenticated;
