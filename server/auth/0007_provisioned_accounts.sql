-- Accounts a team provisions for an address that has none: no password yet, and a
-- set-password mail ("invite") whose code or link proves the mailbox. Until its first
-- password is set the account says so in its app metadata, which no client can write.

alter table auth.one_time_tokens drop constraint if exists one_time_tokens_kind_check;
alter table auth.one_time_tokens add constraint one_time_tokens_kind_check
  check (kind in ('confirmation', 'recovery', 'invite'));

-- The user a set-password mail may go to: provisioned, still without a password, not deleted.
create or replace function auth.invite_recipient(p_user_id uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
  select id from auth.users
   where id = p_user_id and deleted_at is null and encrypted_password is null
     and coalesce((raw_app_meta_data ->> 'provisioned')::boolean, false)
$$;

-- The same by address, for a sign-up of a provisioned address: that person gets the
-- set-password mail, never a second account.
create or replace function auth.invite_recipient_by_email(p_email text) returns uuid
language sql stable security definer set search_path = ''
as $$
  select auth.invite_recipient(u.id) from auth.users u
   where pg_catalog.lower(u.email) = pg_catalog.lower(pg_catalog.btrim(p_email))
$$;

-- As before, and a first password set clears the account's "must set a password" mark.
create or replace function auth.change_password(p_user_id uuid, p_session_id uuid,
                                                p_current text, p_new text, p_fresh interval)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_user auth.users;
  v_session auth.sessions;
begin
  select * into v_user from auth.users where id = p_user_id and deleted_at is null for update;
  if not found then
    return '{"status": "not_found"}';
  end if;
  select * into v_session from auth.sessions where id = p_session_id and user_id = p_user_id;
  if v_user.encrypted_password is not null
     and not (v_session.factor = 'email' and v_session.created_at > now() - p_fresh)
     and (p_current is null
          or v_user.encrypted_password <> extensions.crypt(p_current, v_user.encrypted_password)) then
    return '{"status": "mismatch"}';
  end if;
  update auth.users set encrypted_password = auth.hash_password(p_new), updated_at = now(),
         raw_app_meta_data = raw_app_meta_data - 'password_change_required'
   where id = p_user_id;
  delete from auth.sessions where user_id = p_user_id and id is distinct from p_session_id;
  update auth.sessions set factor = 'password', updated_at = now() where id = p_session_id;
  return '{"status": "ok"}';
end
$$;

revoke all on function auth.invite_recipient(uuid), auth.invite_recipient_by_email(text),
  auth.change_password(uuid, uuid, text, text, interval) from public;
grant execute on function auth.invite_recipient(uuid), auth.invite_recipient_by_email(text),
  auth.change_password(uuid, uuid, text, text, interval) to authenticator;
