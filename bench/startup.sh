#!/usr/bin/env bash
# What a short run spends outside drmpi's own work. Whole processes timed
# as bench/run.sh times them (wall clock, alternated round by round), medians
# and quartiles in milliseconds:
#   nolibc     a program that exits at once without the C library: the
#              system's share of any process (fork, exec, exit)
#   libc       a C program that returns at once, linked statically as drmpi
#              is: that and glibc's start-up, which every program pays
#   drmpi N=1  drmpi with the least it can compute: the start, the dialogue,
#              the tables and a file
#   drmpi N    and the same at N digits
#   gmp N      gmp_chudnovsky at N digits (from build-bench/, when built)
# On x86-64, it also times CPUID, which glibc's start-up runs some dozens of
# times to learn the caches: under a hypervisor each one may cost
# microseconds.
#
#   bench/startup.sh               N = 10000, 101 rounds, build/drmpi
#   bench/startup.sh 30000 51      another N, other rounds
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
n=${1:-10000}
rounds=${2:-101}
drmpi="$root/build/drmpi"
gmp="$root/build-bench/bench/gmp_chudnovsky"
[ -x "$drmpi" ] || { echo "bench/startup.sh: no $drmpi: build drmpi first (README, quick start)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >nolibc.c <<'EOF'
void _start(void)
{
#if defined(__x86_64__)
    __asm__ volatile("mov $60, %eax\n xor %edi, %edi\n syscall");
#elif defined(__aarch64__)
    __asm__ volatile("mov x8, #93\n mov x0, #0\n svc #0");
#endif
    for (;;) {
    }
}
EOF
echo 'int main(void) { return 0; }' >libc.c
cc -O2 -static -nostdlib -o nolibc nolibc.c
cc -O2 -static -o libc libc.c
printf '10\n0\n1\n1\n' >answers_1
printf '10\n0\n1\n%s\n' "$n" >answers_n

names=("nolibc" "libc" "drmpi N=1" "drmpi N=$n")
commands=("./nolibc" "./libc" "$drmpi" "$drmpi")
inputs=(/dev/null /dev/null answers_1 answers_n)
if [ -x "$gmp" ]; then
  names+=("gmp N=$n")
  commands+=("$gmp $n $work/gmp.txt")
  inputs+=(/dev/null)
fi

declare -A times
for ((r = 0; r < rounds; r++)); do
  for ((i = 0; i < ${#names[@]}; i++)); do
    k=$(((i + r) % ${#names[@]}))   # a different program starts each round
    start=${EPOCHREALTIME/./}
    # shellcheck disable=SC2086  # a command with its arguments
    ${commands[$k]} <"${inputs[$k]}" >/dev/null || { echo "bench/startup.sh: ${names[$k]} failed" >&2; exit 1; }
    end=${EPOCHREALTIME/./}
    times[$k]+="$((end - start)) "
  done
done

quantile() { tr ' ' '\n' | grep . | sort -n | awk -v q="$1" '{a[NR] = $1} END {i = int(q * (NR - 1)) + 1; printf "%.2f", a[i] / 1000}'; }

echo "$rounds rounds, alternated; wall-clock milliseconds: median (first quartile-third quartile)"
for ((k = 0; k < ${#names[@]}; k++)); do
  printf '%-14s %s (%s-%s)\n' "${names[$k]}" "$(quantile 0.5 <<<"${times[$k]}")" \
    "$(quantile 0.25 <<<"${times[$k]}")" "$(quantile 0.75 <<<"${times[$k]}")"
done

if [ "$(uname -m)" = x86_64 ]; then
  cat >cpuid.c <<'EOF'
#include <cpuid.h>
#include <stdio.h>
#include <time.h>

int main(void)
{
    struct timespec s, e;
    unsigned a, b, c, d, sink = 0;
    clock_gettime(CLOCK_MONOTONIC, &s);
    for (int i = 0; i < 1000; ++i) {
        __cpuid_count(4, i % 4, a, b, c, d);
        sink += a ^ b ^ c ^ d;
    }
    clock_gettime(CLOCK_MONOTONIC, &e);
    const double us = ((e.tv_sec - s.tv_sec) * 1e9 + (e.tv_nsec - s.tv_nsec)) / 1e3 / 1000;
    printf("CPUID: %.2f microseconds each (1000 of leaf 4)%s\n", us, sink == 1 ? " " : "");
    return 0;
}
EOF
  cc -O2 -o cpuid cpuid.c
  ./cpuid
fi
