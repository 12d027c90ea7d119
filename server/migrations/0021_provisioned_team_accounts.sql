-- Accounts a team provisions can sign in, and team mentors hold the mentor role.
--
-- An address that had no account gets one without a password, marked in its app metadata
-- as provisioned by the team and as having to set its password; the server then mails it a
-- set-password link (the answer's "setPasswordMailFor", which the server takes out). A
-- person the team adds as a mentor, or lists as a mentor of a mentorship group, gets the
-- mentor role once the person has accepted the team (or the team made the account); the role
-- is never taken away here, as other mentees may rely on it.

create or replace function teams.grant_mentor_roles(p_team uuid) returns void
  language sql volatile security definer set search_path = ''
as $$
  update public.profiles p set role = 'mentor', updated_at = now()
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
$$;
revoke all on function teams.grant_mentor_roles(uuid) from public;

do $$
begin
  if to_regprocedure('teams.team_admin_consent(jsonb)') is null then
    alter function functions.team_admin(jsonb) set schema teams;
    alter function teams.team_admin(jsonb) rename to team_admin_consent;
  end if;
end $$;
revoke all on function teams.team_admin_consent(jsonb) from public, authenticated;

create or replace function functions.team_admin(p_body jsonb) returns jsonb
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  result jsonb := teams.team_admin_consent(p_body);
  team uuid := teams.owned_team_id();
  made uuid;
begin
  if p_body ->> 'action' = 'add-by-email' and result ->> 'outcome' = 'provisioned' then
    -- Only an account this very call made: no password, never signed in, created in this
    -- transaction. An existing account added to the team stays as it is.
    update auth.users
       set raw_app_meta_data = raw_app_meta_data || jsonb_build_object(
             'provisioned', true, 'password_change_required', true, 'provisioned_by_team', team),
           updated_at = now()
     where id = (result ->> 'userId')::uuid and encrypted_password is null
       and last_sign_in_at is null and created_at = now()
    returning id into made;
    if made is not null then
      result := result || jsonb_build_object('setPasswordMailFor', made);
    end if;
  end if;
  if p_body ->> 'action' is distinct from 'list' then
    perform teams.grant_mentor_roles(team);
  end if;
  return result;
end
$$;
revoke all on function functions.team_admin(jsonb) from public;
grant execute on function functions.team_admin(jsonb) to authenticated;

-- Accepting a team's invitation gives the mentor role its membership names.
do $$
begin
  if to_regprocedure('teams.team_invitation_answer(uuid, boolean)') is null then
    alter function public.team_invitation_respond(uuid, boolean) set schema teams;
    alter function teams.team_invitation_respond(uuid, boolean) rename to team_invitation_answer;
  end if;
end $$;
revoke all on function teams.team_invitation_answer(uuid, boolean) from public, authenticated;

create or replace function public.team_invitation_respond(p_team_id uuid, p_accept boolean) returns jsonb
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  result jsonb := teams.team_invitation_answer(p_team_id, p_accept);
begin
  if p_accept then
    perform teams.grant_mentor_roles(p_team_id);
  end if;
  return result;
end
$$;
revoke all on function public.team_invitation_respond(uuid, boolean) from public;
grant execute on function public.team_invitation_respond(uuid, boolean) to authenticated;
