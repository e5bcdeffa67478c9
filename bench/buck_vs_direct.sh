#!/usr/bin/env bash
# examples/buck_tran against ngspice's own self-heating solution of the same converter
# (examples/buck_tran/direct). For each end time: etherm-batch's temperatures at every accepted
# time beside the direct solution interpolated there (goal: within 0.5 K), and the windows per
# switching period; then all runs as whole processes side by side in one hyperfine run.
#
#   bench/buck_vs_direct.sh [END_S ...]   end times, default 0.001 0.002 0.004; builds Release
#                                          into build/release first; RUNS=3, COMPARE_ONLY=1
#                                          skips the timing. Exit status 1 when a comparison
#                                          misses the goal or a run fails.
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
runs=${RUNS:-3}
ends=("$@")
[ ${#ends[@]} -gt 0 ] || ends=(0.001 0.002 0.004)
build_release build/release
work=$(mktemp -d "${TMPDIR:-/tmp}/buck-vs-direct.XXXXXX")
trap 'rm -rf "$work"' EXIT
period=1e-5  # of the gate pulse

# A copy of both circuits and the problem with the end time (line 3 of the problem, the length of
# both .TRAN lines) set to $1.
prepare() {
  local end=$1 dir=$work/$1
  mkdir -p "$dir"
  cp examples/buck_tran/buck_tran.cir examples/buck_tran/buck_tran.par \
    examples/buck_tran/direct/buck_direct.cir examples/buck_tran/direct/heatsink.inc "$dir/"
  set_problem_end "$end" examples/buck_tran/buck_tran.par "$dir/buck_tran.par"
  for c in buck_tran.cir buck_direct.cir; do
    set_tran_end "$end" "$dir/$c" "$dir/c.tmp"
    mv "$dir/c.tmp" "$dir/$c"
  done
}

# Largest |etherm - direct| per device over etherm's accepted rows (direct_differences).
compare() {
  direct_differences buck_tran.tem buck_direct.txt 2 | awk '
    NR == 1 { rows = $1; last = $2; next }
    { w[NR - 1] = $1; at[NR - 1] = $2; T[NR - 1] = $3; D[NR - 1] = $4 }
    END {
      printf "  %d accepted rows to %.6g s; largest difference MSW %.3f K at %.6g s, DFW %.3f K at %.6g s\n",
        rows, last, w[1], at[1], w[2], at[2]
      printf "  at the end: MSW %.2f K (direct %.2f K), DFW %.2f K (direct %.2f K)\n", T[1], D[1], T[2], D[2]
      exit (w[1] > 0.5 || w[2] > 0.5) ? 1 : 0
    }'
}

# The direct method itself first: the heat of each device, the network's step response, and
# the devices at the temperature of their thermal node.
for check in check_power check_step check_temperature; do
  if ! (cd examples/buck_tran/direct && ngspice -b "$check.cir" >"$work/$check.out" 2>&1); then
    echo "direct method: $check.cir fails (see its output below)"
    cat "$work/$check.out"
    exit 1
  fi
done
echo "direct method: check_power, check_step and check_temperature pass"

status=0
for end in "${ends[@]}"; do
  prepare "$end"
  cd "$work/$end"
  echo "end time $end s"
  if ! "$bin/etherm-batch" tran --no-plot buck_tran >/dev/null 2>etherm-batch.err; then
    echo "  etherm-batch failed: $(tail -n 1 etherm-batch.err)"
    status=1
    cd "$root"
    continue
  fi
  ngspice -b buck_direct.cir >ngspice.out 2>&1
  windows=$(run_log_windows 0)
  iterations=$(grep -c '^startuj' wyniki.txt || true)
  awk -v w="$windows" -v i="$iterations" -v e="$end" -v p="$period" 'BEGIN {
    printf "  %d windows, %d iterations; %.2f windows per switching period\n", w, i, w / (e / p) }'
  compare || { echo "  GOAL MISSED (0.5 K)"; status=1; }
  cd "$root"
done
[ "${COMPARE_ONLY:-0}" = 1 ] && exit $status

commands=()
for end in "${ends[@]}"; do
  commands+=(-n "etherm $end s" "cd $work/$end && $bin/etherm-batch tran --no-plot buck_tran")
  commands+=(-n "direct $end s" "cd $work/$end && ngspice -b buck_direct.cir")
done
hyperfine --warmup 0 --runs "$runs" --export-json "$work/times.json" --style basic \
  --output null "${commands[@]}" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
ends = sorted({c.split()[1] for c in r}, key=float)
print("| end time | etherm-batch | direct | etherm / direct |")
print("|---|---|---|---|")
for e in ends:
    a, b = r[f"etherm {e} s"], r[f"direct {e} s"]
    print(f"| {float(e)*1e3:g} ms | {a:.2f} s | {b:.2f} s | {a/b:.1f} |")
PY
exit $status
