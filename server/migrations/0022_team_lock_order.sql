-- Teams that share people, changed at the same moment.
--
-- Granting the mentor role locked the profiles in the order the people joined the team, so
-- two teams that share mentors could each hold the profile the other waited for. They are
-- now locked in the order of their ids, the same for every team.
--
-- Adding by e-mail an address that has no account yet makes one; when another team (or the
-- person's own sign-up) makes it at the same moment, the add now takes that account up
-- instead of failing on the taken address.

create or replace function teams.grant_mentor_roles(p_team uuid) returns void
  language sql volatile security definer set search_path = ''
as $$
  with due as (
    select p.id from public.profiles p
     where p.role is distinct from 'mentor'
       and p.id in (
         select m.user_id from public.team_members m
          where m.team_id = p_team and m.status <> 'suspended'
            and (m.consent = 'accepted'
                 or exists (select 1 from auth.users u
                             where u.id = m.user_id
                               and u.raw_app_meta_data ->> 'provisioned_by_team' = p_team::text))
            and (m.role = 'mentor'
                 or exists (select 1 from public.team_group_users x
                              join public.team_groups g on g.id = x.group_id
                             where x.user_id = m.user_id and x.role = 'mentor' and g.team_id = p_team
                               and g.kind = 'mentorship')))
     order by p.id
       for no key update of p)
  update public.profiles p set role = 'mentor', updated_at = now()
    from due where p.id = due.id
$$;
revoke all on function teams.grant_mentor_roles(uuid) from public;

do $$
begin
  if to_regprocedure('teams.team_admin_provision(jsonb)') is null then
    alter function functions.team_admin(jsonb) set schema teams;
    alter function teams.team_admin(jsonb) rename to team_admin_provision;
  end if;
end $$;
revoke all on function teams.team_admin_provision(jsonb) from public, authenticated;

create or replace function functions.team_admin(p_body jsonb) returns jsonb
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  taken text;
  result jsonb;
begin
  for attempt in 1..3 loop
    begin
      result := teams.team_admin_provision(p_body);
      if attempt > 1 then
        -- Whoever took the address first made the account and mails it, not this call.
        result := result - 'setPasswordMailFor';
      end if;
      return result;
    exception when unique_violation then
      -- Only the address made meanwhile is worth another go: the account is there now.
      get stacked diagnostics taken = constraint_name;
      if taken is distinct from 'users_email_key' or attempt = 3 then
        raise;
      end if;
    end;
  end loop;
end
$$;
revoke all on function functions.team_admin(jsonb) from public;
grant execute on function functions.team_admin(jsonb) to authenticated;
