-- Deleted accounts stay recoverable for 30 days: banned, without sessions, and purged for
-- good (with every row that cascades from the user) once their time has come. The objects
-- under "users/<id>/" are removed by the server after the purge.
alter table auth.users add column if not exists scheduled_hard_delete_at timestamptz;
create index if not exists users_scheduled_hard_delete_at_idx
  on auth.users (scheduled_hard_delete_at) where scheduled_hard_delete_at is not null;

-- A six-digit code mailed to the owner of a deleted account; one per user, stored hashed.
create table if not exists auth.account_recovery_codes (
  user_id uuid primary key references auth.users (id) on delete cascade,
  code_hash text not null,
  failed_attempts integer not null default 0,
  created_at timestamptz not null default now()
);

create schema if not exists functions;
grant usage on schema functions to anon, authenticated;

create or replace function auth.recovery_code_hash(p_user_id uuid, p_code text) returns text
language sql immutable set search_path = ''
as $$
  select pg_catalog.encode(extensions.digest(p_user_id::text || ':' || p_code, 'sha256'), 'hex')
$$;

-- The account of an address while it is deleted and still inside its recovery window.
create or replace function auth.recoverable_user(p_email text) returns auth.users
language sql stable set search_path = ''
as $$
  select u.* from auth.users u
   where pg_catalog.lower(u.email) = pg_catalog.lower(pg_catalog.btrim(p_email))
     and u.deleted_at is not null
     and u.scheduled_hard_delete_at > now()
$$;

-- {"confirmEmail"}: the caller's own address in any letter case.
create or replace function functions.delete_account(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
  v_uid constant uuid := auth.uid();
  v_user auth.users;
begin
  if v_uid is null then
    return '{"error": "Not signed in"}';
  end if;
  if p_body is null or pg_catalog.jsonb_typeof(p_body -> 'confirmEmail') is distinct from 'string' then
    return '{"error": "confirmEmail is required"}';
  end if;
  select * into v_user from auth.users where id = v_uid for update;
  if not found then
    return '{"error": "User not found"}';
  end if;
  if pg_catalog.lower(pg_catalog.btrim(p_body ->> 'confirmEmail')) <> pg_catalog.lower(v_user.email) then
    return '{"error": "Email does not match"}';
  end if;
  -- Deleting again keeps the first deadline.
  if v_user.deleted_at is null then
    update auth.users
       set banned_until = 'infinity', deleted_at = now(),
           scheduled_hard_delete_at = now() + interval '30 days', updated_at = now()
     where id = v_uid;
  end if;
  delete from auth.sessions where user_id = v_uid;
  delete from auth.account_recovery_codes where user_id = v_uid;
  return '{"softDeleted": true}';
end
$$;

-- check / send-code / confirm, for signed-out callers. Nothing here tells whether an address
-- has an account, beyond whether a deleted one can still be recovered.
create or replace function functions.account_recovery(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
  v_action text;
  v_email text;
  v_user auth.users;
  v_code text;
  v_row auth.account_recovery_codes;
  v_n bigint;
begin
  if p_body is null or pg_catalog.jsonb_typeof(p_body -> 'action') is distinct from 'string' then
    return '{"error": "action is required"}';
  end if;
  v_action := p_body ->> 'action';
  if v_action not in ('check', 'send-code', 'confirm') then
    return '{"error": "Unknown action"}';
  end if;
  if pg_catalog.jsonb_typeof(p_body -> 'email') is distinct from 'string' then
    return '{"error": "email is required"}';
  end if;
  v_email := p_body ->> 'email';
  select * into v_user from auth.recoverable_user(v_email);

  if v_action = 'check' then
    if v_user.id is null then
      return '{"recoverable": false}';
    end if;
    return pg_catalog.jsonb_build_object('recoverable', true,
                                         'scheduledHardDeleteAt', auth.iso_time(v_user.scheduled_hard_delete_at));
  end if;

  if v_action = 'send-code' then
    if v_user.id is not null then
      -- Six digits without modulo bias: 4,294,000,000 is the largest multiple of 10^6 below 2^32.
      loop
        v_n := ('x' || pg_catalog.encode(extensions.gen_random_bytes(4), 'hex'))::bit(32)::bigint;
        exit when v_n < 4294000000;
      end loop;
      v_code := pg_catalog.lpad((v_n % 1000000)::text, 6, '0');
      insert into auth.account_recovery_codes (user_id, code_hash)
      values (v_user.id, auth.recovery_code_hash(v_user.id, v_code))
      on conflict (user_id) do update
        set code_hash = excluded.code_hash, failed_attempts = 0, created_at = now();
      insert into auth.mail_outbox (email, kind, code) values (v_user.email, 'account_recovery', v_code);
    end if;
    return '{}';
  end if;

  -- confirm
  if pg_catalog.jsonb_typeof(p_body -> 'code') is distinct from 'string' then
    return '{"error": "code is required"}';
  end if;
  if v_user.id is not null then
    select * into v_row from auth.account_recovery_codes where user_id = v_user.id for update;
  end if;
  if v_row.user_id is null or v_row.created_at <= now() - interval '15 minutes' then
    return '{"error": "Invalid or expired code"}';
  end if;
  if v_row.code_hash <> auth.recovery_code_hash(v_user.id, pg_catalog.btrim(p_body ->> 'code')) then
    -- The fifth wrong code voids it.
    if v_row.failed_attempts + 1 >= 5 then
      delete from auth.account_recovery_codes where user_id = v_user.id;
    else
      update auth.account_recovery_codes set failed_attempts = failed_attempts + 1
       where user_id = v_user.id;
    end if;
    return '{"error": "Invalid or expired code"}';
  end if;
  delete from auth.account_recovery_codes where user_id = v_user.id;
  update auth.users
     set banned_until = null, deleted_at = null, scheduled_hard_delete_at = null, updated_at = now()
   where id = v_user.id;
  return '{"recovered": true}';
end
$$;

-- Removes the accounts whose recovery window has ended, with everything that cascades from
-- them; gives how many went.
create or replace function auth.purge_deleted_users() returns bigint
language plpgsql volatile security definer set search_path = ''
as $$
declare
  v_count bigint;
begin
  delete from auth.users
   where deleted_at is not null and scheduled_hard_delete_at <= now();
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

-- Of the given ids, those that belong to no account (their objects may go).
create or replace function auth.missing_users(p_ids uuid[]) returns setof uuid
language sql stable security definer set search_path = ''
as $$
  select i from pg_catalog.unnest(p_ids) as i
   where not exists (select 1 from auth.users u where u.id = i)
$$;

revoke all on function functions.delete_account(jsonb), functions.account_recovery(jsonb) from public;
grant execute on function functions.delete_account(jsonb) to authenticated;
grant execute on function functions.account_recovery(jsonb) to anon, authenticated;
grant execute on function auth.purge_deleted_users(), auth.missing_users(uuid[]) to authenticator;
