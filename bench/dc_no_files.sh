#!/usr/bin/env bash
# DC runs before and after the per-iteration files went (the circuit and probe data over the
# serving simulator's pipe, the tables in memory, gnuplot started with the run), side by side
# with ngspice's own self-heating solution of the same circuit (`ngspice -b`, the diode's thermal
# node with 25 K/W to ground), in one hyperfine run per problem and plot setting. Two problems:
# the bundled diode example (examples/diode_dc) and an 8-point one-diode problem (1 to 8 V,
# 2 ohm in series), each with --no-plot and with the default plots; the folders on ext4 (TMPDIR,
# normally /tmp) and on tmpfs (/dev/shm); also with --accelerate. Wall time: hyperfine medians;
# CPU time: perf stat task-clock of all processes, the median of CPU_RUNS runs. Then the
# simulator runs with and without --accelerate.
#
#   BEFORE=dir AFTER=dir bench/dc_no_files.sh    the two builds' bin folders (Release); AFTER
#                                                defaults to build/release/bin, built here
#   RUNS=20 CPU_RUNS=9
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
runs=${RUNS:-20}
cpu_runs=${CPU_RUNS:-9}
if [ -z "${AFTER:-}" ]; then
  build_release build/release
  AFTER=$bin
fi
: "${BEFORE:?BEFORE=the bin folder of the build to compare with}"

set_dc_folders
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| problem | plots | files | before | after | direct | before / direct | after / direct | CPU before / after / direct | CPU after / direct |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for base in "${folders[@]}"; do
  enter_dc_work dc_no_files "$base"
  fs=$(stat -f -c %T "$work")
  [ "$fs" = ext2/ext3 ] && fs=ext4
  for case in diode_dc dc8; do
    for plot in --no-plot "" "--no-plot --accelerate"; do
      hyperfine -N --warmup 3 --runs "$runs" --export-json h.json \
        -n before "$BEFORE/etherm-batch dc $plot $case" \
        -n after "$AFTER/etherm-batch dc $plot $case" \
        -n direct "ngspice -b -r $case.raw ${case}_direct.cir" >/dev/null 2>>hyperfine.err
      cpu_before=$(median_cpu "$BEFORE/etherm-batch" dc $plot "$case")
      cpu_after=$(median_cpu "$AFTER/etherm-batch" dc $plot "$case")
      cpu_direct=$(median_cpu ngspice -b -r "$case.raw" "${case}_direct.cir")
      python3 - "$case" "${plot:-plots}" "$fs" "$cpu_before" "$cpu_after" "$cpu_direct" <<'PY'
import json, sys
case, plot, fs = sys.argv[1:4]
cb, ca, cd = (float(x) for x in sys.argv[4:7])
r = {x["command"]: x["median"] * 1e3 for x in json.load(open("h.json"))["results"]}
print(f"| {case} | {plot} | {fs} | {r['before']:.1f} ms | {r['after']:.1f} ms | "
      f"{r['direct']:.1f} ms | {r['before'] / r['direct']:.2f} | {r['after'] / r['direct']:.2f} | "
      f"{cb:.1f} / {ca:.1f} / {cd:.1f} ms | {ca / cd:.2f} |")
PY
    done
  done
  if [ "$base" = "${folders[0]}" ]; then
    for case in diode_dc dc8; do
      "$AFTER/etherm-batch" dc --no-plot "$case" >/dev/null 2>&1
      plain=$(grep -c '^pierwszy' wyniki.txt)
      "$AFTER/etherm-batch" dc --no-plot --accelerate "$case" >/dev/null 2>&1
      fast=$(grep -c '^pierwszy' wyniki.txt)
      echo "simulator runs, $case: plain $plain, --accelerate $fast ($(python3 -c "print(f'{$fast/$plain:.2f}')"))"
    done
    # Where the after run's time goes: etherm-batch's own CPU time (perf stat without its
    # children), and the run's requests replayed to one server (its start, the requests, its end).
    for case in diode_dc dc8; do
      perf stat -r "$cpu_runs" -i -e task-clock -x, -o cpu.txt "$AFTER/etherm-batch" dc --no-plot "$case" \
        >/dev/null 2>&1
      echo "etherm-batch's own CPU time, $case --no-plot: $(awk -F, '/task-clock/ { printf "%.1f", $1 }' cpu.txt) ms"
      printf '#!/bin/sh\ntee requests.txt | exec "%s" "$@"\n' "$AFTER/etherm-sim" >tee-sim
      chmod +x tee-sim
      ETHERM_SIMULATOR=$PWD/tee-sim "$AFTER/etherm-batch" dc --no-plot "$case" >/dev/null 2>&1
      python3 - "$AFTER/etherm-sim" "$case" <<'PY'
import statistics, subprocess, sys, time
program, case = sys.argv[1:3]
lines = open("requests.txt").read().split("\n")
hello, requests = lines[0], [l for l in lines[1:] if l]
def serve():
    t0 = time.perf_counter()
    sim = subprocess.Popen([program, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           text=True, bufsize=1)
    sim.stdin.write(hello + "\n"); sim.stdin.flush()
    assert sim.stdout.readline().endswith("ready\n")
    t1 = time.perf_counter()
    for r in requests:
        sim.stdin.write(r + "\n"); sim.stdin.flush()
        while "\tdone" not in sim.stdout.readline(): pass
    t2 = time.perf_counter()
    sim.stdin.close(); sim.wait()
    return t1 - t0, t2 - t1, time.perf_counter() - t2
runs = [serve() for _ in range(15)]
start, total, end = (statistics.median(r[k] for r in runs) * 1e3 for k in range(3))
print(f"{case} replayed: server start {start:.1f} ms, {len(requests)} requests {total:.1f} ms "
      f"({total / len(requests):.3f} ms each), its end {end:.1f} ms")
PY
    done
  fi
  cd "$root"
  rm -rf "$work"
  trap - EXIT
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
