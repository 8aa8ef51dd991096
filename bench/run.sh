#!/usr/bin/env bash
# The benchmark, in one command: installs what it needs (as root; otherwise
# prints the apt-get line), builds drmpi and its peers, and times them on the
# same job: Pi to N decimal digits written to a file, one thread, whole
# processes. The peers: GMP (a Chudnovsky binary splitting with mpz), MPFR
# (mpfr_const_pi and mpfr_get_str), CLN (pi() printed in decimal), Arb
# (arb_const_pi and arb_get_str) and, where it is found, FLINT 3 (the same
# calls on the library that Arb became, with its own vectorized FFT).
#
# FLINT 3 is found, in this order:
#   FLINT3_PREFIX=DIR    a FLINT 3 built from source: DIR/bin/flint3_pi and
#                        DIR/bin/flint3_pi_base when they are there, else the
#                        two peer programs (bench/peers/flint3_pi*.c) built
#                        here against DIR/include and DIR/lib
#   the system's         a flint/flint.h of version 3 (Debian 13's
#                        libflint-dev; Debian 12's is FLINT 2, which does not
#                        count), the two peer programs built against it
# and is left out, with a line saying so, where there is none.
#
# For every N of SIZES (by default from 10^4 to drmpi's decimal capacity,
# 1,310,700), each program runs RUNS times (RUNS_SHORT times below 10^6,
# where a run is short and the spread wide), alternated round by round; the
# table gives the medians and drmpi / the fastest peer, with the range of
# that ratio over the rounds, and another the peak memory of each (one more
# run each, under /usr/bin/time). Every peer's digits are compared with
# drmpi's at every N. Then drmpi's time by stage, what the product checks
# cost, drmpi's total-time line and rounding error in bases 3, 10 (IDs 1 to
# 3), 26 and 62, and those bases against GMP (writing as many decimal digits
# as their digits hold) and against FLINT 3's flint3_pi_base (the same digits
# in the same base), with the peak memory of each. Those sections run at the
# largest N of SIZES, or at as many words as it takes in base 10 (at the
# capacity with the default SIZES), so that SIZES limits every one of them.
# Last, the charts of time and of peak memory against digits (gnuplot).
#
#   bench/run.sh                   results in build-bench/results/ (not tracked)
#   bench/run.sh --refresh-readme  the same, then copies the report (report.md),
#                                  the charts and their data to bench/results/,
#                                  and writes the report into docs/figures.md and
#                                  its first table into README.md, each between
#                                  its bench/run.sh markers
#   bench/run.sh --rewrite-docs    no timing: draws the charts and writes
#                                  docs/figures.md and README.md anew from
#                                  bench/results/report.md (after a change to how
#                                  they are drawn or written)
#   RUNS=9 bench/run.sh            rounds per N from 10^6 on (default 7)
#   RUNS_SHORT=31 bench/run.sh     rounds per N below 10^6 (default 21)
#   SIZES="10000 30000" bench/run.sh      these N only (and the sections above
#                                  at the largest of them)
#   BUILDS="native avx2" bench/run.sh     other builds of drmpi beside the default
#                                  one, each timed like a program and compared with
#                                  the peers in a table of its own: native
#                                  (-DDRMPI_NATIVE=ON, this CPU only), avx2 (kernels
#                                  up to AVX2: what a CPU without AVX-512 runs),
#                                  baseline (the baseline kernels alone)
#   CXX=clang++ bench/run.sh       drmpi and the peers built with clang
#
# Everything it prints also goes to results/report.md. Run it on a quiet
# machine: the figures are wall-clock times. It exits with 1 when a peer's
# digits differ from drmpi's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
refresh=0
rewrite=0
case "${1:-}" in
  --refresh-readme) refresh=1 ;;
  --rewrite-docs) rewrite=1 ;;
  "") ;;
  *)
    echo "usage: bench/run.sh [--refresh-readme | --rewrite-docs]" >&2
    exit 2
    ;;
esac

. "$root/scripts/packages.sh"
. "$root/scripts/compiler.sh"

# ---------------------------------------------------------------------------
# The charts and the docs, both drawn from a report.md alone.

# The rows of the first Markdown table after the first line of a file that
# matches a pattern (the header row included, the separator row left out),
# the cells separated by tabs and trimmed.
table_after() {
  awk -v pattern="$1" '
    !found && $0 ~ pattern {found = 1; next}
    found && /^\|/ {
      inside = 1
      if ($0 ~ /^\|(-|\|)*$/) next
      line = $0
      sub(/^\| */, "", line); sub(/ *\|$/, "", line); gsub(/ *\| */, "\t", line)
      print line
      next
    }
    inside {exit}
  ' "$2"
}

# write_chart DIR NAME YLABEL TITLE: DIR/NAME.gp and DIR/NAME.png from DIR/NAME.dat,
# each column of the data drawn under the name its header gives it: drmpi
# thick, the other builds of drmpi dashed, the peers solid.
write_chart() {
  local dir=$1 name=$2 ylabel=$3 title=$4
  local header
  header="$(head -n 1 "$dir/$name.dat")"
  read -r -a columns <<<"${header#\# }"
  local lo hi
  lo=$(awk 'NR > 1 {if (min == "" || $1 < min) min = $1} END {printf "%d", min / 1.3}' "$dir/$name.dat")
  hi=$(awk 'NR > 1 {if ($1 > max) max = $1} END {printf "%d", max * 1.3}' "$dir/$name.dat")
  {
    echo "# $name.png from $name.dat (bench/run.sh): each column under the name in the data's header"
    echo "set terminal pngcairo size 900,560 font ',10'"
    echo "set output '$name.png'"
    echo "set logscale xy; set grid; set key outside right top"
    echo "set xrange [$lo:$hi]"
    echo "set xlabel 'decimal digits'; set ylabel '$ylabel'"
    echo "set title '$title' noenhanced"
    local k style sep="plot "
    for ((k = 1; k < ${#columns[@]}; k++)); do
      case "${columns[$k]}" in
        drmpi) style="lw 3 lc rgb 'black'" ;;
        drmpi-native) style="lw 2 dt 2 lc rgb 'gray30'" ;;
        drmpi-avx2) style="lw 2 dt 3 lc rgb 'gray50'" ;;
        drmpi-*) style="lw 2 dt 4 lc rgb 'gray60'" ;;
        gmp_chudnovsky) style="lw 1.5 lc rgb 'dark-green'" ;;
        mpfr_pi) style="lw 1.5 lc rgb 'blue'" ;;
        cln_pi) style="lw 1.5 lc rgb 'dark-orange'" ;;
        arb_pi) style="lw 1.5 lc rgb 'red'" ;;
        flint3_pi) style="lw 1.5 lc rgb 'dark-violet'" ;;
        *) style="lw 1.5 lc rgb 'brown'" ;;
      esac
      printf "%s'%s.dat' using 1:%d with linespoints %s title '%s' noenhanced" "$sep" "$name" $((k + 1)) "$style" \
        "${columns[$k]}"
      sep=", \\"$'\n'"     "
    done
    echo
  } >"$dir/$name.gp"
  (cd "$dir" && gnuplot "$name.gp")
}

# draw_charts DIR: from DIR/report.md, the data of the charts (the medians of
# its first table, the peak memory of its memory table) and the charts.
draw_charts() {
  local dir=$1 report="$1/report.md"
  local first when machine
  first="$(head -n 1 "$report")"
  when="$(sed -n 's/.* on \([0-9-]*\): .*/\1/p' <<<"$first")"
  machine="$(sed -n 's/.* on [0-9-]*: \(.* cores\),.*/\1/p' <<<"$first")"
  # The medians: the program columns, from drmpi to the one before "fastest peer".
  table_after '^Pi to N decimal digits' "$report" | awk -F'\t' '
    NR == 1 {
      for (i = 2; i <= NF && $i != "fastest peer"; i++) last = i
      printf "# digits"; for (i = 2; i <= last; i++) printf " %s", $i; print ""
      next
    }
    {printf "%s", $1; for (i = 2; i <= last; i++) printf " %s", $i; print ""}
  ' >"$dir/time_vs_digits.dat"
  table_after '^Peak memory of each program' "$report" |
    awk -F'\t' 'NR == 1 {printf "# digits"; for (i = 2; i <= NF; i++) printf " %s", $i; print ""; next}
      {printf "%s", $1; for (i = 2; i <= NF; i++) printf " %s", $i; print ""}' >"$dir/memory_vs_digits.dat"
  write_chart "$dir" time_vs_digits 'seconds (wall clock, median)' \
    "Pi to a file, one thread: time (bench/run.sh, $machine, $when)"
  write_chart "$dir" memory_vs_digits 'peak memory (MiB, largest resident set)' \
    "Pi to a file, one thread: peak memory (bench/run.sh, $machine, $when)"
}

# replace_between FILE BEGIN END CONTENT_FILE: the lines between the line
# that starts with BEGIN and the one that starts with END become the content;
# the file is written only when that changes it.
replace_between() {
  local file=$1 begin=$2 end=$3 content=$4 new
  new="$(mktemp)"
  awk -v begin="$begin" -v end="$end" -v content="$content" '
    index($0, begin) == 1 {print; while ((getline line < content) > 0) print line; s = 1; next}
    index($0, end) == 1 {s = 0; done = 1}
    !s {print}
    END {if (!done) exit 1}
  ' "$file" >"$new" || { rm -f "$new"; echo "bench/run.sh: no markers $begin ... $end in $file" >&2; return 1; }
  if cmp -s "$new" "$file"; then
    rm -f "$new"
  else
    cat "$new" >"$file"
    rm -f "$new"
    echo "bench/run.sh: ${file#"$root"/} written anew"
  fi
}

# write_docs: bench/results/report.md into docs/figures.md, and its first
# line and first table (the medians) into README.md.
write_docs() {
  local report="$root/bench/results/report.md" headline
  headline="$(mktemp)"
  {
    head -n 1 "$report"
    echo
    awk '/^\|/ {inside = 1; print; next} inside {exit}' "$report"
  } >"$headline"
  replace_between "$root/docs/figures.md" "<!-- bench/run.sh --refresh-readme: begin" \
    "<!-- bench/run.sh --refresh-readme: end" "$report"
  replace_between "$root/README.md" "<!-- bench/run.sh --refresh-readme: headline begin" \
    "<!-- bench/run.sh --refresh-readme: headline end" "$headline"
  rm -f "$headline"
}

if [ "$rewrite" = 1 ]; then
  need_packages "bench/run.sh --rewrite-docs" gnuplot-nox
  draw_charts "$root/bench/results"
  write_docs
  echo "bench/run.sh: the charts in bench/results/, docs/figures.md and README.md drawn from bench/results/report.md"
  exit 0
fi

# ---------------------------------------------------------------------------
# The benchmark.

# Debian 12 packages Arb apart from FLINT 2; from Debian 13 on, Arb is part of
# FLINT 3 (libflint-dev).
arb_package=()
if [ "$(. /etc/os-release 2>/dev/null && echo "${ID:-}-${VERSION_ID:-}")" = debian-12 ]; then
  arb_package=(libflint-arb-dev)
fi
# shellcheck disable=SC2046  # the compiler's packages are words
need_packages "The benchmark" cmake make $(compiler_packages) gcc bc time gnuplot-nox libgmp-dev libmpfr-dev \
  libcln-dev libflint-dev "${arb_package[@]}"

runs=${RUNS:-7}
runs_short=${RUNS_SHORT:-21}
# Rounds at n digits.
rounds_at() { if [ "$1" -lt 1000000 ]; then echo "$runs_short"; else echo "$runs"; fi; }
started=$SECONDS
build="$root/build-bench"
results="$build/results"

flint3_prefix="${FLINT3_PREFIX:-}"
if [ -n "$flint3_prefix" ]; then
  [ -d "$flint3_prefix" ] || { echo "bench/run.sh: FLINT3_PREFIX=$flint3_prefix is no folder" >&2; exit 2; }
  flint3_prefix="$(cd "$flint3_prefix" && pwd)"
fi

use_compiler "$build"
mkdir -p "$results"
log="$results/build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF -DDRMPI_BENCH=ON \
  -DFLINT3_PREFIX="$flint3_prefix" && cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log"
  echo "bench/run.sh: the build in build-bench/ failed (the output above is in $log)"
  exit 1
fi
compiler="$(compiler_of "$build")"

# Other builds of drmpi, each in build-bench-<name>/, drmpi alone.
builds=()
for b in ${BUILDS:-}; do
  case "$b" in
    native) args=(-DDRMPI_NATIVE=ON) ;;
    avx2) args=(-DDRMPI_KERNELS=avx2) ;;
    baseline) args=(-DDRMPI_KERNELS=baseline) ;;
    *)
      echo "bench/run.sh: BUILDS takes native, avx2 and baseline, not $b" >&2
      exit 2
      ;;
  esac
  dir="$build-$b"
  use_compiler "$dir"
  if ! { cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF "${args[@]}" &&
    cmake --build "$dir" --target drmpi -j "$(nproc)"; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    echo "bench/run.sh: the build in build-bench-$b/ failed"
    exit 1
  fi
  builds+=("drmpi-$b")
done

# FLINT 3: the programs of FLINT3_PREFIX, else those built here (where this
# configure found a FLINT 3: older ones may linger in the folder), else none.
flint3_bin=
flint3_from=
flint3_version=
built_flint3="$(sed -n 's/^-- bench: FLINT \([^ ]*\) (.*): flint3_pi and flint3_pi_base$/\1/p' "$log")"
if [ -n "$flint3_prefix" ] && [ -x "$flint3_prefix/bin/flint3_pi" ] && [ -x "$flint3_prefix/bin/flint3_pi_base" ]; then
  flint3_bin="$flint3_prefix/bin"
  flint3_from="bin/ of FLINT3_PREFIX=$flint3_prefix"
  if [ -f "$flint3_prefix/include/flint/flint.h" ]; then
    flint3_version="$(sed -n 's/^#define FLINT_VERSION "\(.*\)"$/\1/p' "$flint3_prefix/include/flint/flint.h")"
  fi
elif [ -n "$built_flint3" ]; then
  flint3_bin="$build/bench"
  flint3_from="bench/peers/flint3_pi*.c built against the FLINT 3 of ${flint3_prefix:-the system}"
  flint3_version=$built_flint3
elif [ -n "$flint3_prefix" ]; then
  echo "bench/run.sh: FLINT3_PREFIX=$flint3_prefix holds neither bin/flint3_pi and bin/flint3_pi_base nor a FLINT 3" \
    "to build them against (include/flint/flint.h of version 3, lib/libflint.so)" >&2
  exit 2
fi

peers=()
for p in gmp_chudnovsky mpfr_pi cln_pi arb_pi; do
  [ -x "$build/bench/$p" ] && peers+=("$p")
done
[ -z "$flint3_bin" ] || peers+=(flint3_pi)
programs=(drmpi "${builds[@]}" "${peers[@]}")
read -r -a sizes <<<"${SIZES:-10000 30000 100000 300000 1000000 1310700}"
for n in "${sizes[@]}"; do
  if ! [[ "$n" =~ ^[1-9][0-9]*$ ]] || [ "$n" -gt 1310700 ]; then
    echo "bench/run.sh: SIZES takes whole numbers from 1 to 1310700, not $n" >&2
    exit 2
  fi
done
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -n 1)
# The sections at one N per base: as many words as the largest N takes in
# base 10 (5 digits a word), which is each base's capacity where that N is
# base 10's.
words=$(((largest + 4) / 5))
if [ "$words" = 262140 ]; then
  at_words="at its capacity (262140 words)"
else
  at_words="at $words words (as many as N = $largest of SIZES in base 10)"
fi
digits_per_word() { case "$1" in 3) echo 11 ;; 10) echo 5 ;; 26) echo 4 ;; 62) echo 3 ;; esac; }
stage_n=$((largest < 1000000 ? largest : 1000000))

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# The executable of a program of the table.
exe_of() {
  case "$1" in
    drmpi) echo "$build/drmpi" ;;
    drmpi-*) echo "$build-${1#drmpi-}/drmpi" ;;
    flint3_pi | flint3_pi_base) echo "$flint3_bin/$1" ;;
    *) echo "$build/bench/$1" ;;
  esac
}

# Runs one program on n decimal digits in $work; leaves its wall-clock
# microseconds in $elapsed. drmpi reads its answers from a file written
# before the clock starts: a pipe from printf would add a forked shell to its
# time that no peer has.
run_once() {
  local prog=$1 n=$2 start end exe
  exe="$(exe_of "$prog")"
  case "$prog" in drmpi*) printf '10\n0\n1\n%s\n' "$n" >"$work/answers" ;; esac
  start=${EPOCHREALTIME/./}
  case "$prog" in
    drmpi*) "$exe" <"$work/answers" >/dev/null ;;
    *) "$exe" "$n" "$work/$prog.txt" ;;
  esac || { echo "bench/run.sh: $prog failed at N = $n" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  elapsed=$((end - start))
}

# KiB as MiB with one decimal, rounded.
mib() { local t=$((($1 * 10 + 512) / 1024)); printf '%d.%d' $((t / 10)) $((t % 10)); }

# The largest resident set of one run of a command, in MiB (2^20 bytes) with
# one decimal: peak ANSWERS_FILE COMMAND... (ANSWERS_FILE for standard
# input, /dev/null for none).
peak() {
  local input=$1
  shift
  /usr/bin/time -f %M -o "$work/peak" "$@" <"$input" >/dev/null ||
    { echo "bench/run.sh: $* failed" >&2; exit 1; }
  mib "$(tail -n 1 "$work/peak")"
}

# The peak memory of a program of the table on n decimal digits.
peak_memory() {
  local prog=$1 n=$2 exe
  exe="$(exe_of "$prog")"
  case "$prog" in
    drmpi*)
      printf '10\n0\n1\n%s\n' "$n" >"$work/answers"
      peak "$work/answers" "$exe"
      ;;
    *) peak /dev/null "$exe" "$n" "$work/$prog.txt" ;;
  esac
}

# Seconds with four decimals (a tenth of a millisecond, rounded) from
# microseconds.
sec() { local t=$((($1 + 50) / 100)); printf '%d.%04d' $((t / 10000)) $((t % 10000)); }
# a / b with two decimals, rounded (0.405 is 0.41, not 0.40).
ratio() { LC_ALL=C printf '%.2f' "$(echo "scale=6; $1 / $2" | bc)"; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
lowest() { sort -n | head -n 1; }
highest() { sort -n | tail -n 1; }

# The digits after the point that a program wrote: drmpi's (any base, from its
# file), a decimal peer's (n of them), flint3_pi_base's (the last n characters
# of its file, letters in drmpi's order: above base 36 its alphabet is
# 0-9A-Za-z, drmpi's 0-9a-zA-Z).
drmpi_digits() { sed -n '/Pi =/,$p' "$work/RamnDRM1.txt" | sed '1s/.*Pi = 3\.//; s/^ *[0-9]* //' | tr -d ' \n'; }
peer_digits() { sed 's/^3\.//; s/L0$//' "$work/$1.txt" | tr -d '\n' | cut -c "1-$2"; }
flint3_base_digits() {
  if [ "$1" -gt 36 ]; then tail -c "$2" "$work/flint3_pi_base.txt" | tr 'a-zA-Z' 'A-Za-z'; else tail -c "$2" "$work/flint3_pi_base.txt"; fi
}

declare -A med low high
declare -A ratio_low ratio_high
differ=()

machine="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //' || uname -m), $(nproc) cores"
system="$(. /etc/os-release && echo "$PRETTY_NAME"), $compiler"

report() {
  local command="bench/run.sh" settings="RUNS=$runs, RUNS_SHORT=$runs_short"
  [ "$refresh" = 0 ] || command+=" --refresh-readme"
  [ -z "${FLINT3_PREFIX:-}" ] || command="FLINT3_PREFIX=... $command"
  [ -z "${BUILDS:-}" ] || command="BUILDS=\"$BUILDS\" $command"
  [ -z "${SIZES:-}" ] || settings+=", SIZES=\"$SIZES\""
  echo "Printed by \`$command\` ($settings) on $(date -u +%Y-%m-%d):" \
    "$machine, $system; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
  echo
  echo "Pi to N decimal digits written to a file, one thread, whole processes, wall-clock"
  echo "seconds. Each N: $runs rounds from 10^6 on and $runs_short below, every program once per"
  echo "round; the medians. The last"
  echo "column is drmpi / the fastest peer's median, and in brackets the lowest and highest"
  echo "of that ratio over the rounds (drmpi against the fastest peer of the same round)."
  echo "drmpi: base 10, ID 1 (Chudnovsky); gmp_chudnovsky: GMP, mpz binary splitting;"
  echo "mpfr_pi: mpfr_const_pi and mpfr_get_str; cln_pi: CLN, pi() printed in decimal;"
  echo "arb_pi: arb_const_pi and arb_get_str (Arb 2)."
  if [ -n "$flint3_bin" ]; then
    echo "flint3_pi: arb_const_pi and arb_get_str on FLINT ${flint3_version:-3}, whose products use its own"
    echo "vectorized FFT; it rounds its last digit, so its digits are compared with drmpi's but"
    echo "for the last one. Its programs: $flint3_from."
  else
    echo "No FLINT 3 here (FLINT3_PREFIX, or a system FLINT 3): no flint3_pi."
  fi
  [ ${#builds[@]} -eq 0 ] || echo "drmpi-native, -avx2, -baseline: other builds of drmpi (BUILDS), see below."
  echo

  local n i j k prog fastest best peer
  for n in "${sizes[@]}"; do
    declare -A times=()
    local round_ratios=()
    for i in $(seq "$(rounds_at "$n")"); do
      declare -A this_round=()
      # A different program starts each round.
      for j in "${!programs[@]}"; do
        k=$(((j + i) % ${#programs[@]}))
        prog=${programs[$k]}
        run_once "$prog" "$n"
        times[$prog]+="$elapsed "
        this_round[$prog]=$elapsed
      done
      best=
      for prog in "${peers[@]}"; do
        if [ -z "$best" ] || [ "${this_round[$prog]}" -lt "$best" ]; then best=${this_round[$prog]}; fi
      done
      [ -n "$best" ] && round_ratios+=("$(ratio "${this_round[drmpi]}" "$best")")
      # The programs must agree on the digits: every peer's against drmpi's.
      if [ "$i" = 1 ]; then
        local ours
        ours=$(drmpi_digits)
        [ "${#ours}" = "$n" ] || differ+=("drmpi wrote ${#ours} digits for N = $n")
        for prog in "${peers[@]}"; do
          if [ "$prog" = flint3_pi ]; then
            [ "$(peer_digits "$prog" "$((n - 1))")" = "${ours:0:n-1}" ] || differ+=("$prog at N = $n")
          else
            [ "$(peer_digits "$prog" "$n")" = "$ours" ] || differ+=("$prog at N = $n")
          fi
        done
      fi
    done
    for prog in "${programs[@]}"; do
      med[$prog,$n]=$(tr ' ' '\n' <<<"${times[$prog]}" | grep . | median)
      low[$prog,$n]=$(tr ' ' '\n' <<<"${times[$prog]}" | grep . | lowest)
      high[$prog,$n]=$(tr ' ' '\n' <<<"${times[$prog]}" | grep . | highest)
    done
    if [ ${#round_ratios[@]} -gt 0 ]; then
      ratio_low[$n]=$(printf '%s\n' "${round_ratios[@]}" | lowest)
      ratio_high[$n]=$(printf '%s\n' "${round_ratios[@]}" | highest)
    fi
    unset times
  done

  printf '| N | %s | fastest peer | drmpi / fastest (lowest-highest round) |\n' "$(printf '%s | ' "${programs[@]}" | sed 's/ | $//')"
  printf '|---|%s---|---|\n' "$(printf -- '---|%.0s' "${programs[@]}")"
  for n in "${sizes[@]}"; do
    fastest=
    for prog in "${peers[@]}"; do
      if [ -z "$fastest" ] || [ "${med[$prog,$n]}" -lt "${med[$fastest,$n]}" ]; then fastest=$prog; fi
    done
    printf '| %s |' "$n"
    for prog in "${programs[@]}"; do printf ' %s |' "$(sec "${med[$prog,$n]}")"; done
    if [ -n "$fastest" ]; then
      printf ' %s | %s (%s-%s) |\n' "$fastest" "$(ratio "${med[drmpi,$n]}" "${med[$fastest,$n]}")" \
        "${ratio_low[$n]}" "${ratio_high[$n]}"
    else
      printf ' none | |\n'
    fi
  done
  if [ ${#builds[@]} -gt 0 ]; then
    local kernels
    kernels=$(cd "$work" && "$build/bench/stage_bench" 10 0 1 1000 | awk '/vector kernels/ {print $3}')
    echo
    echo "The builds of drmpi against the peers (medians of the same rounds): drmpi is the"
    echo "default build, which runs on any x86-64 CPU and picks its kernels at start (on this"
    echo "CPU $kernels); drmpi-native is compiled for this CPU alone (-DDRMPI_NATIVE=ON);"
    echo "drmpi-avx2 has kernels up to AVX2 (-DDRMPI_KERNELS=avx2), as the default build"
    echo "runs on a CPU without AVX-512; drmpi-baseline has the baseline kernels alone."
    echo
    printf '| N | build |%s\n' "$(printf ' / %s |' "${peers[@]}")"
    printf '|---|---|%s\n' "$(printf -- '---|%.0s' "${peers[@]}")"
    for n in "${sizes[@]}"; do
      for prog in drmpi "${builds[@]}"; do
        printf '| %s | %s |' "$n" "$prog"
        for peer in "${peers[@]}"; do printf ' %s |' "$(ratio "${med[$prog,$n]}" "${med[$peer,$n]}")"; done
        echo
      done
    done
  fi
  echo
  echo "The lowest and the highest time of each program over the rounds (seconds):"
  echo
  printf '| N | %s |\n' "$(printf '%s | ' "${programs[@]}" | sed 's/ | $//')"
  printf '|---|%s\n' "$(printf -- '---|%.0s' "${programs[@]}")"
  for n in "${sizes[@]}"; do
    printf '| %s |' "$n"
    for prog in "${programs[@]}"; do printf ' %s-%s |' "$(sec "${low[$prog,$n]}")" "$(sec "${high[$prog,$n]}")"; done
    echo
  done
  echo
  echo "Peak memory of each program (the largest resident set, /usr/bin/time %M, one run each;"
  echo "MiB, 2^20 bytes):"
  echo
  printf '| N | %s |\n' "$(printf '%s | ' "${programs[@]}" | sed 's/ | $//')"
  printf '|---|%s\n' "$(printf -- '---|%.0s' "${programs[@]}")"
  for n in "${sizes[@]}"; do
    printf '| %s |' "$n"
    for prog in "${programs[@]}"; do printf ' %s |' "$(peak_memory "$prog" "$n")"; done
    echo
  done
  echo
  if [ ${#differ[@]} -eq 0 ]; then
    echo "Digits: at every N every peer wrote the same N digits as drmpi."
  else
    echo "DIGITS DIFFER: ${differ[*]}"
  fi
  echo

  local m=$stage_n
  echo "drmpi's time by stage, base 10, ID 1, N = $m (bench/stage_bench, in one process):"
  echo
  echo '```'
  (cd "$work" && "$build/bench/stage_bench" 10 0 1 "$m")
  echo '```'
  echo

  # What the product checks cost: the same run in-process with and without them.
  local checked=() unchecked=() with without base n_base
  for i in $(seq "$runs"); do
    checked+=("$(cd "$work" && "$build/bench/stage_bench" 10 0 1 "$m" | awk '/whole run/ {print $3}')")
    unchecked+=("$(cd "$work" && "$build/bench/stage_bench_unchecked" 10 0 1 "$m" | awk '/whole run/ {print $3}')")
  done
  with=$(printf '%s\n' "${checked[@]}" | median)
  without=$(printf '%s\n' "${unchecked[@]}" | median)
  printf 'The product checks at N = %s: %.3f s with them, %.3f s without (bench/stage_bench and\n' "$m" "$with" "$without"
  printf 'bench/stage_bench_unchecked, in-process medians of %s runs each): %+.1f%%. Products checked:\n' "$runs" \
    "$(echo "scale=4; ($with - $without) * 100 / $without" | bc)"
  echo
  echo '```'
  for base in 10 26; do
    n_base=$((words * $(digits_per_word "$base")))
    printf 'base %-3s N = %-8s %s\n' "$base" "$n_base" \
      "$(cd "$work" && "$build/bench/stage_bench" "$base" 0 1 "$n_base" | grep 'products checked')"
  done
  echo '```'
  echo

  echo "drmpi in bases 3, 10, 26 and 62, each $at_words: its total-time line and its peak"
  echo "memory (the runs at the capacity, every digit compared with MPFR, are the large tests:"
  echo "scripts/test.sh -L large):"
  echo
  echo "| base | ID | N | total time (s) | rounding error | peak memory (MiB) |"
  echo "|---|---|---|---|---|---|"
  local line request id
  for request in "3 1" "10 1" "10 2" "10 3" "26 1" "62 1"; do
    read -r base id <<<"$request"
    n_base=$((words * $(digits_per_word "$base")))
    line=$(cd "$work" && printf '%s\n0\n%s\n%s\n' "$base" "$id" "$n_base" |
      /usr/bin/time -f %M -o "$work/peak" "$build/drmpi" | grep 'Total Time')
    printf '| %s | %s | %s | %s | %s | %s |\n' "$base" "$id" "$n_base" "$(sed 's/.*Total Time= *\([0-9.]*\).*/\1/' <<<"$line")" \
      "$(sed 's/.*Rounding Error= *\([0-9.e+-]*\).*/\1/' <<<"$line")" "$(mib "$(tail -n 1 "$work/peak")")"
  done
  echo

  # Every base against GMP, which writes decimal digits only (as many of
  # them as the base's digits hold), and against FLINT 3, which writes the
  # same digits in the same base.
  if [ -x "$build/bench/gmp_chudnovsky" ]; then
    local others=(gmp_chudnovsky) other
    [ -z "$flint3_bin" ] || others+=(flint3_pi_base)
    echo "Each base $at_words against GMP$([ -n "$flint3_bin" ] && echo ' and FLINT 3'): drmpi (ID 1);"
    echo "gmp_chudnovsky writing as many decimal digits as the N digits of the base hold (N log10 b,"
    echo "rounded up)$([ -n "$flint3_bin" ] && echo '; flint3_pi_base writing the same N digits in the same base')."
    echo "Alternated, $runs rounds; the medians in seconds, and drmpi / each peer with in brackets"
    echo "the lowest and highest of that ratio over the rounds:"
    echo
    printf '| base | N | decimal digits | drmpi |%s%s\n' "$(printf ' %s |' "${others[@]}")" \
      "$(printf ' drmpi / %s (lowest-highest round) |' "${others[@]}")"
    printf '|---|---|---|---|%s\n' "$(printf -- '---|---|%.0s' "${others[@]}")"
    local decimal start end count
    declare -A base_times=() base_ratios=() base_memory=()
    for base in 3 10 26 62; do
      n_base=$((words * $(digits_per_word "$base")))
      decimal=$(awk -v b="$base" -v n="$n_base" 'BEGIN { x = n * log(b) / log(10); d = int(x); if (d < x) d++; print d }')
      printf '%s\n0\n1\n%s\n' "$base" "$n_base" >"$work/answers_base"
      local contenders=(drmpi "${others[@]}")
      count=${#contenders[@]}
      for prog in "${contenders[@]}"; do base_times[$prog]=""; done
      for other in "${others[@]}"; do base_ratios[$other]=""; done
      for i in $(seq "$runs"); do
        declare -A this_round=()
        # Who starts rotates round by round.
        for j in "${!contenders[@]}"; do
          prog=${contenders[$(((j + i) % count))]}
          start=${EPOCHREALTIME/./}
          case "$prog" in
            drmpi) "$build/drmpi" <"$work/answers_base" >/dev/null ;;
            gmp_chudnovsky) "$build/bench/gmp_chudnovsky" "$decimal" "$work/gmp_chudnovsky.txt" ;;
            flint3_pi_base) "$flint3_bin/flint3_pi_base" "$n_base" "$base" "$work/flint3_pi_base.txt" ;;
          esac || { echo "bench/run.sh: $prog failed in base $base at N = $n_base" >&2; exit 1; }
          end=${EPOCHREALTIME/./}
          base_times[$prog]+="$((end - start)) "
          this_round[$prog]=$((end - start))
        done
        for other in "${others[@]}"; do base_ratios[$other]+="$(ratio "${this_round[drmpi]}" "${this_round[$other]}") "; done
        if [ "$i" = 1 ] && [ -n "$flint3_bin" ]; then
          [ "$(flint3_base_digits "$base" "$n_base")" = "$(drmpi_digits)" ] ||
            differ+=("flint3_pi_base in base $base at N = $n_base")
        fi
      done
      printf '| %s | %s | %s |' "$base" "$n_base" "$decimal"
      for prog in "${contenders[@]}"; do
        printf ' %s |' "$(sec "$(tr ' ' '\n' <<<"${base_times[$prog]}" | grep . | median)")"
      done
      for other in "${others[@]}"; do
        printf ' %s (%s-%s) |' \
          "$(ratio "$(tr ' ' '\n' <<<"${base_times[drmpi]}" | grep . | median)" "$(tr ' ' '\n' <<<"${base_times[$other]}" | grep . | median)")" \
          "$(tr ' ' '\n' <<<"${base_ratios[$other]}" | grep . | lowest)" "$(tr ' ' '\n' <<<"${base_ratios[$other]}" | grep . | highest)"
      done
      echo
      base_memory[$base]="$(peak "$work/answers_base" "$build/drmpi") | $(peak /dev/null "$build/bench/gmp_chudnovsky" "$decimal" "$work/gmp_chudnovsky.txt") |"
      [ -z "$flint3_bin" ] ||
        base_memory[$base]+=" $(peak /dev/null "$flint3_bin/flint3_pi_base" "$n_base" "$base" "$work/flint3_pi_base.txt") |"
    done
    echo
    echo "Their peak memory (MiB, one run each, /usr/bin/time %M):"
    echo
    printf '| base | N | drmpi |%s\n' "$(printf ' %s |' "${others[@]}")"
    printf '|---|---|---|%s\n' "$(printf -- '---|%.0s' "${others[@]}")"
    for base in 3 10 26 62; do
      printf '| %s | %s | %s\n' "$base" "$((words * $(digits_per_word "$base")))" "${base_memory[$base]}"
    done
    echo
    if [ -n "$flint3_bin" ]; then
      if printf '%s\n' "${differ[@]}" | grep -q 'flint3_pi_base'; then
        echo "DIGITS DIFFER: flint3_pi_base and drmpi (see the line above the first table)."
      else
        echo "Digits: in every base flint3_pi_base wrote the same N digits as drmpi."
      fi
      echo
    fi
  fi

  echo "The charts time_vs_digits.png and memory_vs_digits.png are drawn from the first table and"
  echo "the peak memory table above (time_vs_digits.dat, memory_vs_digits.dat)."
  echo "bench/run.sh took $((SECONDS - started)) s."
  [ ${#differ[@]} -eq 0 ]
}

status=0
report | tee "$results/report.md" || status=$?
if [ "$status" = 0 ]; then
  draw_charts "$results"
fi
if [ "$status" = 0 ] && [ "$refresh" = 1 ]; then
  mkdir -p "$root/bench/results"
  for f in report.md time_vs_digits.dat time_vs_digits.gp time_vs_digits.png memory_vs_digits.dat \
    memory_vs_digits.gp memory_vs_digits.png; do
    cp "$results/$f" "$root/bench/results/"
  done
  write_docs
  echo "bench/run.sh: bench/results/ (report.md, the charts and their data), docs/figures.md and README.md's headline now hold this run"
else
  echo "bench/run.sh: results in build-bench/results/ (report.md, the charts and their data)"
fi
exit "$status"
