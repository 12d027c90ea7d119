#!/usr/bin/env bash
# Runs the cloud server for development on http://127.0.0.1:54321 over a PostgreSQL cluster
# kept in build/cloud-dev (or $VORN_PLIX_CLOUD_DIR), and prints the mail it would have sent.
# Run again, it reuses the cluster and the keys. Stop with Ctrl+C. `--help` says more.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'HELP'
Usage: scripts/cloud.sh [--port N] [server options...]
       scripts/cloud.sh --processes N [server options...]
       scripts/cloud.sh role <email> mentor|trader
       scripts/cloud.sh team <owner-email> <team name>

Runs the cloud server for development over a PostgreSQL cluster of its own, kept in
build/cloud-dev (or $VORN_PLIX_CLOUD_DIR), and prints every mail it would have sent
(confirmation and reset links) as a [mail] line. Run again, it reuses the cluster and keys.
It prints the two values the app needs to use it:
  VORN_PLIX_BACKEND_URL=http://127.0.0.1:<port>
  VORN_PLIX_BACKEND_KEY=<publishable key>

  --port N      listen on 127.0.0.1:N (default 54321)
  --processes N run N server processes on one cluster and data folder behind haproxy on
                127.0.0.1:54321 (scripts/cloud_processes.sh)
  --help, -h    print this help and exit
Other options go to the server, e.g. --auto-confirm (accounts need no confirmation mail).

  role   sets an account's role on that cluster and exits
  team   makes the team that account owns and exits (start the server once first)
HELP
}

PG_BIN=/usr/lib/postgresql/15/bin
PORT=54321
server_args=()
while (($#)); do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --processes)
      if (($# < 2)) || [[ ! "$2" =~ ^[0-9]+$ ]]; then echo "[cloud] --processes needs a number" >&2; exit 2; fi
      count="$2"; shift 2
      exec bash scripts/cloud_processes.sh "$count" "${server_args[@]+"${server_args[@]}"}" "$@" ;;
    --port)
      if (($# < 2)) || [[ ! "$2" =~ ^[0-9]+$ ]]; then echo "[cloud] --port needs a number" >&2; exit 2; fi
      PORT="$2"; shift 2 ;;
    --port=*)
      PORT="${1#--port=}"
      if [[ ! "$PORT" =~ ^[0-9]+$ ]]; then echo "[cloud] --port needs a number" >&2; exit 2; fi
      shift ;;
    *) server_args+=("$1"); shift ;;
  esac
done
set -- "${server_args[@]+"${server_args[@]}"}"

# Every tool is looked for before anything is made or started, so a missing one is named
# instead of a mail that never shows.
PSQL="$(command -v psql || true)"
[[ -n "$PSQL" ]] || PSQL="$PG_BIN/psql"
missing=()
for tool in "$PG_BIN/initdb" "$PG_BIN/pg_ctl" "$PG_BIN/postgres" "$PSQL"; do
  [[ -x "$tool" ]] || missing+=("$(basename "$tool") ($tool)")
done
for tool in sha256sum sed grep tail cmake ninja; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [[ $(id -u) -eq 0 ]]; then
  command -v setpriv >/dev/null 2>&1 || missing+=("setpriv")
  id postgres >/dev/null 2>&1 || missing+=("the postgres system user")
fi
if ((${#missing[@]})); then
  echo "[cloud] missing: ${missing[*]}" >&2
  echo "[cloud] PostgreSQL 15 (postgresql-15, postgresql-client-15) and the build tools come with scripts/setup.sh" >&2
  exit 1
fi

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

# PostgreSQL refuses to run as root: under root its programs run as the postgres user.
as_cluster_user() {
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"
  else
    "$@"
  fi
}
if [[ $(id -u) -eq 0 ]]; then
  mkdir -p "$pgdata"
  chown postgres:postgres "$pgdata" "$run"
  touch "$dir/postgres.log" && chown postgres:postgres "$dir/postgres.log"
fi

# Configured as scripts/test.sh and scripts/run.sh configure (warnings are errors).
VORN_PLIX_WERROR="${VORN_PLIX_WERROR:-ON}" bash scripts/build.sh vorn-plix-cloud

if [[ ! -f "$pgdata/PG_VERSION" ]]; then
  echo "[cloud] making a new cluster in $pgdata"
  as_cluster_user "$PG_BIN/initdb" -D "$pgdata" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
fi
started_postgres=0
if ! as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" status >/dev/null 2>&1; then
  as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" -l "$dir/postgres.log" -w \
    -o "-c listen_addresses='' -k $run" start >/dev/null
  started_postgres=1
fi

owner="host=$run dbname=postgres user=postgres"
login="host=$run dbname=postgres user=authenticator"
server_pid=""
stop_all() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  if ((started_postgres)); then
    as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" -m fast -w stop >/dev/null 2>&1 || true
  fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM

if [[ "${1:-}" == role ]]; then
  shift
  ./build/server/vorn-plix-cloud --owner-db "$owner" role "$@"
  exit 0
fi

if [[ "${1:-}" == team ]]; then
  if (($# != 3)); then
    echo "[cloud] usage: scripts/cloud.sh team <owner-email> <team name>" >&2
    exit 2
  fi
  # The migrations must have run once (start the server once first). The values go in as
  # psql variables, quoted by psql itself.
  made="$("$PSQL" "$owner" -XAtq -v ON_ERROR_STOP=1 -v email="$2" -v name="$3" <<'SQL'
insert into public.teams (owner_id, name)
select u.id, :'name' from auth.users u where lower(u.email) = lower(btrim(:'email'))
returning id;
SQL
)"
  if [[ -z "$made" ]]; then
    echo "[cloud] no account has the address $2" >&2
    exit 1
  fi
  echo "[cloud] team $made made for $2"
  exit 0
fi

# The server's output goes to a file: its start line says where it listens.
log="$dir/server.log"
: >"$log"
./build/server/vorn-plix-cloud --data-dir "$dir/server" --db "$login" --owner-db "$owner" \
  --port "$PORT" "$@" >>"$log" 2>&1 &
server_pid=$!
until grep -q '^listening on ' "$log"; do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    cat "$log" >&2
    echo "[cloud] the server did not start" >&2
    server_pid=""
    exit 1
  fi
  sleep 0.2
done
tail -n +1 -f --pid="$server_pid" "$log" &
address="$(sed -n 's/^listening on //p' "$log" | head -n1)"
key="$(sed -n 's/.*"publishable_key": *"\([^"]*\)".*/\1/p' "$dir/server/secrets.json")"
echo "[cloud] VORN_PLIX_BACKEND_URL=$address"
echo "[cloud] VORN_PLIX_BACKEND_KEY=$key"

# Mail the server wrote instead of sending, as it arrives.
psql_owner() { "$PSQL" "$owner" -XAtq -v ON_ERROR_STOP=1 "$@" 2>/dev/null; }
last="$(psql_owner -c "select coalesce(max(id), 0) from auth.mail_outbox" || echo 0)"
while kill -0 "$server_pid" 2>/dev/null; do
  rows="$(psql_owner -F ' | ' -c "select id, email, kind, coalesce(code, ''), coalesce(link, '')
    from auth.mail_outbox where id > ${last:-0} order by id" || true)"
  if [[ -n "$rows" ]]; then
    while IFS= read -r row; do
      echo "[mail] ${row#* | }"
      last="${row%% | *}"
    done <<<"$rows"
  fi
  sleep 2
done
echo "[cloud] the server stopped" >&2
exit 1
