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

source scripts/cloud_cluster.sh
cloud_check_tools
cloud_cluster_folder

# Configured as scripts/test.sh and scripts/run.sh configure (warnings are errors).
VORN_PLIX_WERROR="${VORN_PLIX_WERROR:-ON}" bash scripts/build.sh vorn-plix-cloud

cloud_cluster_start

server_pid=""
stop_all() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  cloud_cluster_stop_if_started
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
