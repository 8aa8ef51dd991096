#!/usr/bin/env bash
# Installs what the tests need (as root; otherwise prints the apt-get line),
# builds drmpi and its tests, and runs every test but the long "large" ones:
# first the release build (build/), then, on x86-64, the tests that run the
# program (labels e2e and docs) once more with drmpi built for two other CPUs
# (the x86-64 baseline, build-x86-64/, and AVX2, build-haswell/), then a
# build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
# where the end-to-end tests run the sanitized drmpi. Any sanitizer report
# fails the test that met it, and a failure in any run fails the script.
# Extra arguments go to ctest, in every run, instead of the default selection:
#   scripts/test.sh -L large      the long runs (up to the capacity)
#   scripts/test.sh -R Dialogue   one group
# DRMPI_SANITIZE=0 scripts/test.sh skips the sanitized run, DRMPI_OTHER_CPUS=0
# the runs of the other CPUs' builds. CXX=clang++ scripts/test.sh builds
# everything with clang: a build folder configured with another compiler is
# configured anew (scripts/compiler.sh), and every build names its compiler.
#
# What it prints: a few lines per build when all is well (what was built, any
# compiler warning, ctest's totals); a failing build's whole output; every
# failing test's whole output (ctest --output-on-failure) with ctest's list of
# failures. The full logs stay in each build directory: configure.log,
# build.log and ctest.log. The last lines give the compiler, the time and
# the totals of all runs, where a test counts once in each run that ran it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
started=$SECONDS

. "$root/scripts/packages.sh"
. "$root/scripts/compiler.sh"
# shellcheck disable=SC2046  # the compiler's packages are words
need_packages "The test command" cmake make $(compiler_packages) libgtest-dev libgmp-dev libmpfr-dev dpkg-dev file

if [ $# -eq 0 ]; then
  set -- -LE large
fi

passed_total=0
skipped_total=0
failed_total=0
runs=0

# configure_and_build TITLE DIR TARGET CMAKE_ARGUMENT...
# Configures DIR and builds TARGET there ("all" for everything); a configure
# or build failure ends the script.
configure_and_build() {
  local title=$1 dir=$2 target=$3
  shift 3
  local t0=$SECONDS
  echo "scripts/test.sh: $title in ${dir#"$root"/}/"
  use_compiler "$dir"
  if ! cmake -S "$root" -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "scripts/test.sh: cmake could not configure ${dir#"$root"/}/ (the output above is in configure.log)"
    exit 1
  fi
  if ! cmake --build "$dir" --target "$target" -j "$(nproc)" >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    echo "scripts/test.sh: the build in ${dir#"$root"/}/ failed (the output above is in build.log)"
    exit 1
  fi
  local compiled warnings
  compiled=$(grep -c 'Building CXX object' "$dir/build.log" || true)
  warnings=$(grep -c 'warning:' "$dir/build.log" || true)
  if [ "$compiled" = 0 ]; then
    echo "  build: up to date, $(compiler_of "$dir")"
  else
    echo "  build: $compiled files compiled in $((SECONDS - t0)) s by $(compiler_of "$dir"), $warnings compiler warnings"
  fi
  if [ "$warnings" != 0 ]; then
    grep 'warning:' "$dir/build.log" | sed 's/^/    /'
    echo "    (the whole build output is in ${dir#"$root"/}/build.log)"
  fi
}

# run_ctest TEST_DIR LOG CTEST_ARGUMENT...
# Runs ctest on the tests built in TEST_DIR, the whole output to LOG, and
# adds to the totals. Returns 1 when a test failed.
run_ctest() {
  local dir=$1 log=$2
  shift 2
  local t0=$SECONDS
  runs=$((runs + 1))
  echo "  tests: ctest --output-on-failure -j $(nproc) $*"
  local status=0
  local junit="${log%.log}.xml"
  rm -f "$junit"
  ctest --test-dir "$dir" --output-on-failure --output-junit "$junit" -j "$(nproc)" "$@" >"$log" 2>&1 || status=$?
  # Everything but the lines of the tests that passed or were skipped, and
  # ctest's own list of the skipped ones: on success ctest's totals,
  # otherwise also each failing test with its whole output.
  grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*( Passed +|\*\*\*Skipped +)[0-9.]+ sec$|^Test project |^Internal ctest changing into directory|^$|^The following tests did not run:|^[[:space:]]+[0-9]+ - .* \(Skipped\)$' \
    "$log" || true
  # The skipped tests, each with the reason it gave (from the JUnit report).
  local skipped=0
  if [ -f "$junit" ]; then
    skipped=$(grep -c 'status="notrun"' "$junit" || true)
    awk '
      function unescape(t) {
        gsub(/&lt;/, "<", t); gsub(/&gt;/, ">", t); gsub(/&quot;/, "\"", t); gsub(/&apos;/, "'"'"'", t)
        gsub(/&amp;/, "\\&", t)
        return t
      }
      /<testcase / {
        match($0, /name="[^"]*"/)
        name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
        notrun = $0 ~ /status="notrun"/
        grab = 0
        shown = 0
      }
      notrun && /: Skipped$/ { grab = 1; next }
      notrun && grab { printf "  skipped: %s: %s\n", name, unescape($0); grab = 0; shown = 1 }
      notrun && /<\/testcase>/ && !shown { printf "  skipped: %s\n", name; shown = 1 }
    ' "$junit"
  fi
  echo "  ($((SECONDS - t0)) s; the whole ctest output is in ${log#"$root"/})"

  local summary total failed
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$summary" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    passed_total=$((passed_total + total - failed - skipped))
    skipped_total=$((skipped_total + skipped))
    failed_total=$((failed_total + failed))
  elif [ "$status" != 0 ]; then
    failed_total=$((failed_total + 1))   # ctest itself failed (no test matched, a crash)
  fi
  return "$status"
}

# other_cpu_build NAME CPU_FLAG TITLE CMAKE_ARGUMENT... -- CTEST_ARGUMENT...
# Builds drmpi alone in build-NAME/ for another CPU and runs the release
# build's tests that run the program against it; skipped when this CPU lacks
# the instruction set CPU_FLAG (a /proc/cpuinfo flag, "" for none).
other_cpu_build() {
  local name=$1 flag=$2 title=$3
  shift 3
  local cmake_args=()
  while [ "$1" != -- ]; do
    cmake_args+=("$1")
    shift
  done
  shift
  local dir="$root/build-$name"
  if [ -n "$flag" ] && ! grep -qw "$flag" /proc/cpuinfo; then
    echo "scripts/test.sh: $title skipped: this CPU has no $flag"
    return 0
  fi
  configure_and_build "$title" "$dir" drmpi -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF "${cmake_args[@]}"
  DRMPI_TEST_EXE="$dir/drmpi" run_ctest "$root/build" "$dir/ctest.log" -L 'e2e|docs' "$@"
}

release=0
configure_and_build "release build" "$root/build" all -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=ON
run_ctest "$root/build" "$root/build/ctest.log" "$@" || release=$?

# drmpi picks its vector kernels by the CPU it runs on; builds that have
# only the baseline's or only up to AVX2's show that those run, and write the
# same files, on this machine too.
others=0
if [ "${DRMPI_OTHER_CPUS:-1}" != 0 ] && [ "$(uname -m)" = x86_64 ]; then
  other_cpu_build x86-64 "" "drmpi for the x86-64 baseline" \
    -DCMAKE_CXX_FLAGS=-march=x86-64 -DDRMPI_KERNELS=baseline -- "$@" || others=1
  other_cpu_build haswell avx2 "drmpi for AVX2 (Haswell)" \
    -DCMAKE_CXX_FLAGS=-march=haswell -DDRMPI_KERNELS=avx2 -- "$@" || others=1
fi

sanitized=0
if [ "${DRMPI_SANITIZE:-1}" != 0 ]; then
  # -O1 keeps the sanitized run short; Debug keeps the assertions.
  sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all"
  # A sanitizer stop exits with 86, which no test takes for one of drmpi's own statuses.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1:exitcode=86}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:exitcode=86}"
  configure_and_build "build with AddressSanitizer and UBSan" "$root/build-asan" all -DCMAKE_BUILD_TYPE=Debug \
    -DDRMPI_TESTS=ON -DCMAKE_CXX_FLAGS="-O1 -fno-omit-frame-pointer $sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
  run_ctest "$root/build-asan" "$root/build-asan/ctest.log" "$@" || sanitized=$?
fi

elapsed=$((SECONDS - started))
if [ "$release" != 0 ]; then
  echo "scripts/test.sh: the release tests failed (build/)"
fi
if [ "$others" != 0 ]; then
  echo "scripts/test.sh: the tests of the other CPUs' builds failed (build-x86-64/, build-haswell/)"
fi
if [ "$sanitized" != 0 ]; then
  echo "scripts/test.sh: the sanitized tests failed (build-asan/)"
fi
echo "scripts/test.sh: $((elapsed / 60)) min $((elapsed % 60)) s, built by $(compiler_of "$root/build")"
echo "the totals of the $runs runs above (a test counts once in each run that ran it):"
echo "total: $passed_total passed, $failed_total failed, $skipped_total skipped"
if [ "$release" != 0 ] || [ "$others" != 0 ] || [ "$sanitized" != 0 ]; then
  exit 1
fi
