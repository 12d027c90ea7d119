-- One profile row per signed-in user, keyed by the user's id.
create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  display_name text,
  username text,
  avatar_url text,
  timezone text,
  role text default 'trader',
  created_at timestamptz not null default now(),
  updated_at timestamptz default now(),
  -- When display_name last changed; the trigger below keeps it, clients cannot set it.
  display_name_changed_at timestamptz
);

alter table public.profiles enable row level security;

create policy profiles_select_own on public.profiles
  for select to authenticated using (id = auth.uid());
create policy profiles_insert_own on public.profiles
  for insert to authenticated with check (id = auth.uid());
create policy profiles_update_own on public.profiles
  for update to authenticated using (id = auth.uid()) with check (id = auth.uid());

-- No delete policy: a profile goes with its account (the cascade above).
revoke all on public.profiles from anon;
grant select, insert, update, delete on public.profiles to authenticated;

-- A display name may change once every 24 hours. The first name (set with the row) does
-- not count as a change.
create function public.profiles_display_name_rule() returns trigger
language plpgsql as $$
begin
  if tg_op = 'INSERT' then
    new.display_name_changed_at := null;
    return new;
  end if;
  new.display_name_changed_at := old.display_name_changed_at;
  if new.display_name is distinct from old.display_name then
    if old.display_name_changed_at is not null
       and old.display_name_changed_at > now() - interval '24 hours' then
      raise exception 'Display name can only be changed once every 24 hours'
        using errcode = 'P0001';
    end if;
    new.display_name_changed_at := now();
  end if;
  return new;
end
$$;
revoke all on function public.profiles_display_name_rule() from public;

create trigger profiles_display_name_rule
  before insert or update on public.profiles
  for each row execute function public.profiles_display_name_rule();
