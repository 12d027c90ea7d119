-- Team links that one of the two people ended stay ended, and an ended access asks again.
--
-- The links follow the roster, but only as far as the two people let them: a team link that
-- the trader or the mentor disconnected is never taken up again by a change of the roster,
-- the groups or the access windows, and no other link between the same two people is made
-- for that team. The two take it up again only by both accepting anew (the mentor's reconnect
-- request on that link and the trader's accept); that link is then the team's again.
--
-- A member whose access the owner ended ("End access now") is asked again when the owner
-- opens the access again, as a new member is: nothing is read until the member accepts.
-- Safe to run again.

-- Which links the server itself ended (the roster stopped asking for them): only those are
-- taken up again when the roster asks for them once more.
do $$
begin
  if not exists (select 1 from pg_attribute
                  where attrelid = 'teams.links'::regclass and attname = 'ended_by_team' and not attisdropped) then
    alter table teams.links add column ended_by_team boolean not null default false;
    -- Links ended before this column: one the roster no longer asks for was ended by the
    -- server; one it still asks for can only have been ended by one of the two people.
    update teams.links l set ended_by_team = true
      from public.mentor_relationships r
     where r.id = l.relationship_id and r.status = 'disconnected'
       and not exists (select 1 from teams.wanted_links(l.team_id) w
                        where w.link_key = l.link_key and w.mentor_id = l.mentor_id
                          and w.student_id = l.student_id);
  end if;
end $$;

-- The pairs of a team whose link one of the two ended. The team makes no link between them
-- until both accept one again.
create table if not exists teams.ended_pairs (
  team_id uuid not null references public.teams (id) on delete cascade,
  mentor_id uuid not null references auth.users (id) on delete cascade,
  student_id uuid not null references auth.users (id) on delete cascade,
  ended_at timestamptz not null default now(),
  primary key (team_id, mentor_id, student_id)
);
revoke all on teams.ended_pairs from public, anon, authenticated;

insert into teams.ended_pairs (team_id, mentor_id, student_id)
select distinct l.team_id, l.mentor_id, l.student_id
  from teams.links l join public.mentor_relationships r on r.id = l.relationship_id
 where r.status = 'disconnected' and not l.ended_by_team
   and exists (select 1 from public.teams t where t.id = l.team_id)
on conflict do nothing;

-- A team link's status as a person changes it. A link ended by anyone but the server (which
-- marks its own endings first) is remembered as ended by the pair. A new relationship under a
-- team link's code that both people accepted becomes that team link, while the team still asks
-- for it; when it no longer does, the accept is refused rather than opening a link the team
-- has dropped.
create or replace function teams.link_status_rules() returns trigger
  language plpgsql security definer set search_path = ''
as $$
declare
  link teams.links;
begin
  if new.status is not distinct from old.status then
    return new;
  end if;
  if new.status = 'disconnected' then
    insert into teams.ended_pairs (team_id, mentor_id, student_id)
    select l.team_id, l.mentor_id, l.student_id from teams.links l
     where l.relationship_id = new.id and not l.ended_by_team
       and exists (select 1 from public.teams t where t.id = l.team_id)
    on conflict do nothing;
  elsif new.status = 'active' and new.invite_code like 'TEAM:%'
        and not exists (select 1 from teams.links l where l.relationship_id = new.id) then
    select l.* into link from teams.links l
     where l.mentor_id = new.mentor_id and l.student_id = new.student_id
       and lower(l.link_key::text) = lower(substr(new.invite_code, 6))
     limit 1;
    if found then
      if not exists (select 1 from teams.wanted_links(link.team_id) w
                      where w.link_key = link.link_key and w.mentor_id = link.mentor_id
                        and w.student_id = link.student_id) then
        perform mentoring.fail(409, 'The team no longer links you');
      end if;
      update teams.links set relationship_id = new.id, ended_by_team = false
       where relationship_id = link.relationship_id;
      delete from teams.ended_pairs
       where team_id = link.team_id and mentor_id = link.mentor_id and student_id = link.student_id;
    end if;
  end if;
  return new;
end
$$;
revoke all on function teams.link_status_rules() from public;
drop trigger if exists team_link_status_rules on public.mentor_relationships;
create trigger team_link_status_rules before update of status on public.mentor_relationships
  for each row execute function teams.link_status_rules();

-- The team's links in line with its roster: links no longer asked for are ended (marked as the
-- server's ending first), links asked for again are taken up again only when the server had
-- ended them, and a pair that ended its link gets none.
create or replace function teams.sync_links(p_team uuid) returns void
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  w record;
  link teams.links;
  new_id text;
begin
  update teams.links l set ended_by_team = true
    from public.mentor_relationships r
   where l.relationship_id = r.id and l.team_id = p_team and r.status <> 'disconnected'
     and (l.link_key, l.mentor_id, l.student_id) not in (select * from teams.wanted_links(p_team));
  update public.mentor_relationships r
     set status = 'disconnected', disconnected_at = now(), updated_at = now()
    from teams.links l
   where l.relationship_id = r.id and l.team_id = p_team and l.ended_by_team and r.status <> 'disconnected';

  for w in select * from teams.wanted_links(p_team) loop
    continue when exists (select 1 from teams.ended_pairs e
                           where e.team_id = p_team and e.mentor_id = w.mentor_id and e.student_id = w.student_id);
    select l.* into link from teams.links l
     where l.team_id = p_team and l.link_key = w.link_key
       and l.mentor_id = w.mentor_id and l.student_id = w.student_id;
    if found then
      if link.ended_by_team then
        update public.mentor_relationships r
           set status = 'active', disconnected_at = null, updated_at = now()
         where r.id = link.relationship_id and r.status = 'disconnected';
        update teams.links set ended_by_team = false where relationship_id = link.relationship_id;
      end if;
    else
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

-- A deleted team ends every link it made, as the server's ending.
create or replace function teams.end_links_of_team() returns trigger
  language plpgsql security definer set search_path = ''
as $$
begin
  update teams.links set ended_by_team = true where team_id = old.id;
  update public.mentor_relationships r
     set status = 'disconnected', disconnected_at = now(), updated_at = now()
    from teams.links l
   where l.relationship_id = r.id and l.team_id = old.id and r.status <> 'disconnected';
  return old;
end
$$;
revoke all on function teams.end_links_of_team() from public;

-- A member taken back after removal, or whose ended access is opened again, is asked again.
create or replace function teams.ask_again() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if (old.status = 'suspended' and new.status <> 'suspended')
     or (old.status = 'expired' and new.status = 'active') then
    new.consent := 'pending';
    new.consent_at := null;
  end if;
  return new;
end
$$;
revoke all on function teams.ask_again() from public;
