# Shared by the bench scripts, which source it first: strict mode, and the repository's root
# as the current folder and $root.
# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # cpu_runs comes from the script, root and bin go to it
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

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

# The folders the DC benches run in, as the array folders: TMPDIR (normally /tmp, on ext4) and
# /dev/shm (tmpfs) where it exists.
set_dc_folders() {
  folders=("${TMPDIR:-/tmp}")
  if [ -d /dev/shm ]; then folders+=(/dev/shm); fi
}

# A new folder $work in folder $2 named after $1, removed when the script ends, as the current
# folder with the DC problems in it (write_dc_problems).
enter_dc_work() {
  work=$(mktemp -d "$2/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  write_dc_problems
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

# The accepted temperatures of table $1 (time, then a column a device, after two header lines)
# beside ngspice's own self-heating solution $2 (wrdata: time, then the rise of device d in
# column 2d) for $3 devices, the direct temperature being 295 K plus the rise interpolated
# linearly at each accepted time. Prints "ROWS LAST_TIME", then a line a device: the largest
# |difference|, its time, the last accepted temperature and the direct one there; every number
# in full precision.
direct_differences() {
  tr -d '\r' <"$1" | awk -v direct="$2" -v n_dev="$3" '
    BEGIN {
      n = 0
      while ((getline line < direct) > 0) {
        split(line, f, " "); t[n] = f[1]
        for (d = 1; d <= n_dev; d++) r[d, n] = f[2 * d]
        n++
      }
      k = 0
    }
    FNR <= 2 { next }
    {
      x = $1 + 0
      while (k < n - 2 && t[k + 1] < x) k++
      w = t[k + 1] > t[k] ? (x - t[k]) / (t[k + 1] - t[k]) : 0
      if (w < 0) w = 0
      if (w > 1) w = 1
      for (d = 1; d <= n_dev; d++) {
        D[d] = 295 + r[d, k] + w * (r[d, k + 1] - r[d, k])
        T[d] = $(d + 1)
        e = T[d] - D[d]
        if (e < 0) e = -e
        if (e > m[d]) { m[d] = e; at[d] = x }
      }
      rows++; last = x
    }
    END {
      printf "%d %.17g\n", rows, last
      for (d = 1; d <= n_dev; d++) printf "%.17g %.17g %.17g %.17g\n", m[d], at[d], T[d], D[d]
    }'
}
