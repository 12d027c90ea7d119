#!/usr/bin/env bash
# Runs N cloud server processes over one PostgreSQL cluster and one data folder (so one set of
# keys and objects) behind haproxy on http://127.0.0.1:54321, as a deployment with several
# processes would. The cluster is the one scripts/cloud.sh keeps (build/cloud-dev, or
# $VORN_PLIX_CLOUD_DIR). The processes listen on 127.0.0.1:54331 and up; haproxy connects to
# them from 127.0.0.2, the one proxy they trust, so each caller's own address reaches the
# limits. Further arguments go to every process (e.g. --auto-confirm). Stop with Ctrl+C.
#   scripts/cloud_processes.sh 3 --auto-confirm
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/cloud_processes.sh <processes> [server arguments...]" >&2; exit 2; }
[[ $# -ge 1 && "$1" =~ ^[0-9]+$ && "$1" -ge 1 && "$1" -le 64 ]] || usage
count="$1"
shift

PG_BIN=/usr/lib/postgresql/15/bin
PORT=54321
FIRST_SERVER_PORT=54331
PROXY_SOURCE=127.0.0.2
for tool in "$PG_BIN/initdb" haproxy; do
  if ! command -v "$tool" >/dev/null; then
    echo "[cloud] $(basename "$tool") is not installed: run scripts/setup.sh" >&2
    exit 1
  fi
done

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

bash scripts/build.sh vorn-plix-cloud

if [[ ! -f "$pgdata/PG_VERSION" ]]; then
  echo "[cloud] making a new cluster in $pgdata"
  as_cluster_user "$PG_BIN/initdb" -D "$pgdata" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
fi
started_postgres=0
if ! as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" status >/dev/null 2>&1; then
  # Room for every process's workers and LISTEN connection.
  as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" -l "$dir/postgres.log" -w \
    -o "-c listen_addresses='' -k $run -c max_connections=$((count * 12 + 20))" start >/dev/null
  started_postgres=1
fi

owner="host=$run dbname=postgres user=postgres"
login="host=$run dbname=postgres user=authenticator"
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if ((started_postgres)); then
    as_cluster_user "$PG_BIN/pg_ctl" -D "$pgdata" -m fast -w stop >/dev/null 2>&1 || true
  fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# All start at once, as a deployment's would: the migrations take turns under a lock, and
# the first start draws the keys once for the shared data folder.
servers=""
for ((i = 1; i <= count; i++)); do
  port=$((FIRST_SERVER_PORT + i - 1))
  log="$dir/server-$i.log"
  : >"$log"
  ./build/server/vorn-plix-cloud --data-dir "$dir/server" --db "$login" --owner-db "$owner" \
    --port "$port" --trusted-proxies "$PROXY_SOURCE/32" "$@" >>"$log" 2>&1 &
  pids+=($!)
  servers+="    server cloud$i 127.0.0.1:$port"$'\n'
done
for ((i = 1; i <= count; i++)); do
  log="$dir/server-$i.log"
  until grep -q '^listening on ' "$log"; do
    if ! kill -0 "${pids[$((i - 1))]}" 2>/dev/null; then
      cat "$log" >&2
      echo "[cloud] server $i did not start" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "[cloud] server $i: $(sed -n 's/^listening on //p' "$log" | head -n1) (log: $log)"
done

config="$dir/haproxy.cfg"
awk -v bind="127.0.0.1:$PORT" -v servers="$servers" -v options="source $PROXY_SOURCE" '
  { gsub(/@BIND@/, bind); gsub(/@SERVER_OPTIONS@/, options) }
  /^@SERVERS@$/ { printf "%s", servers; next }
  { print }' deploy/haproxy.cfg.in >"$config"
haproxy -db -f "$config" >"$dir/haproxy.log" 2>&1 &
pids+=($!)
sleep 0.5
if ! kill -0 "${pids[-1]}" 2>/dev/null; then
  cat "$dir/haproxy.log" >&2
  echo "[cloud] haproxy did not start" >&2
  exit 1
fi

key="$(sed -n 's/.*"publishable_key": *"\([^"]*\)".*/\1/p' "$dir/server/secrets.json")"
echo "[cloud] VORN_PLIX_BACKEND_URL=http://127.0.0.1:$PORT"
echo "[cloud] VORN_PLIX_BACKEND_KEY=$key"
# Until one of them stops.
wait -n "${pids[@]}" || true
echo "[cloud] a process stopped; stopping the others" >&2
exit 1
