#!/usr/bin/env bash
# The benchmark, in one command: installs what it needs (as root; otherwise
# prints the apt-get line), builds drmpi and its peers, and times them on the
# same job: Pi to N decimal digits written to a file, one thread, whole
# processes. The peers: GMP (a Chudnovsky binary splitting with mpz), MPFR
# (mpfr_const_pi and mpfr_get_str), CLN (pi() printed in decimal) and Arb
# (arb_const_pi and arb_get_str).
#
# For every N from 10^4 to drmpi's decimal capacity 1,310,700, each program
# runs RUNS times (RUNS_SHORT times below 10^6, where a run is short and the
# spread wide), alternated round by round; the table gives the medians and
# drmpi / the fastest peer, with the range of that ratio over the rounds, and
# a second table the peak memory of each (one more run each, under
# /usr/bin/time).
# Every peer's digits are compared with drmpi's at every N. Then drmpi's time
# by stage, what the product checks cost, the rounding error at the
# capacity of bases 3, 10 (IDs 1 to 3), 26 and 62, and bases 3, 10, 26 and 62
# at their capacity against GMP writing as many decimal digits as they hold.
# Last, the chart of time against digits (gnuplot).
#
#   bench/run.sh                   results in build-bench/results/ (not tracked)
#   bench/run.sh --refresh-readme  the same, then copies the chart, its data
#                                  and this output (report.md) to bench/results/
#                                  and puts the output into README.md's Figures,
#                                  between its two bench/run.sh markers
#   RUNS=9 bench/run.sh            rounds per N from 10^6 on (default 7)
#   RUNS_SHORT=31 bench/run.sh     rounds per N below 10^6 (default 21)
#   SIZES="100000 1000000" bench/run.sh   these N only
#   BUILDS="native avx2" bench/run.sh     other builds of drmpi beside the default
#                                  one, each timed like a program and compared with
#                                  the peers in a table of its own: native
#                                  (-DDRMPI_NATIVE=ON, this CPU only), avx2 (kernels
#                                  up to AVX2: what a CPU without AVX-512 runs),
#                                  baseline (the baseline kernels alone)
#
# Everything it prints also goes to results/report.md. Run it on a quiet
# machine: the figures are wall-clock times. It exits with 1 when a peer's
# digits differ from drmpi's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
refresh=0
case "${1:-}" in
  --refresh-readme) refresh=1 ;;
  "") ;;
  *)
    echo "usage: bench/run.sh [--refresh-readme]" >&2
    exit 2
    ;;
esac

. "$root/scripts/packages.sh"
need_packages "The benchmark" cmake g++ bc time gnuplot-nox libgmp-dev libmpfr-dev libcln-dev libflint-arb-dev libflint-dev

runs=${RUNS:-7}
runs_short=${RUNS_SHORT:-21}
# Rounds at n digits.
rounds_at() { if [ "$1" -lt 1000000 ]; then echo "$runs_short"; else echo "$runs"; fi; }
started=$SECONDS
build="$root/build-bench"
results="$build/results"
mkdir -p "$results"

log="$results/build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF -DDRMPI_BENCH=ON &&
  cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log"
  echo "bench/run.sh: the build in build-bench/ failed (the output above is in $log)"
  exit 1
fi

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
  mkdir -p "$dir"
  if ! { cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF "${args[@]}" &&
    cmake --build "$dir" --target drmpi -j "$(nproc)"; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    echo "bench/run.sh: the build in build-bench-$b/ failed"
    exit 1
  fi
  builds+=("drmpi-$b")
done

peers=()
for p in gmp_chudnovsky mpfr_pi cln_pi arb_pi; do
  [ -x "$build/bench/$p" ] && peers+=("$p")
done
programs=(drmpi "${builds[@]}" "${peers[@]}")
read -r -a sizes <<<"${SIZES:-10000 30000 100000 300000 1000000 1310700}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Runs one program on n decimal digits in $work; leaves its wall-clock
# microseconds in $elapsed. drmpi reads its answers from a file written
# before the clock starts: a pipe from printf would add a forked shell to its
# time that no peer has.
run_once() {
  local prog=$1 n=$2 start end exe=
  case "$prog" in
    drmpi) exe="$build/drmpi" ;;
    drmpi-*) exe="$build-${prog#drmpi-}/drmpi" ;;
  esac
  [ -n "$exe" ] && printf '10\n0\n1\n%s\n' "$n" >"$work/answers"
  start=${EPOCHREALTIME/./}
  if [ -n "$exe" ]; then
    "$exe" <"$work/answers" >/dev/null || { echo "bench/run.sh: $prog failed at N = $n" >&2; exit 1; }
  else
    "$build/bench/$prog" "$n" "$work/$prog.txt" || { echo "bench/run.sh: $prog failed at N = $n" >&2; exit 1; }
  fi
  end=${EPOCHREALTIME/./}
  elapsed=$((end - start))
}

# The largest resident set of one run of a program on n digits, in MiB
# (2^20 bytes) with one decimal.
peak_memory() {
  local prog=$1 n=$2 exe= kb
  case "$prog" in
    drmpi) exe="$build/drmpi" ;;
    drmpi-*) exe="$build-${prog#drmpi-}/drmpi" ;;
  esac
  if [ -n "$exe" ]; then
    printf '10\n0\n1\n%s\n' "$n" >"$work/answers"
    /usr/bin/time -f %M -o "$work/peak" "$exe" <"$work/answers" >/dev/null
  else
    /usr/bin/time -f %M -o "$work/peak" "$build/bench/$prog" "$n" "$work/$prog.txt"
  fi
  kb=$(tail -n 1 "$work/peak")
  mib "$kb"
}

# KiB as MiB with one decimal, rounded.
mib() { local t=$((($1 * 10 + 512) / 1024)); printf '%d.%d' $((t / 10)) $((t % 10)); }

# Seconds with four decimals (a tenth of a millisecond, rounded) from
# microseconds.
sec() { local t=$((($1 + 50) / 100)); printf '%d.%04d' $((t / 10000)) $((t % 10000)); }
# a / b with two decimals, rounded (0.405 is 0.41, not 0.40).
ratio() { LC_ALL=C printf '%.2f' "$(echo "scale=6; $1 / $2" | bc)"; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# The digits after the point that a program wrote for n digits.
drmpi_digits() { sed -n '/Pi =/,$p' "$work/RamnDRM1.txt" | sed '1s/.*Pi = 3\.//; s/^ *[0-9]* //' | tr -d ' \n'; }
peer_digits() { sed 's/^3\.//; s/L0$//' "$work/$1.txt" | tr -d '\n' | cut -c "1-$2"; }

declare -A med low high
declare -A ratio_low ratio_high
differ=()

machine="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores"
system="$(. /etc/os-release && echo "$PRETTY_NAME"), g++ $(g++ -dumpfullversion)"

report() {
  echo "Printed by \`${BUILDS:+BUILDS=\"$BUILDS\" }bench/run.sh$([ "$refresh" = 1 ] && echo ' --refresh-readme')\` (RUNS=$runs, RUNS_SHORT=$runs_short) on $(date -u +%Y-%m-%d):" \
    "$machine, $system; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
  echo
  echo "Pi to N decimal digits written to a file, one thread, whole processes, wall-clock"
  echo "seconds. Each N: $runs rounds from 10^6 on and $runs_short below, every program once per"
  echo "round; the medians. The last"
  echo "column is drmpi / the fastest peer's median, and in brackets the lowest and highest"
  echo "of that ratio over the rounds (drmpi against the fastest peer of the same round)."
  echo "drmpi: base 10, ID 1 (Chudnovsky); gmp_chudnovsky: GMP, mpz binary splitting;"
  echo "mpfr_pi: mpfr_const_pi and mpfr_get_str; cln_pi: CLN, pi() printed in decimal;"
  echo "arb_pi: arb_const_pi and arb_get_str."
  [ ${#builds[@]} -eq 0 ] || echo "drmpi-native, -avx2, -baseline: other builds of drmpi (BUILDS), see below."
  echo

  local n i j k prog t fastest best peer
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
          [ "$(peer_digits "$prog" "$n")" = "$ours" ] || differ+=("$prog at N = $n")
        done
      fi
    done
    for prog in "${programs[@]}"; do
      med[$prog,$n]=$(tr ' ' '\n' <<<"${times[$prog]}" | grep . | median)
      low[$prog,$n]=$(tr ' ' '\n' <<<"${times[$prog]}" | grep . | sort -n | head -1)
      high[$prog,$n]=$(tr ' ' '\n' <<<"${times[$prog]}" | grep . | sort -n | tail -1)
    done
    if [ ${#round_ratios[@]} -gt 0 ]; then
      ratio_low[$n]=$(printf '%s\n' "${round_ratios[@]}" | sort -n | head -1)
      ratio_high[$n]=$(printf '%s\n' "${round_ratios[@]}" | sort -n | tail -1)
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

  # The chart's data: the medians in seconds, one line per N.
  {
    echo "# digits ${programs[*]} (median seconds; bench/run.sh, $(date -u +%Y-%m-%d))"
    for n in "${sizes[@]}"; do
      line=$n
      for prog in "${programs[@]}"; do line+=" $(sec "${med[$prog,$n]}")"; done
      echo "$line"
    done
  } >"$results/time_vs_digits.dat"

  local m=1000000
  echo "drmpi's time by stage, base 10, ID 1, N = $m (bench/stage_bench, in one process):"
  echo
  echo '```'
  (cd "$work" && "$build/bench/stage_bench" 10 0 1 "$m")
  echo '```'
  echo

  # What the product checks cost: the same run in-process with and without them.
  local checked=() unchecked=() with without request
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
  for request in "10 1310700" "26 1048560"; do
    set -- $request
    printf 'base %-3s N = %-8s %s\n' "$1" "$2" "$(cd "$work" && "$build/bench/stage_bench" "$1" 0 1 "$2" | grep 'products checked')"
  done
  echo '```'
  echo

  echo "drmpi at the capacity: its total-time line (the same runs, every digit compared with"
  echo "MPFR, are the large tests: scripts/test.sh -L large):"
  echo
  echo "| base | ID | N | total time (s) | rounding error | peak memory (MiB) |"
  echo "|---|---|---|---|---|---|"
  local line kb
  for request in "3 1 2883540" "10 1 1310700" "10 2 1310700" "10 3 1310700" "26 1 1048560" "62 1 786420"; do
    set -- $request
    line=$(cd "$work" && printf '%s\n0\n%s\n%s\n' "$1" "$2" "$3" |
      /usr/bin/time -f %M -o "$work/peak" "$build/drmpi" | grep 'Total Time')
    kb=$(tail -n 1 "$work/peak")
    printf '| %s | %s | %s | %s | %s | %s |\n' "$1" "$2" "$3" "$(sed 's/.*Total Time= *\([0-9.]*\).*/\1/' <<<"$line")" \
      "$(sed 's/.*Rounding Error= *\([0-9.e+-]*\).*/\1/' <<<"$line")" "$(mib "$kb")"
  done
  echo

  # Every base against GMP, which writes decimal digits only: as many of them
  # as the base's digits hold.
  if [ -x "$build/bench/gmp_chudnovsky" ]; then
    echo "Each base at its capacity against GMP: drmpi (ID 1) and gmp_chudnovsky writing as many"
    echo "decimal digits as the N digits of the base hold (N log10 b, rounded up), alternated,"
    echo "$runs rounds; the medians in seconds, and drmpi / gmp_chudnovsky with in brackets the"
    echo "lowest and highest of that ratio over the rounds:"
    echo
    echo "| base | N | decimal digits | drmpi | gmp_chudnovsky | drmpi / gmp_chudnovsky (lowest-highest round) |"
    echo "|---|---|---|---|---|---|"
    local decimal start end ours theirs pair_ratios ours_median theirs_median
    for request in "3 2883540" "10 1310700" "26 1048560" "62 786420"; do
      set -- $request
      decimal=$(awk -v b="$1" -v n="$2" 'BEGIN { x = n * log(b) / log(10); d = int(x); if (d < x) d++; print d }')
      printf '%s\n0\n1\n%s\n' "$1" "$2" >"$work/answers_base"
      ours=() theirs=() pair_ratios=()
      for i in $(seq "$runs"); do
        # Who starts alternates round by round.
        for k in 0 1; do
          start=${EPOCHREALTIME/./}
          if [ $(((i + k) % 2)) = 0 ]; then
            "$build/drmpi" <"$work/answers_base" >/dev/null ||
              { echo "bench/run.sh: drmpi failed in base $1 at N = $2" >&2; exit 1; }
            end=${EPOCHREALTIME/./}
            ours+=($((end - start)))
          else
            "$build/bench/gmp_chudnovsky" "$decimal" "$work/gmp_chudnovsky.txt" ||
              { echo "bench/run.sh: gmp_chudnovsky failed at N = $decimal" >&2; exit 1; }
            end=${EPOCHREALTIME/./}
            theirs+=($((end - start)))
          fi
        done
        pair_ratios+=("$(ratio "${ours[-1]}" "${theirs[-1]}")")
      done
      ours_median=$(printf '%s\n' "${ours[@]}" | median)
      theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
      printf '| %s | %s | %s | %s | %s | %s (%s-%s) |\n' "$1" "$2" "$decimal" "$(sec "$ours_median")" \
        "$(sec "$theirs_median")" "$(ratio "$ours_median" "$theirs_median")" "$(printf '%s\n' "${pair_ratios[@]}" | sort -n | head -1)" \
        "$(printf '%s\n' "${pair_ratios[@]}" | sort -n | tail -1)"
    done
    echo
  fi

  local colors=(dark-green blue dark-orange red dark-violet brown) col=3
  {
    echo "set terminal png size 800,500; set output '$results/time_vs_digits.png'"
    echo "set logscale xy; set grid; set key left top; set xrange [8000:1700000]"
    echo "set xlabel 'decimal digits'; set ylabel 'seconds (wall clock, median)'"
    echo "set title 'Pi to a file, one thread: bench/run.sh, $machine, $(date -u +%Y-%m-%d)' noenhanced"
    printf "plot '%s' using 1:2 with linespoints lw 3 lc rgb 'black' title 'drmpi' noenhanced" "$results/time_vs_digits.dat"
    for prog in "${peers[@]}"; do
      printf ", '%s' using 1:%d with linespoints lw 1.5 lc rgb '%s' title '%s' noenhanced" \
        "$results/time_vs_digits.dat" "$col" "${colors[$((col - 3))]}" "$prog"
      col=$((col + 1))
    done
    echo
  } | gnuplot
  echo "The chart time_vs_digits.png is drawn from time_vs_digits.dat, the medians above."
  echo "bench/run.sh took $((SECONDS - started)) s."
  [ ${#differ[@]} -eq 0 ]
}

status=0
report | tee "$results/report.md" || status=$?
if [ "$status" = 0 ] && [ "$refresh" = 1 ]; then
  mkdir -p "$root/bench/results"
  cp "$results/time_vs_digits.dat" "$results/time_vs_digits.png" "$results/report.md" "$root/bench/results/"
  # The README's copy of the report: the lines between its two markers.
  readme="$root/README.md"
  awk -v report="$results/report.md" '
    /^<!-- bench\/run.sh --refresh-readme: begin/ {
      print
      while ((getline line < report) > 0) print line
      s = 1
      next
    }
    /^<!-- bench\/run.sh --refresh-readme: end/ {s = 0; done = 1}
    !s {print}
    END {if (!done) exit 1}
  ' "$readme" >"$work/README.md" && cat "$work/README.md" >"$readme"
  echo "bench/run.sh: bench/results/ (report.md, the chart and its data) and README.md's figures now hold this run"
else
  echo "bench/run.sh: results in build-bench/results/ (report.md, time_vs_digits.dat, time_vs_digits.png)"
fi
exit "$status"
