-- Every access token names its session, and a token counts only while its session lives;
-- passwords are hashed at bcrypt cost 10; a password change asks for the old one.

-- How a session began: 'password', 'email' (a mailed code or link) or 'oauth'. A session
-- that began from a mail may set a new password without the old one, for a short while.
alter table auth.sessions add column if not exists factor text not null default 'password';

create or replace function auth.hash_password(p_password text) returns text
language sql volatile set search_path = ''
as $$
  select extensions.crypt(p_password, extensions.gen_salt('bf', 10))
$$;

-- Whether the token's session still exists, for the user the token names, and the user may
-- still sign in.
create or replace function auth.session_active(p_session_id uuid, p_user_id uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from auth.sessions s join auth.users u on u.id = s.user_id
     where s.id = p_session_id and s.user_id = p_user_id and not auth.is_blocked(u))
$$;

drop function if exists auth.start_session(uuid, text);
create or replace function auth.start_session(p_user_id uuid, p_refresh_hash text, p_factor text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_session uuid;
  v_user auth.users;
begin
  insert into auth.sessions (user_id, factor) values (p_user_id, p_factor) returning id into v_session;
  insert into auth.refresh_tokens (token_hash, session_id, user_id)
  values (p_refresh_hash, v_session, p_user_id);
  update auth.users set last_sign_in_at = now() where id = p_user_id returning * into v_user;
  return pg_catalog.jsonb_build_object('session_id', v_session, 'user', auth.user_json(v_user));
end
$$;

-- status: created (with the user) or taken (with the user's id and whether the address is
-- confirmed or blocked). The password is hashed either way, so both take the same time.
drop function if exists auth.sign_up(text, text, jsonb, boolean);
create or replace function auth.sign_up(p_email text, p_password text, p_data jsonb,
                                        p_confirmed boolean) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_hash constant text := auth.hash_password(p_password);
  v_user auth.users;
begin
  insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
  values (pg_catalog.lower(pg_catalog.btrim(p_email)), v_hash, coalesce(p_data, '{}'::jsonb),
          case when p_confirmed then now() end)
  on conflict ((pg_catalog.lower(email))) do nothing
  returning * into v_user;
  if found then
    return pg_catalog.jsonb_build_object('status', 'created', 'user', auth.user_json(v_user));
  end if;
  select * into v_user from auth.users
   where pg_catalog.lower(email) = pg_catalog.lower(pg_catalog.btrim(p_email));
  return pg_catalog.jsonb_build_object('status', 'taken', 'user_id', v_user.id,
                                       'confirmed', v_user.email_confirmed_at is not null,
                                       'blocked', auth.is_blocked(v_user));
end
$$;

-- What a sign-up of a new address answers while its confirmation mail is out, for an address
-- that is taken: a user of its own id, so nothing tells the two apart.
create or replace function auth.lookalike_user(p_email text, p_data jsonb) returns jsonb
language sql volatile set search_path = ''
as $$
  select auth.user_json(pg_catalog.jsonb_populate_record(null::auth.users, pg_catalog.jsonb_build_object(
    'id', pg_catalog.gen_random_uuid(),
    'email', pg_catalog.lower(pg_catalog.btrim(p_email)),
    'confirmation_sent_at', now(),
    'raw_app_meta_data', '{"provider": "email", "providers": ["email"]}'::jsonb,
    'raw_user_meta_data', coalesce(p_data, '{}'::jsonb),
    'created_at', now(),
    'updated_at', now())))
$$;

-- As before, and an unknown address or an account without a password costs one bcrypt of
-- the same cost too, so the time tells nothing. A hash of a lower cost is renewed at the
-- first right password.
create or replace function auth.check_password(p_email text, p_password text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_user auth.users;
begin
  select * into v_user from auth.users
   where pg_catalog.lower(email) = pg_catalog.lower(pg_catalog.btrim(p_email));
  if not found or v_user.encrypted_password is null then
    perform extensions.crypt(p_password, '$2a$10$CwTycUXWue0Thq9StjUM0u');
    return '{"status": "invalid"}';
  end if;
  if v_user.encrypted_password <> extensions.crypt(p_password, v_user.encrypted_password) then
    return '{"status": "invalid"}';
  end if;
  if auth.is_blocked(v_user) then
    return '{"status": "banned"}';
  end if;
  if v_user.email_confirmed_at is null then
    return '{"status": "unconfirmed"}';
  end if;
  if v_user.encrypted_password like '$2_$0%' then
    update auth.users set encrypted_password = auth.hash_password(p_password) where id = v_user.id;
  end if;
  return pg_catalog.jsonb_build_object('status', 'ok', 'user_id', v_user.id);
end
$$;

-- As before, and the answer says how the session begins: from a mail or from a provider.
create or replace function auth.exchange_auth_code(p_code_hash text, p_challenge text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_flow auth.flow_state;
  v_user auth.users;
begin
  select * into v_flow from auth.flow_state
   where auth_code_hash = p_code_hash and used_at is null for update;
  if not found or v_flow.user_id is null then
    return '{"status": "not_found"}';
  end if;
  if v_flow.auth_code_issued_at <= now() - interval '5 minutes' then
    return '{"status": "expired"}';
  end if;
  if v_flow.code_challenge <> p_challenge then
    return '{"status": "mismatch"}';
  end if;
  update auth.flow_state set used_at = now() where id = v_flow.id;
  select * into v_user from auth.users where id = v_flow.user_id;
  if auth.is_blocked(v_user) then
    return '{"status": "banned"}';
  end if;
  return pg_catalog.jsonb_build_object(
    'status', 'ok', 'user_id', v_user.id,
    'factor', case when v_flow.provider_type in ('email', 'confirmation', 'recovery') then 'email'
                   else 'oauth' end);
end
$$;

-- A new password for the user of the session. The old one must be given, unless the account
-- has none or the session began from a mail less than p_fresh ago (a recovery). Every other
-- session of the user ends, and this one counts as signed in with the new password.
-- status: ok, mismatch or not_found.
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
  update auth.users set encrypted_password = auth.hash_password(p_new), updated_at = now()
   where id = p_user_id;
  delete from auth.sessions where user_id = p_user_id and id is distinct from p_session_id;
  update auth.sessions set factor = 'password', updated_at = now() where id = p_session_id;
  return '{"status": "ok"}';
end
$$;

revoke all on function auth.hash_password(text), auth.session_active(uuid, uuid),
  auth.lookalike_user(text, jsonb),
  auth.start_session(uuid, text, text), auth.sign_up(text, text, jsonb, boolean),
  auth.change_password(uuid, uuid, text, text, interval) from public;
grant execute on function auth.hash_password(text), auth.session_active(uuid, uuid),
  auth.lookalike_user(text, jsonb),
  auth.start_session(uuid, text, text), auth.sign_up(text, text, jsonb, boolean),
  auth.change_password(uuid, uuid, text, text, interval) to authenticator;
