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

PORT=54321
FIRST_SERVER_PORT=54331
PROXY_SOURCE=127.0.0.2
source scripts/cloud_cluster.sh
cloud_check_tools haproxy
cloud_cluster_folder

VORN_PLIX_WERROR="${VORN_PLIX_WERROR:-ON}" bash scripts/build.sh vorn-plix-cloud

# Room for every process's workers and LISTEN connection.
cloud_cluster_start "-c max_connections=$((count * 12 + 20))"

pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  cloud_cluster_stop_if_started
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
