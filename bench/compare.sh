#!/usr/bin/env bash
# Times two or more drmpi executables (builds of different commits, compilers
# or options) on one request, alternated round by round, whole processes, and
# prints each one's median and quartiles of wall-clock time and its median
# against the first one's.
#
#   bench/compare.sh "10 0 1 1000000" 15 old/drmpi build/drmpi build-native/drmpi
#
# The first argument is the four answers, the second the number of rounds.
# Each executable runs in a temporary folder, its answers read from a file;
# a run that does not end with status 0 stops the script.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: bench/compare.sh \"BASE ALPHABET ID N\" ROUNDS DRMPI..." >&2
  exit 2
fi
answers=$1 rounds=$2
shift 2
exes=()
for e in "$@"; do
  [ -x "$e" ] || { echo "bench/compare.sh: $e: not an executable" >&2; exit 2; }
  exes+=("$(cd "$(dirname "$e")" && pwd)/$(basename "$e")")
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# shellcheck disable=SC2086  # the answers are words
printf '%s\n' $answers >answers

declare -A times
for ((r = 0; r < rounds; r++)); do
  for ((i = 0; i < ${#exes[@]}; i++)); do
    k=$(((i + r) % ${#exes[@]}))   # a different executable starts each round
    start=${EPOCHREALTIME/./}
    "${exes[$k]}" <answers >/dev/null || { echo "bench/compare.sh: ${exes[$k]} failed" >&2; exit 1; }
    end=${EPOCHREALTIME/./}
    times[$k]+="$((end - start)) "
  done
done

# The q-th quantile (0..1) of microseconds, in milliseconds with one decimal.
quantile() { tr ' ' '\n' | grep . | sort -n | awk -v q="$1" '{a[NR] = $1} END {i = int(q * (NR - 1)) + 1; printf "%.1f", a[i] / 1000}'; }

echo "$answers, $rounds rounds, alternated; wall-clock milliseconds: median (first quartile-third quartile)"
first=
for ((k = 0; k < ${#exes[@]}; k++)); do
  med=$(quantile 0.5 <<<"${times[$k]}")
  [ -n "$first" ] || first=$med
  printf '%s  %s (%s-%s)  %s\n' "$(echo "scale=3; $med / $first" | bc | sed 's/^\./0./')" "$med" \
    "$(quantile 0.25 <<<"${times[$k]}")" "$(quantile 0.75 <<<"${times[$k]}")" "${exes[$k]#"$work"/}"
done
