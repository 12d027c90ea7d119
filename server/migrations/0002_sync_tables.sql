-- The synced tables: one per table of the app that lives in the cloud, with the columns of the
-- rows the app sends and reads back. Row ids are the app's text ids; the people a row belongs
-- to are auth users and go with them.
--
-- No foreign key joins two synced tables: a child may arrive before its parent (separate
-- batches, retries, other devices), and the app drops a row the server refuses for good.
--
-- server_changed_at is the server's own mark of the last change (set by a trigger, see
-- 0004); pulls go by it, never by the app's updated_at. The later migrations find the synced
-- tables by that column.

create table public.table_templates (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  description text,
  is_system boolean not null default false,
  is_default boolean not null default false,
  is_auto_generated boolean not null default false,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

-- A column travels without an owner of its own; the server keeps the writer as its owner, so
-- that a column may arrive before its template and still belong to someone.
create table public.template_columns (
  id text primary key,
  template_id text not null,
  display_name text not null,
  semantic_type text,
  data_type text not null,
  sort_order integer not null,
  is_visible boolean not null default true,
  is_required boolean not null default false,
  dropdown_options jsonb,
  dropdown_option_colors jsonb,
  dropdown_option_categories jsonb,
  default_value text,
  width integer not null default 120,
  formula jsonb,
  is_broker_locked boolean not null default false,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.sheets (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  template_id text not null,
  name text not null,
  is_default boolean not null default false,
  broker_connection_id text,
  broker_type text,
  import_settings text,
  instrument_type text,
  default_currency text,
  use_planned_risk boolean not null default false,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.broker_connections (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  broker_type text not null,
  display_name text not null,
  status text not null default 'disconnected',
  credential_ref text not null,
  last_sync_at timestamptz,
  last_sync_result text,
  account_ids text,
  import_settings text,
  webhook_signing_key text,
  sub_broker_id text,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  is_deleted boolean not null default false,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.trades (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  template_id text,
  sheet_id text,
  data jsonb not null default '{}',
  sort_order integer,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  context text not null default 'live',
  source text not null default 'manual',
  source_label text,
  is_edited boolean not null default false,
  user_edited_at timestamptz,
  original_data text,
  fingerprint text,
  linked_trade_ids text,
  last_synced_at timestamptz,
  external_id text,
  broker_connection_id text,
  imported_at timestamptz,
  raw_data text,
  verified_hash text,
  verified_at timestamptz,
  verification_version integer,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.trade_fills (
  id text primary key,
  trade_id text not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  sheet_id text,
  external_id text,
  fill_time timestamptz not null,
  side text not null,
  price double precision not null,
  quantity double precision not null,
  commission double precision not null default 0,
  raw_data text,
  source text not null default 'api_sync',
  verified_hash text,
  verified_at timestamptz,
  verification_version integer,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  last_synced_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

-- entry_date and entry_time travel as a calendar date and a time of day, not as instants.
create table public.trade_stats_data (
  trade_id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  sheet_id text,
  entry_date date,
  entry_time time,
  entry_at timestamptz,
  ticker text,
  session text,
  direction text,
  scenario_result text,
  trade_result text,
  r_value double precision,
  r_value_net double precision,
  one_to_one boolean,
  entry_quality integer,
  max_r double precision,
  style text,
  stop_type text,
  risk_dollars double precision,
  planned_risk_dollars double precision,
  use_planned_risk boolean not null default false,
  quantity integer,
  fee double precision,
  pnl_gross double precision,
  pnl_net double precision,
  r_dollars double precision,
  setup text,
  followed_plan boolean,
  emotion_before text,
  mistake_tags text,
  conditions text,
  planned_rr double precision,
  higher_tf_bias text,
  exit_time timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.trade_images (
  id text primary key,
  trade_id text not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  storage_path text not null,
  local_path text,
  file_name text not null,
  file_size bigint,
  created_at timestamptz not null,
  uploaded_at timestamptz,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.prop_settings (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  template_id text not null,
  profit_target double precision not null default 9000.0,
  max_drawdown double precision not null default 4400.0,
  daily_loss_limit double precision not null default 2800.0,
  safety_margin double precision not null default 0.3,
  risk_per_trade double precision not null default 300.0,
  instruments jsonb,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.csv_import_templates (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  mappings_json text not null,
  delimiter text not null default ',',
  fallback_currency text,
  timezone text,
  date_format text,
  header_row_index integer not null default 0,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.user_custom_columns (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  display_name text not null,
  data_type text not null,
  semantic_type text,
  dropdown_options text,
  dropdown_option_colors text,
  default_value text,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.setups (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  identifier text not null,
  name text not null,
  description text,
  market_context text,
  entry_rules text,
  exit_rules text,
  color text,
  sort_order integer not null default 0,
  custom_sections_json text,
  section_title_overrides_json text,
  custom_blocks_json text,
  category_title_overrides_json text,
  conditions_json text,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.setup_images (
  id text primary key,
  setup_id text not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  storage_path text not null,
  local_path text,
  file_name text not null,
  file_size bigint,
  category text not null default 'general',
  caption text,
  sort_order integer not null default 0,
  created_at timestamptz not null,
  uploaded_at timestamptz,
  updated_at timestamptz,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.trade_comments (
  id text primary key,
  trade_id text not null,
  author_id uuid not null references auth.users (id) on delete cascade,
  content text not null,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.trade_privacy (
  trade_id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  is_private boolean not null default true,
  created_at timestamptz not null,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.mentor_relationships (
  id text primary key,
  mentor_id uuid not null references auth.users (id) on delete cascade,
  student_id uuid not null references auth.users (id) on delete cascade,
  invite_code text not null,
  status text not null default 'active',
  hide_dollars boolean not null default false,
  share_trades boolean not null default false,
  share_setup boolean not null default false,
  share_research boolean not null default false,
  real_time_sync boolean not null default true,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  disconnected_at timestamptz,
  mentor_notes text,
  data_retention_mode text not null default 'persistent',
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.invite_codes (
  id text primary key,
  mentor_id uuid not null references auth.users (id) on delete cascade,
  code text not null,
  label text,
  uses_count integer not null default 0,
  max_uses integer,
  expires_at timestamptz,
  is_active boolean not null default true,
  created_at timestamptz not null,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.shared_trade_sheets (
  id text primary key,
  connection_id text not null,
  sheet_id text not null,
  is_shared boolean not null default true,
  created_at timestamptz not null,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.shared_setups (
  id text primary key,
  connection_id text not null,
  setup_id text not null,
  created_at timestamptz not null,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.shared_studies (
  id text primary key,
  connection_id text not null,
  study_id text not null,
  created_at timestamptz not null,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.research_groups (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  sort_order integer not null default 0,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

-- The study's dates and the entry's date are the user's wall time, kept without a zone.
create table public.research_studies (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  description text,
  group_id text,
  template_id text not null,
  ticker text,
  date_from timestamp,
  date_to timestamp,
  source text not null default 'charts',
  trade_filter text,
  icon text not null default 'bar_chart',
  color text,
  entry_count integer not null default 0,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

create table public.research_entries (
  id text primary key,
  study_id text not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  trade_id text,
  entry_date timestamp,
  ticker text,
  session text,
  data jsonb not null default '{}',
  screenshot_path text,
  screenshot_storage_path text,
  notes text,
  sort_order integer,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  server_changed_at timestamptz not null default clock_timestamp()
);

-- Ids are short (the app's are 26 characters); a huge one is refused plainly instead of
-- failing deep in an index.
do $$
declare
  t record;
begin
  for t in select c.relname, a.attname
             from pg_class c
             join pg_index i on i.indrelid = c.oid and i.indisprimary
             join pg_attribute a on a.attrelid = c.oid and a.attnum = i.indkey[0]
            where c.relnamespace = 'public'::regnamespace
              and exists (select 1 from pg_attribute m
                           where m.attrelid = c.oid and m.attname = 'server_changed_at')
  loop
    execute format('alter table public.%I add constraint %I check (octet_length(%I) between 1 and 255)',
                   t.relname, t.relname || '_key_length', t.attname);
  end loop;
end $$;

-- Pulls and counts read one user's rows by mark; policies and clean-up follow the links.
create index on public.table_templates (user_id, server_changed_at);
create index on public.template_columns (user_id, server_changed_at);
create index on public.sheets (user_id, server_changed_at);
create index on public.broker_connections (user_id, server_changed_at);
create index on public.trades (user_id, server_changed_at);
create index on public.trades (sheet_id);
create index on public.trade_fills (user_id, server_changed_at);
create index on public.trade_fills (trade_id);
create index on public.trade_stats_data (user_id, server_changed_at);
create index on public.trade_images (user_id, server_changed_at);
create index on public.trade_images (trade_id);
create index on public.trade_images (storage_path);
create index on public.prop_settings (user_id, server_changed_at);
create index on public.csv_import_templates (user_id, server_changed_at);
create index on public.user_custom_columns (user_id, server_changed_at);
create index on public.setups (user_id, server_changed_at);
create index on public.setup_images (user_id, server_changed_at);
create index on public.setup_images (setup_id);
create index on public.setup_images (storage_path);
create index on public.trade_comments (author_id, server_changed_at);
create index on public.trade_comments (trade_id);
create index on public.trade_privacy (user_id, server_changed_at);
create index on public.mentor_relationships (mentor_id);
create index on public.mentor_relationships (student_id);
create index on public.invite_codes (mentor_id, server_changed_at);
create index on public.shared_trade_sheets (connection_id);
create index on public.shared_trade_sheets (sheet_id);
create index on public.shared_setups (connection_id);
create index on public.shared_setups (setup_id);
create index on public.shared_studies (connection_id);
create index on public.shared_studies (study_id);
create index on public.research_groups (user_id, server_changed_at);
create index on public.research_studies (user_id, server_changed_at);
create index on public.research_entries (user_id, server_changed_at);
create index on public.research_entries (study_id);
create index on public.research_entries (screenshot_storage_path);
