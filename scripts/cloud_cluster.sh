# The development cluster that scripts/cloud.sh and scripts/cloud_processes.sh share: the
# tools they need, its folder (build/cloud-dev, or $VORN_PLIX_CLOUD_DIR) and its start.
# Sourced, not run; it sets dir, pgdata, run, owner, login and started_postgres.

PG_BIN=/usr/lib/postgresql/15/bin

# Every tool is looked for before anything is made or started, so a missing one is named
# instead of a mail that never shows. Arguments: further commands the caller needs.
cloud_check_tools() {
  PSQL="$(command -v psql || true)"
  [[ -n "$PSQL" ]] || PSQL="$PG_BIN/psql"
  local missing=() tool
  for tool in "$PG_BIN/initdb" "$PG_BIN/pg_ctl" "$PG_BIN/postgres" "$PSQL"; do
    [[ -x "$tool" ]] || missing+=("$(basename "$tool") ($tool)")
  done
  for tool in sha256sum sed grep tail cmake ninja "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if [[ $(id -u) -eq 0 ]]; then
    command -v setpriv >/dev/null 2>&1 || missing+=("setpriv")
    id postgres >/dev/null 2>&1 || missing+=("the postgres system user")
  fi
  if ((${#missing[@]})); then
    echo "[cloud] missing: ${missing[*]}" >&2
    echo "[cloud] PostgreSQL 15 (postgresql-15, postgresql-client-15), haproxy and the build tools come with scripts/setup.sh" >&2
    exit 1
  fi
}

# PostgreSQL refuses to run as root: under root its programs run as the postgres user.
as_cluster_user() {
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"
  else
    "$@"
  fi
}

cloud_cluster_folder() {
  dir="${VORN_PLIX_CLOUD_DIR:-build/cloud-dev}"
  if ! mkdir -p "$dir" 2>/dev/null || [[ ! -w "$dir" ]]; then
    echo "[cloud] cannot write to $dir" >&2
    exit 1
  fi
  dir="$(cd "$dir" && pwd)"
  pgdata="$dir/pg"
  # The socket's path must stay under the kernel's limit of about 107 bytes.
  run="$dir/run"
  if ((${#run} > 80)); then
    run="/tmp/vp-cloud-$(id -u)-$(printf '%s' "$dir" | sha256sum | cut -c1-12)"
  fi
  mkdir -p "$run"
  if [[ $(id -u) -eq 0 ]]; then
    mkdir -p "$pgdata"
    chown postgres:postgres "$pgdata" "$run"
    touch "$dir/postgres.log" && chown postgres:postgres "$dir/postgres.log"
  fi
}

# Makes the cluster once and starts it unless it runs; arguments: further server options.
cloud_cluster_start() {
  if [[ ! -f "$pgdata/PG_VERSION" ]]; then
    echo "[cloud] making a new cluster in $pgdata"
    as_cluster_user "$PG_BIN/initdb" -D "$pgdata" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
  fi
  started_postgres=0
  if ! as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" status >/dev/null 2>&1; then
    as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" -l "$dir/postgres.log" -w \
      -o "-c listen_addresses='' -k $run $*" start >/dev/null
    started_postgres=1
  fi
  owner="host=$run dbname=postgres user=postgres"
  login="host=$run dbname=postgres user=authenticator"
}

cloud_cluster_stop_if_started() {
  if ((started_postgres)); then
    as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" -m fast -w stop >/dev/null 2>&1 || true
  fi
}
