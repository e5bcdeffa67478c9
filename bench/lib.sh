# Shared by the bench scripts, which source it after `cd` to the repository's root (their $root).
# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # root and cpu_runs come from the script, bin goes to it

# The power diode of examples/diode_dc.
diode_model='IS=2.5E-9 N=1.75 RS=0.042 IKF=10 XTI=3 ISR=1E-10 NR=2 M=0.33 VJ=0.7 EG=1.11 TRS1=0.004'

# Builds etherm-sim and etherm-batch (or the targets given after the folder) as a Release build
# in folder $1 and sets bin to its programs.
build_release() {
  local build=$1
  shift
  [ $# -gt 0 ] || set -- etherm-sim etherm-batch
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 2 --target "$@" >/dev/null
  bin=$root/$build/bin
}

# The median task-clock in ms of $cpu_runs runs of the command (all its processes).
median_cpu() {
  for _ in $(seq "$cpu_runs"); do
    perf stat -e task-clock -x, -o cpu.txt "$@" >/dev/null 2>&1
    awk -F, '/task-clock/ { print $1 }' cpu.txt
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# An 8-point one-diode DC problem as $1.cir and $1.par: 1 to 8 V, 2 ohm in series, 25 K/W.
write_diode_dc8() {
  printf '%s\r\n' 'Power diode with series resistor' 'V1 1 0 DC 1' 'R1 1 2 2' 'D1 2 0 DPWR' \
    ".MODEL DPWR D(T_ABS=27 $diode_model)" '.DC V1 1 9 1' '.PROBE/CSDF V(2) I(D1)' '.END' >"$1.cir"
  printf '%s\r\n' 'DC one diode, 8 points' 1 1 1 9 'DPWR 2 25.0 0' 1 >"$1.par"
}

# ngspice's own self-heating solution of that diode circuit, swept from 1 V to $2 V, titled $1:
# the diode's thermal node with 25 K/W to ground, RTH0 open and CTH0=0; ambient 295 K.
diode_dc_direct_deck() {
  cat <<CIR
$1, self-heating in ngspice
V1 1 0 DC 1
R1 1 2 2
D1 2 0 tj DPWR thermal
RTH tj 0 25
.MODEL DPWR D($diode_model RTH0=1E9 CTH0=0)
.OPTIONS TEMP=21.85
.DC V1 1 $2 1
.end
CIR
}

# The two DC problems of the DC benches in the current folder, with their direct decks: dc8
# (write_diode_dc8) and the bundled diode example, which sweeps 1 V to its end 8 V, which it
# does not compute: 7 points.
write_dc_problems() {
  write_diode_dc8 dc8
  cp "$root/examples/diode_dc/diode_dc.cir" "$root/examples/diode_dc/diode_dc.par" .
  diode_dc_direct_deck dc8 8 >dc8_direct.cir
  diode_dc_direct_deck diode_dc 7 >diode_dc_direct.cir
}

# The windows of the transient run whose run log is wyniki.txt, plus $1: each
# accepted window ends with the next window's start ("t0="); a start that does not move on (a
# window redone at time 0) is no window of its own.
run_log_windows() {
  tr -d '\r' <wyniki.txt | awk -v add="$1" \
    '/^t0=/ { v = substr($0, 4) + 0; if (v > s) { n++; s = v } } END { print n + add }'
}

# Copies problem file $2 to $3 with the end time (its line 3) set to $1.
set_problem_end() {
  awk -v e="$1" 'NR == 3 { printf "%s\r\n", e; next } { print }' "$2" >"$3"
}

# Copies circuit $2 to $3 with the length of its .TRAN line set to $1.
set_tran_end() {
  awk -v e="$1" 'toupper($1) == ".TRAN" { printf "%s %s %s\r\n", $1, $2, e; next } { print }' \
    "$2" >"$3"
}
