-- The caller of a request, as its verified token says. Read by row-level security policies.
create or replace function auth.jwt() returns jsonb
language sql stable
as $$
  select nullif(current_setting('request.jwt.claims', true), '')::jsonb
$$;

create or replace function auth.uid() returns uuid
language sql stable
as $$
  select nullif(nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub', '')::uuid
$$;

-- Everything below writes or reads accounts. SECURITY DEFINER with an empty search_path, and
-- only the login role may run it: a request role never can, and RPC looks in public only.
create or replace function auth.iso_time(p_time timestamptz) returns text
language sql immutable set search_path = ''
as $$
  select pg_catalog.to_char(p_time at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;

create or replace function auth.is_blocked(p_user auth.users) returns boolean
language sql stable set search_path = ''
as $$
  select p_user.deleted_at is not null or coalesce(p_user.banned_until > now(), false)
$$;

create or replace function auth.user_json(p_user auth.users) returns jsonb
language sql stable set search_path = ''
as $$
  select pg_catalog.jsonb_build_object(
    'id', p_user.id,
    'aud', 'authenticated',
    'role', 'authenticated',
    'email', p_user.email,
    'phone', '',
    'email_confirmed_at', auth.iso_time(p_user.email_confirmed_at),
    'confirmed_at', auth.iso_time(p_user.email_confirmed_at),
    'confirmation_sent_at', auth.iso_time(p_user.confirmation_sent_at),
    'recovery_sent_at', auth.iso_time(p_user.recovery_sent_at),
    'last_sign_in_at', auth.iso_time(p_user.last_sign_in_at),
    'app_metadata', p_user.raw_app_meta_data,
    'user_metadata', p_user.raw_user_meta_data,
    'identities', '[]'::jsonb,
    'created_at', auth.iso_time(p_user.created_at),
    'updated_at', auth.iso_time(p_user.updated_at),
    'is_anonymous', false)
$$;

-- A new user, or null when the address is taken.
create or replace function auth.sign_up(p_email text, p_password text, p_data jsonb,
                                        p_confirmed boolean) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_user auth.users;
begin
  insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
  values (pg_catalog.lower(pg_catalog.btrim(p_email)),
          extensions.crypt(p_password, extensions.gen_salt('bf')),
          coalesce(p_data, '{}'::jsonb),
          case when p_confirmed then now() end)
  on conflict ((pg_catalog.lower(email))) do nothing
  returning * into v_user;
  if not found then
    return null;
  end if;
  return auth.user_json(v_user);
end
$$;

-- The signed-in or Google-test user of an address, made confirmed when missing.
create or replace function auth.identity_user(p_email text, p_provider text) returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
  v_id uuid;
begin
  insert into auth.users (email, email_confirmed_at, raw_app_meta_data)
  values (pg_catalog.lower(pg_catalog.btrim(p_email)), now(),
          pg_catalog.jsonb_build_object('provider', p_provider,
                                        'providers', pg_catalog.jsonb_build_array(p_provider)))
  on conflict ((pg_catalog.lower(email))) do nothing
  returning id into v_id;
  if v_id is null then
    select id into v_id from auth.users where pg_catalog.lower(email) = pg_catalog.lower(pg_catalog.btrim(p_email));
  end if;
  return v_id;
end
$$;

-- status: ok, invalid, banned or unconfirmed. The password is checked first, so the other
-- answers tell nothing to someone who does not know it.
create or replace function auth.check_password(p_email text, p_password text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_user auth.users;
begin
  select * into v_user from auth.users
   where pg_catalog.lower(email) = pg_catalog.lower(pg_catalog.btrim(p_email));
  if not found or v_user.encrypted_password is null
     or v_user.encrypted_password <> extensions.crypt(p_password, v_user.encrypted_password) then
    return '{"status": "invalid"}';
  end if;
  if auth.is_blocked(v_user) then
    return '{"status": "banned"}';
  end if;
  if v_user.email_confirmed_at is null then
    return '{"status": "unconfirmed"}';
  end if;
  return pg_catalog.jsonb_build_object('status', 'ok', 'user_id', v_user.id);
end
$$;

create or replace function auth.start_session(p_user_id uuid, p_refresh_hash text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_session uuid;
  v_user auth.users;
begin
  insert into auth.sessions (user_id) values (p_user_id) returning id into v_session;
  insert into auth.refresh_tokens (token_hash, session_id, user_id)
  values (p_refresh_hash, v_session, p_user_id);
  update auth.users set last_sign_in_at = now() where id = p_user_id returning * into v_user;
  return pg_catalog.jsonb_build_object('session_id', v_session, 'user', auth.user_json(v_user));
end
$$;

-- Rotation. A revoked token whose successor was made less than p_reuse ago gets that same
-- successor (its answer may have been lost); any other reuse ends the whole session.
-- status: ok, not_found, banned or reused.
create or replace function auth.rotate_refresh_token(p_token_hash text, p_successor_hash text,
                                                     p_reuse interval) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_token auth.refresh_tokens;
  v_child auth.refresh_tokens;
  v_user auth.users;
begin
  select * into v_token from auth.refresh_tokens where token_hash = p_token_hash for update;
  if not found then
    return '{"status": "not_found"}';
  end if;
  select * into v_user from auth.users where id = v_token.user_id;
  if auth.is_blocked(v_user) then
    return '{"status": "banned"}';
  end if;
  if not v_token.revoked then
    update auth.refresh_tokens set revoked = true, updated_at = now() where id = v_token.id;
    insert into auth.refresh_tokens (token_hash, parent, session_id, user_id)
    values (p_successor_hash, p_token_hash, v_token.session_id, v_token.user_id);
    update auth.sessions set refreshed_at = now(), updated_at = now() where id = v_token.session_id;
  else
    select * into v_child from auth.refresh_tokens where parent = p_token_hash;
    if not found or v_child.revoked or v_child.token_hash <> p_successor_hash
       or v_child.created_at <= now() - p_reuse then
      delete from auth.sessions where id = v_token.session_id;
      return '{"status": "reused"}';
    end if;
  end if;
  return pg_catalog.jsonb_build_object('status', 'ok', 'session_id', v_token.session_id,
                                       'user', auth.user_json(v_user));
end
$$;

create or replace function auth.create_flow_state(p_user_id uuid, p_challenge text, p_method text,
                                                  p_provider text, p_code_hash text) returns uuid
language sql security definer set search_path = ''
as $$
  insert into auth.flow_state (user_id, code_challenge, code_challenge_method, provider_type,
                               auth_code_hash, auth_code_issued_at)
  values (p_user_id, p_challenge, p_method, p_provider, p_code_hash,
          case when p_code_hash is not null then now() end)
  returning id
$$;

create or replace function auth.issue_auth_code(p_flow_state_id uuid, p_code_hash text) returns void
language sql security definer set search_path = ''
as $$
  update auth.flow_state set auth_code_hash = p_code_hash, auth_code_issued_at = now()
   where id = p_flow_state_id and used_at is null
$$;

-- p_challenge is S256 of the verifier the caller sent. The code works once and for five
-- minutes. status: ok, not_found, expired, mismatch or banned.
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
  return pg_catalog.jsonb_build_object('status', 'ok', 'user_id', v_user.id);
end
$$;

-- The user a confirmation or recovery mail may go to: known, not deleted, and for a
-- confirmation not yet confirmed. Null otherwise.
create or replace function auth.mail_recipient(p_email text, p_kind text) returns uuid
language sql security definer set search_path = ''
as $$
  select id from auth.users
   where pg_catalog.lower(email) = pg_catalog.lower(pg_catalog.btrim(p_email))
     and deleted_at is null
     and (p_kind = 'recovery' or (p_kind = 'confirmation' and email_confirmed_at is null))
$$;

-- Stores the mail's code and link token (hashed), and writes the mail itself to the outbox.
-- A flow state of an earlier mail of the same kind stays with the new one.
create or replace function auth.send_one_time_token(p_user_id uuid, p_kind text, p_code_hash text,
                                                    p_link_hash text, p_flow_state_id uuid,
                                                    p_code text, p_link text) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  insert into auth.one_time_tokens (user_id, kind, code_hash, link_hash, flow_state_id)
  values (p_user_id, p_kind, p_code_hash, p_link_hash, p_flow_state_id)
  on conflict (user_id, kind) do update
    set code_hash = excluded.code_hash, link_hash = excluded.link_hash,
        flow_state_id = coalesce(excluded.flow_state_id, auth.one_time_tokens.flow_state_id),
        created_at = now();
  insert into auth.mail_outbox (email, kind, code, link)
  select email, p_kind, p_code, p_link from auth.users where id = p_user_id;
  update auth.users
     set confirmation_sent_at = case when p_kind = 'confirmation' then now() else confirmation_sent_at end,
         recovery_sent_at = case when p_kind = 'recovery' then now() else recovery_sent_at end
   where id = p_user_id;
end
$$;

-- A mail's code (with its address) or its link token, used once, valid for a day; the fifth
-- wrong code voids the mail. Proves the mailbox, so the address counts as confirmed.
-- status: ok, not_found, expired or banned.
create or replace function auth.verify_one_time_token(p_kind text, p_email text, p_code_hash text,
                                                      p_link_hash text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_token auth.one_time_tokens;
  v_user auth.users;
begin
  if p_link_hash is not null then
    select * into v_token from auth.one_time_tokens
     where link_hash = p_link_hash and kind = p_kind for update;
  else
    select t.* into v_token from auth.one_time_tokens t join auth.users u on u.id = t.user_id
     where pg_catalog.lower(u.email) = pg_catalog.lower(pg_catalog.btrim(p_email))
       and t.kind = p_kind
       for update of t;
    if found and v_token.code_hash <> p_code_hash then
      if v_token.failed_attempts + 1 >= 5 then
        delete from auth.one_time_tokens where id = v_token.id;
      else
        update auth.one_time_tokens set failed_attempts = failed_attempts + 1 where id = v_token.id;
      end if;
      return '{"status": "not_found"}';
    end if;
  end if;
  if not found then
    return '{"status": "not_found"}';
  end if;
  if v_token.created_at <= now() - interval '1 day' then
    return '{"status": "expired"}';
  end if;
  select * into v_user from auth.users where id = v_token.user_id;
  if auth.is_blocked(v_user) then
    return '{"status": "banned"}';
  end if;
  delete from auth.one_time_tokens where id = v_token.id;
  update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now()
   where id = v_token.user_id returning * into v_user;
  return pg_catalog.jsonb_build_object('status', 'ok', 'user_id', v_user.id,
                                       'flow_state_id', v_token.flow_state_id);
end
$$;

-- scope: local (this session), others (every other one) or global (all of the user's).
create or replace function auth.end_sessions(p_user_id uuid, p_session_id uuid, p_scope text)
returns void
language sql security definer set search_path = ''
as $$
  delete from auth.sessions
   where user_id = p_user_id
     and case p_scope
           when 'local' then id = p_session_id
           when 'others' then id is distinct from p_session_id
           else true
         end
$$;

create or replace function auth.get_user(p_user_id uuid) returns jsonb
language sql security definer set search_path = ''
as $$
  select auth.user_json(u) from auth.users u where u.id = p_user_id and u.deleted_at is null
$$;

-- p_data's keys replace those of the metadata, a null value removes its key, the rest stay.
create or replace function auth.update_user(p_user_id uuid, p_data jsonb, p_password text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  v_user auth.users;
begin
  update auth.users
     set raw_user_meta_data = case when p_data is null then raw_user_meta_data else (
           select coalesce(pg_catalog.jsonb_object_agg(key, value), '{}'::jsonb)
             from pg_catalog.jsonb_each(raw_user_meta_data || p_data)
            where not (p_data ? key and p_data -> key = 'null'::jsonb)) end,
         encrypted_password = case when p_password is null then encrypted_password
                                   else extensions.crypt(p_password, extensions.gen_salt('bf')) end,
         updated_at = now()
   where id = p_user_id and deleted_at is null
   returning * into v_user;
  if not found then
    return null;
  end if;
  return auth.user_json(v_user);
end
$$;

grant usage on schema auth to anon, authenticated, authenticator;
revoke all on all functions in schema auth from public;
grant execute on all functions in schema auth to authenticator;
grant execute on function auth.uid(), auth.jwt() to anon, authenticated;
-- Functions added to auth later start closed as well.
alter default privileges in schema auth revoke execute on functions from public;
