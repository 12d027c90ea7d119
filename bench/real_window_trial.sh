#!/usr/bin/env bash
# The journal's speed and memory cases in a real window: an X server of our own (Xvfb at
# 1920x1080x24 on a free display), the xcb platform, the window at 1920x1080. Each case runs
# in a process of its own, at 50,000 and 200,000 trades, and a short table follows: per case
# the longest UI hold, the shown time of each edit path, the memory figures, and the
# machine's load read just before it. A measurement tool: neither the tests nor CI run it.
#
#   bash bench/real_window_trial.sh [--offscreen | --compare] [--sizes "50000 200000"] [--out DIR]
#                                   [--cases PATTERN] [--repeat N]
#
# --offscreen runs the same cases, window size included, on Qt's offscreen platform instead
# (no X server); --compare runs each case on both, one right after the other, so that the two
# figures of a case meet the same load on a shared machine. The benchmarks are built first:
#   bash scripts/build.sh vp_ui_bench vp_import_ui_hold_bench
# VP_BENCH_DIR names another folder holding them; VP_TRIAL_CASE_TIMEOUT (seconds, 300) ends
# a case that runs longer. The folder given by --out (a new one under /tmp otherwise) keeps
# each case's JSON and log, the PNGs of the trades screen and first visits, and the table.
# --cases runs only the cases whose name matches the extended regular expression (names:
# import_<size>, edits_<size>, first_visit_<a>_<b>_<c>_<d>_<size>, memory_<size>), so
# "^first_visit" runs the first visits alone; --repeat runs the chosen cases N times in a
# row (a table per round, each with its own load), as a hold seen once needs.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bench_dir="${VP_BENCH_DIR:-$repo/build/bench}"
platforms=xcb
sizes="50000 200000"
out=""
cases=""
repeat=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --offscreen) platforms=offscreen ;;
    --compare) platforms="xcb offscreen" ;;
    --sizes) sizes="${2:?--sizes needs a list such as \"50000 200000\"}"; shift ;;
    --out) out="${2:?--out needs a folder}"; shift ;;
    --cases) cases="${2:?--cases needs a pattern such as ^first_visit}"; shift ;;
    --repeat) repeat="${2:?--repeat needs a count}"; shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "[trial] unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || { echo "[trial] --repeat needs a count of 1 or more, not $repeat" >&2; exit 2; }
for size in $sizes; do
  [[ "$size" == 50000 || "$size" == 200000 ]] || { echo "[trial] sizes are 50000 and 200000, not $size" >&2; exit 2; }
done
ui_bench="$bench_dir/vp_ui_bench"
import_bench="$bench_dir/vp_import_ui_hold_bench"
for b in "$ui_bench" "$import_bench"; do
  [[ -x "$b" ]] || { echo "[trial] $b is missing: bash scripts/build.sh vp_ui_bench vp_import_ui_hold_bench" >&2; exit 1; }
done
if [[ -z "$out" ]]; then out="$(mktemp -d /tmp/vp_real_window_trial_XXXXXX)"; else mkdir -p "$out"; fi
case_timeout="${VP_TRIAL_CASE_TIMEOUT:-300}"

xvfb_pid=""
stop_xvfb() {
  if [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=""
}
trap stop_xvfb EXIT
trap 'exit 130' INT TERM

if [[ "$platforms" == *xcb* ]]; then
  command -v Xvfb >/dev/null || { echo "[trial] Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }
  # -displayfd: the server takes the first free display itself and writes its number, so
  # two trials (or another X server) never race for one.
  fd_file="$out/xvfb.display"
  : >"$fd_file"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" 2>"$out/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [[ -s "$fd_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  display="$(tr -dc '0-9' <"$fd_file")"
  if [[ -z "$display" ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "[trial] Xvfb did not start (see $out/xvfb.log)" >&2
    exit 1
  fi
  export DISPLAY=":$display"
  echo "[trial] Xvfb on $DISPLAY (pid $xvfb_pid), 1920x1080x24"
fi
export VP_BENCH_WINDOW=1920x1080
unset QT_QPA_PLATFORM VP_BENCH_FULL VP_BENCH_VERBOSE

# Each case on each platform: its name, program, filter, whether it lists its holds
# (VP_BENCH_VERBOSE) and whether it is a 200,000-trade one (VP_BENCH_FULL).
first_visits=(0/0/0/0 0/1/0/0 0/1/1/0 1/0/0/0 1/1/0/0 1/0/0/1 2/1/0/0 3/1/0/0 4/0/0/0 4/1/0/0 5/0/0/0)
run_case() {  # name program filter verbose full
  local name="$1" program="$2" filter="$3" verbose="$4" full="$5"
  local platform key load status vars
  [[ -z "$cases" || "$name" =~ $cases ]] || return 0
  for platform in $platforms; do
    key="$platform/$name"
    status=0
    mkdir -p "$dest/$platform"
    load="$(cut -d' ' -f1-3 /proc/loadavg)"
    echo "$load" >"$dest/$key.load"
    echo "[trial] $key (load $load)"
    vars=(VP_BENCH_PLATFORM="$platform" VP_BENCH_GRAB="$dest/$platform")
    [[ "$verbose" == 1 ]] && vars+=(VP_BENCH_VERBOSE=1)
    [[ "$full" == 1 ]] && vars+=(VP_BENCH_FULL=1)
    # The group is ended at the time limit: the journal cases' own child processes too.
    env "${vars[@]}" timeout --kill-after=15 "$case_timeout" "$program" "--benchmark_filter=$filter" \
      --benchmark_out="$dest/$key.json" --benchmark_out_format=json >"$dest/$key.log" 2>&1 || status=$?
    echo "$status" >"$dest/$key.status"
    [[ "$status" == 0 ]] || echo "[trial]   ended with $status (see $dest/$key.log)"
  done
}

started=$SECONDS
rounds=()
for round in $(seq 1 "$repeat"); do
  # One round keeps the folder's own layout; more rounds go to a folder each.
  dest="$out"
  ((repeat > 1)) && dest="$out/round$round" && echo "[trial] round $round of $repeat"
  rounds+=("$dest")
  mkdir -p "$dest"
  for size in $sizes; do
    full=0
    [[ "$size" == 200000 ]] && full=1
    run_case "import_$size" "$import_bench" "^BM_ImportUiHold/" 1 "$full"
    run_case "edits_$size" "$ui_bench" "^BM_JournalEditsReachBannerAndDashboard/$size/" 1 "$full"
    for v in "${first_visits[@]}"; do
      run_case "first_visit_${v//\//_}_$size" "$ui_bench" "^BM_FirstVisit/$v/" 1 "$full"
    done
    run_case "memory_$size" "$ui_bench" "^BM_JournalDashboardThenTrades/$size/" 0 "$full"
  done
done
stop_xvfb
echo "[trial] all cases in $((SECONDS - started)) s; results in $out"

for dest in "${rounds[@]}"; do
python3 - "$dest" "$platforms" $sizes <<'EOF' | tee "$dest/table.txt"
import json, os, sys

out, platforms, sizes = sys.argv[1], sys.argv[2].split(), sys.argv[3:]
visit_names = {"0_0_0_0": "equity", "0_1_0_0": "equity, dashboard first", "0_1_1_0": "live vs backtest",
               "1_0_0_0": "hub", "1_1_0_0": "hub, dashboard first", "1_0_0_1": "hub, locked",
               "2_1_0_0": "prop calculator", "3_1_0_0": "settings", "4_0_0_0": "dashboard",
               "4_1_0_0": "dashboard, summary held", "5_0_0_0": "calendar"}

def read(key):
    key = platform + "/" + key
    path = os.path.join(out, key + ".json")
    load = open(os.path.join(out, key + ".load")).read().strip() if os.path.exists(os.path.join(out, key + ".load")) else "?"
    status = open(os.path.join(out, key + ".status")).read().strip() if os.path.exists(os.path.join(out, key + ".status")) else "?"
    run = None
    try:
        runs = json.load(open(path)).get("benchmarks", [])
        run = runs[0] if runs else None
    except (OSError, ValueError):
        pass
    if run is not None and run.get("error_occurred"):
        return None, load, "failed: " + run.get("error_message", "?")
    if run is None:
        return None, load, "no result (exit %s)" % status
    return run, load, run.get("label", "")

def ran(key):  # a case left out by --cases has no files
    return os.path.exists(os.path.join(out, platform + "/" + key + ".load"))

def f(run, key, digits=1):
    v = run.get(key)
    return "-" if v is None else ("%.*f" % (digits, v))

print("Journal trial, window 1920x1080; load = /proc/loadavg (1, 5, 15 min) just before each case")
for size, platform in [(size, platform) for size in sizes for platform in platforms]:
    print("\n== %s trades, %s ==" % (size, platform))
    print("%-38s %-16s %s" % ("case", "load", "figures (ms, MB)"))
    if ran("import_" + size):
        run, load, note = read("import_" + size)
        figures = note if run is None else "longest hold %s (its cpu %s), holds>50: %s, result at %s, grid at %s  [%s]" % (
            f(run, "ui_hold_ms"), f(run, "ui_hold_cpu_ms"), f(run, "holds_over_50", 0), f(run, "to_result_ms", 0),
            f(run, "to_grid_ms", 0), note)
        print("%-38s %-16s %s" % ("import (BM_ImportUiHold)", load, figures))
    run, load, note = read("edits_" + size)
    if not ran("edits_" + size):
        pass
    elif run is None:
        print("%-38s %-16s %s" % ("edits", load, note))
    else:
        paths = ["edit", "undo", "redo", "undo_again", "delete_row", "undo_delete"]
        longest = max(run.get(p + "_blocked_ms", 0) for p in paths)
        print("%-38s %-16s longest hold %.1f, rss %s (swapped %s)  [%s]" % (
            "edits (shown / hold)", load, longest, f(run, "rss_MB", 0), f(run, "swap_MB", 0), note))
        for p in paths:
            print("%-38s %-16s shown %s / hold %s" % ("  " + p, "", f(run, p + "_figures_ms"), f(run, p + "_blocked_ms")))
    for v, name in visit_names.items():
        if not ran("first_visit_%s_%s" % (v, size)):
            continue
        run, load, note = read("first_visit_%s_%s" % (v, size))
        figures = note if run is None else "longest turn %s, busy %s, first frame %s" % (
            f(run, "ui_blocked_ms"), f(run, "ui_busy_ms"), f(run, "first_frame_ms"))
        print("%-38s %-16s %s" % ("first visit: " + name, load, figures))
    if ran("memory_" + size):
        run, load, note = read("memory_" + size)
        figures = note if run is None else (
            "rss (swapped) dashboard %s (%s), trades %s (%s; shm %s), all screens %s (%s), dashboard again %s, "
            "peak %s MB; Trades opened in %s, longest hold %s  [%s]" % (
                f(run, "dashboard_rss_MB", 0), f(run, "dashboard_swap_MB", 0), f(run, "trades_rss_MB", 0),
                f(run, "trades_swap_MB", 0), f(run, "trades_shmem_MB", 0), f(run, "all_screens_rss_MB", 0),
                f(run, "all_screens_swap_MB", 0), f(run, "dashboard_again_rss_MB", 0), f(run, "trades_peak_rss_MB", 0),
                f(run, "trades_idle_ms", 0), f(run, "ui_blocked_ms"), note))
        print("%-38s %-16s %s" % ("memory (dashboard then trades)", load, figures))
EOF
done
