-- Mentoring: what a mentor reads of a mentee, the rules of relationships, comments and
-- profiles, the mentor's private notes, and the mentor role. Safe to run again.
--
-- A mentor reads a mentee's row only through an active relationship whose share rows cover
-- it, and writes none of them. The readable sets are worked out once per statement by the
-- functions below; the policies use them as sub-selects.

create schema if not exists mentoring;
grant usage on schema mentoring to authenticated;

create index if not exists mentor_relationships_mentor_status_idx
  on public.mentor_relationships (mentor_id, status);
create index if not exists mentor_relationships_student_status_idx
  on public.mentor_relationships (student_id, status);
create index if not exists template_columns_template_idx on public.template_columns (template_id);
create index if not exists research_entries_study_idx on public.research_entries (study_id);
create index if not exists research_studies_template_idx on public.research_studies (template_id);

do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'shared_trade_sheets_connection_sheet_key') then
    alter table public.shared_trade_sheets
      add constraint shared_trade_sheets_connection_sheet_key unique (connection_id, sheet_id);
  end if;
  if not exists (select 1 from pg_constraint where conname = 'invite_codes_code_key') then
    update public.invite_codes set code = upper(code) where code <> upper(code);
    alter table public.invite_codes add constraint invite_codes_code_key unique (code);
  end if;
end $$;

-- Codes are stored upper-case and matched without regard to case.
create or replace function mentoring.upper_invite_code() returns trigger
  language plpgsql set search_path = ''
as $$
begin
  new.code := upper(new.code);
  return new;
end
$$;
drop trigger if exists invite_codes_upper_code on public.invite_codes;
create trigger invite_codes_upper_code before insert or update on public.invite_codes
  for each row execute function mentoring.upper_invite_code();

-- Whether the writer is a client request rather than one of the server's own functions
-- (those run as the owner).
create or replace function mentoring.client_writes() returns boolean
  language sql stable set search_path = ''
as $$ select current_user in ('authenticated', 'anon') $$;

-- ---------------------------------------------------------------------------------------
-- The readable sets: (owner, id) of the mentee rows the caller reads as mentor.

create or replace function mentoring.readable_sheets()
  returns table (owner_id uuid, id text)
  language sql stable security definer set search_path = ''
as $$
  select s.user_id, s.id
    from public.mentor_relationships r
    join public.shared_trade_sheets x on x.connection_id = r.id and x.is_shared
    join public.sheets s on s.id = x.sheet_id and s.user_id = r.student_id
   where r.mentor_id = auth.uid() and r.status = 'active'
$$;

create or replace function mentoring.readable_trades()
  returns table (owner_id uuid, id text)
  language sql stable security definer set search_path = ''
as $$
  select t.user_id, t.id
    from mentoring.readable_sheets() s
    join public.trades t on t.sheet_id = s.id and t.user_id = s.owner_id
$$;

create or replace function mentoring.readable_setups()
  returns table (owner_id uuid, id text)
  language sql stable security definer set search_path = ''
as $$
  select s.user_id, s.id
    from public.mentor_relationships r
    join public.shared_setups x on x.connection_id = r.id
    join public.setups s on s.id = x.setup_id and s.user_id = r.student_id
   where r.mentor_id = auth.uid() and r.status = 'active'
$$;

create or replace function mentoring.readable_studies()
  returns table (owner_id uuid, id text, group_id text, template_id text)
  language sql stable security definer set search_path = ''
as $$
  select s.user_id, s.id, s.group_id, s.template_id
    from public.mentor_relationships r
    join public.shared_studies x on x.connection_id = r.id
    join public.research_studies s on s.id = x.study_id and s.user_id = r.student_id
   where r.mentor_id = auth.uid() and r.status = 'active'
$$;

create or replace function mentoring.readable_templates()
  returns table (owner_id uuid, id text)
  language sql stable security definer set search_path = ''
as $$
  select s.user_id, s.template_id
    from mentoring.readable_sheets() r join public.sheets s on s.id = r.id
  union
  select owner_id, template_id from mentoring.readable_studies()
$$;

-- The other parties of the caller's relationships, of any status.
create or replace function mentoring.party_ids() returns setof uuid
  language sql stable security definer set search_path = ''
as $$
  select case when r.mentor_id = auth.uid() then r.student_id else r.mentor_id end
    from public.mentor_relationships r
   where auth.uid() in (r.mentor_id, r.student_id)
$$;

revoke all on all functions in schema mentoring from public;
grant execute on all functions in schema mentoring to authenticated;

do $$
declare
  item record;
begin
  for item in
    select * from (values
      ('sheets', '(user_id, id) in (select s.owner_id, s.id from mentoring.readable_sheets() s)'),
      ('trades', '(user_id, sheet_id) in (select s.owner_id, s.id from mentoring.readable_sheets() s)'),
      ('trade_fills', '(user_id, trade_id) in (select t.owner_id, t.id from mentoring.readable_trades() t)'),
      ('trade_stats_data', '(user_id, trade_id) in (select t.owner_id, t.id from mentoring.readable_trades() t)'),
      ('trade_images', '(user_id, trade_id) in (select t.owner_id, t.id from mentoring.readable_trades() t)'),
      ('table_templates', '(user_id, id) in (select t.owner_id, t.id from mentoring.readable_templates() t)'),
      ('template_columns',
       '(user_id, template_id) in (select t.owner_id, t.id from mentoring.readable_templates() t)'),
      ('setups', '(user_id, id) in (select s.owner_id, s.id from mentoring.readable_setups() s)'),
      ('setup_images', '(user_id, setup_id) in (select s.owner_id, s.id from mentoring.readable_setups() s)'),
      ('research_studies', '(user_id, id) in (select s.owner_id, s.id from mentoring.readable_studies() s)'),
      ('research_groups', '(user_id, id) in (select s.owner_id, s.group_id from mentoring.readable_studies() s)'),
      ('research_entries',
       '(user_id, study_id) in (select s.owner_id, s.id from mentoring.readable_studies() s)'))
      as v(table_name, rule)
  loop
    execute format('drop policy if exists mentor_select on public.%I', item.table_name);
    execute format('create policy mentor_select on public.%I for select to authenticated using (%s)',
                   item.table_name, item.rule);
  end loop;
end $$;

-- ---------------------------------------------------------------------------------------
-- Relationships. Only the server's functions create them and change who, how and when;
-- a client's write (an old row pushed from an outbox) keeps those as stored.

drop trigger if exists keep_mentor_notes on public.mentor_relationships;
drop function if exists public.keep_mentor_notes();
drop policy if exists party_delete on public.mentor_relationships;
revoke delete on public.mentor_relationships from authenticated;

create or replace function mentoring.relationship_exists(p_id text) returns boolean
  language sql stable security definer set search_path = ''
as $$ select exists (select 1 from public.mentor_relationships r where r.id = p_id) $$;
revoke all on function mentoring.relationship_exists(text) from public;
grant execute on function mentoring.relationship_exists(text) to authenticated;

create or replace function mentoring.relationship_client_rules() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if tg_op = 'INSERT' then
    if not mentoring.client_writes() then
      new.mentor_notes := null;
      return new;
    end if;
    -- A client never creates a relationship: a party's row still held after the relationship
    -- went is dropped, anyone else's refused. An existing row goes on to the update below (its
    -- notes with it), where the policies judge it.
    if mentoring.relationship_exists(new.id) then
      return new;
    end if;
    if auth.uid() in (new.mentor_id, new.student_id) then
      return null;
    end if;
    raise exception 'new row violates row-level security policy for table "mentor_relationships"'
      using errcode = '42501';
  end if;
  if not mentoring.client_writes() then
    return new;
  end if;
  new.mentor_id := old.mentor_id;
  new.student_id := old.student_id;
  new.status := old.status;
  new.invite_code := old.invite_code;
  new.created_at := old.created_at;
  new.disconnected_at := old.disconnected_at;
  if auth.uid() is distinct from old.student_id then
    -- What is shared, and how, is the mentee's choice.
    new.share_trades := old.share_trades;
    new.share_setup := old.share_setup;
    new.share_research := old.share_research;
    new.hide_dollars := old.hide_dollars;
    new.real_time_sync := old.real_time_sync;
    new.data_retention_mode := old.data_retention_mode;
  end if;
  return new;
end
$$;
drop trigger if exists relationship_client_rules on public.mentor_relationships;
create trigger relationship_client_rules before insert or update on public.mentor_relationships
  for each row execute function mentoring.relationship_client_rules();

-- The mentor's private notes. The relationship row's column only carries them on the wire and
-- always stores null.
create table if not exists mentoring.relationship_notes (
  relationship_id text primary key references public.mentor_relationships (id) on delete cascade,
  notes text not null,
  updated_at timestamptz not null default now()
);
alter table mentoring.relationship_notes enable row level security;
drop policy if exists mentor_reads on mentoring.relationship_notes;
create policy mentor_reads on mentoring.relationship_notes for select to authenticated
  using (exists (select 1 from public.mentor_relationships r
                  where r.id = relationship_id and r.mentor_id = (select auth.uid())));
grant select on mentoring.relationship_notes to authenticated;

insert into mentoring.relationship_notes (relationship_id, notes)
  select id, mentor_notes from public.mentor_relationships where mentor_notes is not null
  on conflict do nothing;
update public.mentor_relationships set mentor_notes = null where mentor_notes is not null;

create or replace function mentoring.save_notes(p_relationship_id text, p_notes text) returns void
  language plpgsql security definer set search_path = ''
as $$
begin
  if not exists (select 1 from public.mentor_relationships r
                  where r.id = p_relationship_id and r.mentor_id = auth.uid()) then
    return;
  end if;
  if p_notes is null then
    delete from mentoring.relationship_notes where relationship_id = p_relationship_id;
  else
    insert into mentoring.relationship_notes (relationship_id, notes) values (p_relationship_id, p_notes)
      on conflict (relationship_id) do update set notes = excluded.notes, updated_at = now();
  end if;
end
$$;
revoke all on function mentoring.save_notes(text, text) from public;
grant execute on function mentoring.save_notes(text, text) to authenticated;

-- Fires only for writes that name the column: then the mentor's value (null clears) goes to
-- the notes, anyone else's is dropped.
create or replace function mentoring.relationship_notes_write() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if mentoring.client_writes() and auth.uid() = old.mentor_id then
    perform mentoring.save_notes(old.id, new.mentor_notes);
  end if;
  new.mentor_notes := null;
  return new;
end
$$;
drop trigger if exists relationship_notes_write on public.mentor_relationships;
create trigger relationship_notes_write before update of mentor_notes on public.mentor_relationships
  for each row execute function mentoring.relationship_notes_write();

-- sync_pull gives the mentor the notes in the row's column.
do $$
declare
  body text := pg_get_functiondef('public.sync_pull(timestamptz)'::regprocedure);
  stored constant text := 'case when r.mentor_id = uid then r.mentor_notes end';
begin
  if position(stored in body) > 0 then
    execute replace(body, stored,
      'case when r.mentor_id = uid then (select n.notes from mentoring.relationship_notes n
                                          where n.relationship_id = r.id) end');
  elsif position('mentoring.relationship_notes' in body) = 0 then
    raise exception 'sync_pull does not read the notes where expected';
  end if;
end $$;

-- ---------------------------------------------------------------------------------------
-- Comments: written by their author on a trade the author owns or reads as mentor; edited
-- only by the author. The app deletes by a mark; only the author's own clean-up of their
-- cloud data removes a row.

drop policy if exists trade_reader_select on public.trade_comments;
drop policy if exists owner_select on public.trade_comments;
drop policy if exists owner_insert on public.trade_comments;
drop policy if exists owner_update on public.trade_comments;
drop policy if exists owner_delete on public.trade_comments;
drop policy if exists comment_select on public.trade_comments;
drop policy if exists comment_insert on public.trade_comments;
drop policy if exists comment_update on public.trade_comments;
drop policy if exists comment_delete on public.trade_comments;

create policy comment_select on public.trade_comments for select to authenticated
  using (author_id = (select auth.uid())
         or trade_id in (select t.id from public.trades t where t.user_id = (select auth.uid()))
         or trade_id in (select t.id from mentoring.readable_trades() t));
create policy comment_insert on public.trade_comments for insert to authenticated
  with check (author_id = (select auth.uid())
              and (trade_id in (select t.id from public.trades t where t.user_id = (select auth.uid()))
                   or trade_id in (select t.id from mentoring.readable_trades() t)));
create policy comment_update on public.trade_comments for update to authenticated
  using (author_id = (select auth.uid())) with check (author_id = (select auth.uid()));
create policy comment_delete on public.trade_comments for delete to authenticated
  using (author_id = (select auth.uid()));

create or replace function mentoring.comment_keeps() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  new.trade_id := old.trade_id;
  new.author_id := old.author_id;
  new.created_at := old.created_at;
  return new;
end
$$;
drop trigger if exists comment_keeps on public.trade_comments;
create trigger comment_keeps before update on public.trade_comments
  for each row execute function mentoring.comment_keeps();

create table if not exists public.comment_notifications (
  id uuid primary key default gen_random_uuid(),
  recipient_id uuid not null references auth.users (id) on delete cascade,
  comment_id text not null,
  trade_id text not null,
  author_id uuid not null,
  content text not null,
  created_at timestamptz not null,
  updated_at timestamptz not null
);
create index if not exists comment_notifications_recipient_idx on public.comment_notifications (recipient_id);
alter table public.comment_notifications enable row level security;
drop policy if exists recipient_select on public.comment_notifications;
drop policy if exists recipient_delete on public.comment_notifications;
create policy recipient_select on public.comment_notifications for select to authenticated
  using (recipient_id = (select auth.uid()));
create policy recipient_delete on public.comment_notifications for delete to authenticated
  using (recipient_id = (select auth.uid()));
revoke all on public.comment_notifications from anon, authenticated;
grant select, delete on public.comment_notifications to authenticated;

-- One notification per other party: the owner's comment goes to each mentor who reads the
-- trade, a mentor's to the owner.
create or replace function mentoring.notify_comment() returns trigger
  language plpgsql security definer set search_path = ''
as $$
declare
  owner uuid;
begin
  select t.user_id into owner from public.trades t where t.id = new.trade_id;
  if owner is null then
    return null;
  end if;
  insert into public.comment_notifications
         (recipient_id, comment_id, trade_id, author_id, content, created_at, updated_at)
  select distinct recipient, new.id, new.trade_id, new.author_id, new.content, new.created_at, new.updated_at
    from (select r.mentor_id as recipient
            from public.trades t
            join public.shared_trade_sheets x on x.sheet_id = t.sheet_id and x.is_shared
            join public.mentor_relationships r on r.id = x.connection_id and r.status = 'active'
                                              and r.student_id = t.user_id
            join public.sheets s on s.id = t.sheet_id and s.user_id = t.user_id
           where t.id = new.trade_id and new.author_id = owner
          union all
          select owner where new.author_id <> owner) parties
   where recipient <> new.author_id;
  return null;
end
$$;
drop trigger if exists notify_comment on public.trade_comments;
create trigger notify_comment after insert on public.trade_comments
  for each row execute function mentoring.notify_comment();

do $$
begin
  if not exists (select 1 from pg_publication_tables
                  where pubname = 'supabase_realtime' and schemaname = 'public'
                    and tablename = 'comment_notifications') then
    alter publication supabase_realtime add table public.comment_notifications;
  end if;
  if to_regclass('realtime.party_columns') is not null then
    insert into realtime.party_columns (table_name, column_name)
      values ('comment_notifications', 'recipient_id') on conflict do nothing;
  end if;
end $$;

-- ---------------------------------------------------------------------------------------
-- Profiles: a mentor's card, read by the parties of the caller's relationships; the role,
-- set only by the operator.

alter table public.profiles add column if not exists mentor_bio text;
alter table public.profiles add column if not exists mentor_specialties text[];
alter table public.profiles add column if not exists mentor_avatar_url text;

drop policy if exists profiles_select_party on public.profiles;
create policy profiles_select_party on public.profiles for select to authenticated
  using (id in (select mentoring.party_ids()));

create or replace function mentoring.profile_role_rule() returns trigger
  language plpgsql security invoker set search_path = ''
as $$
begin
  if mentoring.client_writes() then
    new.role := case when tg_op = 'INSERT' then 'trader' else old.role end;
  end if;
  return new;
end
$$;
drop trigger if exists profile_role_rule on public.profiles;
create trigger profile_role_rule before insert or update on public.profiles
  for each row execute function mentoring.profile_role_rule();

-- ---------------------------------------------------------------------------------------
-- mentor-invite, mentor-stats and mentor_pull. Errors raised with SQLSTATE PTnnn answer
-- {"error": message} with HTTP status nnn.

create or replace function mentoring.new_ulid() returns text
  language plpgsql volatile set search_path = ''
as $$
declare
  alphabet constant text := '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
  ms constant bigint := floor(extract(epoch from clock_timestamp()) * 1000);
  noise constant bytea := extensions.gen_random_bytes(10);
  id text := '';
  digit int;
begin
  for i in reverse 9..0 loop
    id := id || substr(alphabet, ((ms >> (i * 5)) & 31)::int + 1, 1);
  end loop;
  for i in 0..15 loop
    digit := 0;
    for b in 0..4 loop
      digit := digit | (get_bit(noise, i * 5 + b) << b);
    end loop;
    id := id || substr(alphabet, digit + 1, 1);
  end loop;
  return id;
end
$$;

-- Eight characters without 0, O, 1 and I; 256 is a multiple of 32, so each is uniform.
create or replace function mentoring.new_invite_code() returns text
  language sql volatile set search_path = ''
as $$
  select string_agg(substr('23456789ABCDEFGHJKLMNPQRSTUVWXYZ', get_byte(b, i) % 32 + 1, 1), '' order by i)
    from (select extensions.gen_random_bytes(8) as b) r, generate_series(0, 7) i
$$;

create or replace function mentoring.fail(p_status int, p_message text) returns void
  language plpgsql set search_path = ''
as $$
begin
  raise exception '%', p_message using errcode = 'PT' || p_status::text;
end
$$;

-- A text member of the body, or a 400 naming it.
create or replace function mentoring.text_arg(p_body jsonb, p_key text) returns text
  language plpgsql immutable set search_path = ''
as $$
begin
  if jsonb_typeof(p_body -> p_key) is distinct from 'string' then
    perform mentoring.fail(400, p_key || ' must be a text');
  end if;
  return p_body ->> p_key;
end
$$;

-- The relationship an action names, checked: it exists, the caller is the party the action
-- is for (mentor, student, or either when null) and it has one of the expected statuses.
create or replace function mentoring.acted_on(p_body jsonb, p_party text, p_statuses text[])
  returns public.mentor_relationships
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  rel public.mentor_relationships;
begin
  select * into rel from public.mentor_relationships
   where id = mentoring.text_arg(p_body, 'relationshipId') for update;
  if not found then
    perform mentoring.fail(404, 'Relationship not found');
  end if;
  if not (case p_party when 'mentor' then rel.mentor_id = auth.uid()
                       when 'student' then rel.student_id = auth.uid()
                       else auth.uid() in (rel.mentor_id, rel.student_id) end) then
    if auth.uid() in (rel.mentor_id, rel.student_id) then
      perform mentoring.fail(403, 'Only the ' || case p_party when 'mentor' then 'mentor' else 'mentee' end
                                  || ' can do this');
    end if;
    perform mentoring.fail(404, 'Relationship not found');
  end if;
  if not rel.status = any (p_statuses) then
    if rel.status = 'disconnected' then
      perform mentoring.fail(409, 'Relationship already disconnected');
    end if;
    perform mentoring.fail(409, 'Relationship is ' || rel.status);
  end if;
  return rel;
end
$$;

-- Disconnects the pair's active relationships other than p_keep.
create or replace function mentoring.disconnect_pair(p_mentor uuid, p_student uuid, p_keep text)
  returns void language sql volatile security definer set search_path = ''
as $$
  update public.mentor_relationships
     set status = 'disconnected', disconnected_at = now(), updated_at = now()
   where mentor_id = p_mentor and student_id = p_student and status = 'active'
     and id is distinct from p_keep
$$;

create or replace function functions.mentor_invite(p_body jsonb) returns jsonb
  language plpgsql volatile security definer set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  action text;
  v_code text;
  invite public.invite_codes;
  rel public.mentor_relationships;
  new_id text;
  answer jsonb;
begin
  if uid is null then
    perform mentoring.fail(401, 'Not signed in');
  end if;
  if p_body is null or jsonb_typeof(p_body) <> 'object' then
    perform mentoring.fail(400, 'The body must be a JSON object');
  end if;
  action := mentoring.text_arg(p_body, 'action');

  case action
  when 'get-mentor-info' then
    v_code := upper(mentoring.text_arg(p_body, 'code'));
    select jsonb_build_object('mentorId', c.mentor_id, 'displayName', p.display_name,
                              'bio', p.mentor_bio, 'specialties', to_jsonb(p.mentor_specialties),
                              'avatarUrl', p.mentor_avatar_url)
      into answer
      from public.invite_codes c left join public.profiles p on p.id = c.mentor_id
     where c.code = v_code and c.is_active and (c.expires_at is null or c.expires_at > now())
       and (c.max_uses is null or c.uses_count < c.max_uses);
    if answer is null then
      perform mentoring.fail(400, 'Invalid invite code');
    end if;
    return answer;

  when 'accept-invite' then
    v_code := upper(mentoring.text_arg(p_body, 'code'));
    if p_body ? 'hideDollars' and jsonb_typeof(p_body -> 'hideDollars') not in ('boolean', 'null') then
      perform mentoring.fail(400, 'hideDollars must be a boolean');
    end if;
    if exists (select 1 from public.invite_codes where code = v_code and mentor_id = uid) then
      perform mentoring.fail(400, 'You cannot accept your own invite code');
    end if;
    -- Counting and checking in one statement: two accepts at once cannot both pass max_uses.
    update public.invite_codes c set uses_count = c.uses_count + 1
     where c.code = v_code and c.is_active and (c.expires_at is null or c.expires_at > now())
       and (c.max_uses is null or c.uses_count < c.max_uses)
    returning * into invite;
    if not found then
      perform mentoring.fail(400, 'Invalid invite code');
    end if;
    new_id := mentoring.new_ulid();
    perform mentoring.disconnect_pair(invite.mentor_id, uid, null);
    insert into public.mentor_relationships
           (id, mentor_id, student_id, invite_code, status, hide_dollars, created_at, updated_at)
    values (new_id, invite.mentor_id, uid, invite.code, 'active',
            coalesce((p_body ->> 'hideDollars')::boolean, false), now(), now());
    return jsonb_build_object('relationshipId', new_id, 'mentorId', invite.mentor_id, 'menteeId', uid,
                              'status', 'active');

  when 'create-code' then
    if p_body ? 'label' and jsonb_typeof(p_body -> 'label') not in ('string', 'null') then
      perform mentoring.fail(400, 'label must be a text');
    end if;
    if p_body ? 'maxUses' and jsonb_typeof(p_body -> 'maxUses') <> 'null'
       and (jsonb_typeof(p_body -> 'maxUses') <> 'number' or (p_body ->> 'maxUses') !~ '^[0-9]{1,9}$'
            or (p_body ->> 'maxUses')::int < 1) then
      perform mentoring.fail(400, 'maxUses must be a positive integer');
    end if;
    new_id := mentoring.new_ulid();
    for attempt in 1..5 loop
      begin
        insert into public.invite_codes (id, mentor_id, code, label, max_uses, created_at)
        values (new_id, uid, mentoring.new_invite_code(), p_body ->> 'label', (p_body ->> 'maxUses')::int, now())
        returning * into invite;
        exit;
      exception when unique_violation then
        if attempt = 5 then
          raise;
        end if;
      end;
    end loop;
    return jsonb_build_object('id', invite.id, 'code', invite.code, 'label', invite.label,
                              'maxUses', invite.max_uses);

  when 'disconnect' then
    rel := mentoring.acted_on(p_body, null, array['active', 'pending', 'pending_mentor_reconnect']);
    update public.mentor_relationships
       set status = 'disconnected', disconnected_at = now(), updated_at = now() where id = rel.id;

  when 'delete-relationship' then
    rel := mentoring.acted_on(p_body, 'mentor', array['disconnected']);
    delete from public.shared_trade_sheets where connection_id = rel.id;
    delete from public.shared_setups where connection_id = rel.id;
    delete from public.shared_studies where connection_id = rel.id;
    delete from public.mentor_relationships where id = rel.id;

  when 'reconnect' then
    rel := mentoring.acted_on(p_body, 'mentor', array['disconnected']);
    new_id := mentoring.new_ulid();
    insert into public.mentor_relationships
           (id, mentor_id, student_id, invite_code, status, hide_dollars, created_at, updated_at)
    values (new_id, rel.mentor_id, rel.student_id, rel.invite_code, 'pending_mentor_reconnect',
            rel.hide_dollars, now(), now());
    return jsonb_build_object('relationshipId', new_id, 'mentorId', rel.mentor_id,
                              'menteeId', rel.student_id, 'inviteCode', rel.invite_code);

  when 'accept-reconnect-request' then
    rel := mentoring.acted_on(p_body, 'mentor', array['pending']);
    update public.mentor_relationships set status = 'active', disconnected_at = null, updated_at = now()
     where id = rel.id;

  when 'reject-reconnect-request' then
    rel := mentoring.acted_on(p_body, 'mentor', array['pending']);
    delete from public.mentor_relationships where id = rel.id;

  when 'accept-mentor-reconnect' then
    rel := mentoring.acted_on(p_body, 'student', array['pending_mentor_reconnect']);
    perform mentoring.disconnect_pair(rel.mentor_id, rel.student_id, rel.id);
    update public.mentor_relationships set status = 'active', updated_at = now() where id = rel.id;
    return jsonb_build_object('relationshipId', rel.id, 'mentorId', rel.mentor_id, 'menteeId', rel.student_id);

  when 'reject-mentor-reconnect' then
    rel := mentoring.acted_on(p_body, 'student', array['pending_mentor_reconnect']);
    delete from public.mentor_relationships where id = rel.id;

  else
    perform mentoring.fail(400, 'Unknown action');
  end case;
  return jsonb_build_object('success', true);
end
$$;
revoke all on function functions.mentor_invite(jsonb) from public;
grant execute on function functions.mentor_invite(jsonb) to authenticated;

-- The leaderboard: mentors (role "mentor") with an active mentee, over their mentees' live
-- statistics rows on shared sheets, by net R.
create or replace function functions.mentor_stats(p_body jsonb) returns jsonb
  language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null then
    perform mentoring.fail(401, 'Not signed in');
  end if;
  if p_body is null or jsonb_typeof(p_body) <> 'object' or p_body ->> 'action' is distinct from 'leaderboard' then
    perform mentoring.fail(400, 'Unknown action');
  end if;
  return jsonb_build_object('leaderboard', coalesce((
    with rels as (
      select r.id, r.mentor_id, r.student_id
        from public.mentor_relationships r
        join public.profiles p on p.id = r.mentor_id and p.role = 'mentor'
       where r.status = 'active'),
    stats as (
      select rels.mentor_id, rels.student_id, coalesce(s.r_value, 0) as r,
             coalesce(s.r_value_net, s.r_value, 0) as r_net
        from rels
        join public.shared_trade_sheets x on x.connection_id = rels.id and x.is_shared
        join public.sheets sh on sh.id = x.sheet_id and sh.user_id = rels.student_id and sh.deleted_at is null
        join public.trades t on t.sheet_id = sh.id and t.user_id = rels.student_id and t.deleted_at is null
        join public.trade_stats_data s on s.trade_id = t.id and s.user_id = t.user_id),
    per_mentee as (
      select mentor_id, student_id, count(*) as n, sum(r) as total_r, sum(r_net) as total_r_net,
             avg(case when r_net > 0 then 100.0 else 0.0 end) as win_rate
        from stats group by mentor_id, student_id),
    per_mentor as (
      select m.mentor_id, count(distinct m.student_id) as mentees,
             coalesce(sum(pm.n), 0) as trades, coalesce(sum(pm.total_r), 0) as total_r,
             coalesce(sum(pm.total_r_net), 0) as total_r_net, coalesce(avg(pm.win_rate), 0) as win_rate
        from (select distinct mentor_id, student_id from rels) m
        left join per_mentee pm on pm.mentor_id = m.mentor_id and pm.student_id = m.student_id
       group by m.mentor_id
       order by total_r_net desc, m.mentor_id
       limit 20)
    select jsonb_agg(jsonb_build_object('displayName', coalesce(p.display_name, ''), 'handle', p.username,
                                        'menteeCount', pm.mentees, 'totalTrades', pm.trades,
                                        'totalR', pm.total_r::float8, 'totalRNet', pm.total_r_net::float8,
                                        'avgWinRate', pm.win_rate::float8)
                     order by pm.total_r_net desc, pm.mentor_id)
      from per_mentor pm join public.profiles p on p.id = pm.mentor_id), '[]'::jsonb));
end
$$;
revoke all on function functions.mentor_stats(jsonb) from public;
grant execute on function functions.mentor_stats(jsonb) to authenticated;

-- A mentee's snapshot for the mentor of an active connection: what its share rows cover,
-- without soft-deleted rows or the rows of deleted trades. Read under the caller's rights.
create or replace function public.mentor_pull(p_connection_id text, p_last_pulled_at timestamptz)
  returns json
  language plpgsql stable security invoker set search_path = ''
as $$
declare
  uid constant uuid := auth.uid();
  student uuid;
  since constant timestamptz := coalesce(p_last_pulled_at, '-infinity');
begin
  select r.student_id into student from public.mentor_relationships r
   where r.id = p_connection_id and r.mentor_id = uid and r.status = 'active';
  if student is null then
    raise exception 'Not the mentor of this connection' using errcode = '42501';
  end if;
  return (
    with sheet_shares as (
      select x.* from public.shared_trade_sheets x where x.connection_id = p_connection_id and x.is_shared),
    sheets as (
      select s.* from public.sheets s
       where s.user_id = student and s.deleted_at is null and s.id in (select sheet_id from sheet_shares)),
    trades as (
      select t.* from public.trades t
       where t.user_id = student and t.deleted_at is null and t.sheet_id in (select id from sheets)),
    setup_shares as (select x.* from public.shared_setups x where x.connection_id = p_connection_id),
    setups as (
      select s.* from public.setups s
       where s.user_id = student and s.deleted_at is null and s.id in (select setup_id from setup_shares)),
    study_shares as (select x.* from public.shared_studies x where x.connection_id = p_connection_id),
    studies as (
      select s.* from public.research_studies s
       where s.user_id = student and s.deleted_at is null and s.id in (select study_id from study_shares)),
    templates as (select template_id as id from sheets union select template_id from studies)
    select json_build_object(
      'sheets', (select coalesce(json_agg(x), '[]') from sheets x where x.server_changed_at > since),
      'trades', (select coalesce(json_agg(x), '[]') from trades x where x.server_changed_at > since),
      'trade_fills', (select coalesce(json_agg(x), '[]') from public.trade_fills x
                       where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                         and x.trade_id in (select id from trades)),
      'trade_stats_data', (select coalesce(json_agg(x), '[]') from public.trade_stats_data x
                            where x.user_id = student and x.server_changed_at > since
                              and x.trade_id in (select id from trades)),
      'template_columns', (select coalesce(json_agg(x), '[]') from public.template_columns x
                            where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                              and x.template_id in (select id from templates)),
      'trade_images', (select coalesce(json_agg(x), '[]') from public.trade_images x
                        where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                          and x.trade_id in (select id from trades)),
      'setups', (select coalesce(json_agg(x), '[]') from setups x where x.server_changed_at > since),
      'setup_images', (select coalesce(json_agg(x), '[]') from public.setup_images x
                        where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                          and x.setup_id in (select id from setups)),
      'research_studies', (select coalesce(json_agg(x), '[]') from studies x where x.server_changed_at > since),
      'research_entries', (select coalesce(json_agg(x), '[]') from public.research_entries x
                            where x.user_id = student and x.deleted_at is null and x.server_changed_at > since
                              and x.study_id in (select id from studies)),
      'trade_comments', (select coalesce(json_agg(x), '[]') from public.trade_comments x
                          where x.deleted_at is null and x.server_changed_at > since
                            and x.trade_id in (select id from trades)),
      'profile', coalesce((select json_build_object('display_name', p.display_name)
                             from public.profiles p where p.id = student), '{}'),
      'shared_trade_sheets', (select coalesce(json_agg(x), '[]') from sheet_shares x),
      'shared_setups', (select coalesce(json_agg(x), '[]') from setup_shares x),
      'shared_studies', (select coalesce(json_agg(x), '[]') from study_shares x)));
end
$$;
revoke all on function public.mentor_pull(text, timestamptz) from public;
grant execute on function public.mentor_pull(text, timestamptz) to authenticated;

-- The helpers that write on the caller's behalf run only inside the functions above.
revoke all on function mentoring.acted_on(jsonb, text, text[]) from public, authenticated;
revoke all on function mentoring.disconnect_pair(uuid, uuid, text) from public, authenticated;
