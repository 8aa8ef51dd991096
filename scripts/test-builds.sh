#!/usr/bin/env bash
# drmpi built for other CPUs and with another compiler, tested as the release
# build is: each build runs the tests that run the program (labels e2e and
# docs, the long "large" runs up to the capacity included) of the release
# build in build/, and scripts/same-output.sh shows that it prints the same
# lines and writes the same files as the release build.
#
#   scripts/test-builds.sh            every build this CPU can run
#   scripts/test-builds.sh haswell    the named builds only
#
# The builds (each in build-<name>/, drmpi alone):
#   x86-64     the x86-64 baseline, baseline kernels only (-march=x86-64)
#   x86-64-v2  SSE4.2 and POPCNT, baseline kernels only (-march=x86-64-v2)
#   haswell    AVX2 and FMA, kernels up to AVX2 (-march=haswell)
#   native     everything for this CPU (-DDRMPI_NATIVE=ON)
#   clang      the default build with clang++
# On another architecture only native and clang apply. Installs what the
# tests need (and clang) as scripts/test.sh does, and builds build/ first.
# The builds but clang use $CXX (else c++), as build/ does; each build names
# its compiler.
# Exits 1 when a build fails or a test or a comparison does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
started=$SECONDS

. "$root/scripts/packages.sh"
. "$root/scripts/compiler.sh"
# shellcheck disable=SC2046  # the compiler's packages are words
need_packages "The build tests" cmake make $(compiler_packages) clang libgtest-dev libgmp-dev libmpfr-dev

# name | a /proc/cpuinfo flag the build needs ("-" for none) | the compiler ("-": $CXX, else c++) | cmake arguments
builds="x86-64|-|-|-DCMAKE_CXX_FLAGS=-march=x86-64 -DDRMPI_KERNELS=baseline
x86-64-v2|sse4_2|-|-DCMAKE_CXX_FLAGS=-march=x86-64-v2 -DDRMPI_KERNELS=baseline
haswell|avx2|-|-DCMAKE_CXX_FLAGS=-march=haswell -DDRMPI_KERNELS=avx2
native|-|-|-DDRMPI_NATIVE=ON
clang|-|clang++|"
if [ "$(uname -m)" != x86_64 ]; then
  builds="$(grep -E '^(native|clang)\|' <<<"$builds")"
fi
if [ $# -gt 0 ]; then
  wanted="$(printf '%s\n' "$@")"
  builds="$(while IFS='|' read -r name rest; do
    if grep -qxF "$name" <<<"$wanted"; then echo "$name|$rest"; fi
  done <<<"$builds")"
fi

use_compiler "$root/build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=ON >"$root/build/configure.log" 2>&1 ||
  { cat "$root/build/configure.log"; exit 1; }
echo "scripts/test-builds.sh: the release build in build/, $(compiler_of "$root/build")"
cmake --build "$root/build" -j "$(nproc)" >"$root/build/build.log" 2>&1 || { cat "$root/build/build.log"; exit 1; }

failed=()
while IFS='|' read -r name flag compiler args; do
  [ -n "$name" ] || continue
  dir="$root/build-$name"
  if [ "$flag" != - ] && ! grep -qw "$flag" /proc/cpuinfo; then
    echo "scripts/test-builds.sh: $name skipped: this CPU has no $flag"
    continue
  fi
  if [ "$compiler" = - ]; then use_compiler "$dir"; else use_compiler "$dir" "$compiler"; fi
  # shellcheck disable=SC2086  # the arguments are words
  if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF "${compiler_args[@]}" $args \
    >"$dir/configure.log" 2>&1; then
    tail -n 30 "$dir/configure.log"
    failed+=("$name: configure")
    continue
  fi
  echo "scripts/test-builds.sh: $name in build-$name/, $(compiler_of "$dir")"
  if ! cmake --build "$dir" --target drmpi -j "$(nproc)" >"$dir/build.log" 2>&1; then
    tail -n 30 "$dir/build.log"
    failed+=("$name: build")
    continue
  fi
  warnings=$(grep -c 'warning:' "$dir/build.log" || true)
  echo "  build: $warnings compiler warnings"
  if [ "$warnings" != 0 ]; then
    grep 'warning:' "$dir/build.log" | sed 's/^/    /'
    failed+=("$name: warnings")
  fi
  "$root/scripts/same-output.sh" "$root/build/drmpi" "$dir/drmpi" | sed 's/^/  /' || failed+=("$name: output")
  t0=$SECONDS
  if DRMPI_TEST_EXE="$dir/drmpi" ctest --test-dir "$root/build" -L 'e2e|docs' -j "$(nproc)" --output-on-failure \
    >"$dir/ctest.log" 2>&1; then
    echo "  tests: $(grep -E '^[0-9]+% tests passed' "$dir/ctest.log") ($((SECONDS - t0)) s)"
  else
    grep -E 'tests passed|\(Failed\)|\(Timeout\)|\*\*\*' "$dir/ctest.log" | sed 's/^/  /'
    failed+=("$name: tests (build-$name/ctest.log)")
  fi
done <<<"$builds"

echo "scripts/test-builds.sh: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "every build passed"
