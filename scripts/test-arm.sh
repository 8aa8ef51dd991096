#!/usr/bin/env bash
# drmpi for aarch64, tested on an x86-64 machine: installs the cross
# compiler and qemu-user (as root; otherwise prints the apt-get line),
# cross-builds a static drmpi in build-arm/, shows with
# scripts/same-output.sh that it prints the same lines and writes the same
# files as the release build in build/, and runs the release build's tests
# that run the program (labels e2e and docs) with the aarch64 drmpi under
# qemu-aarch64. The test programs themselves stay x86-64 programs.
#
#   scripts/test-arm.sh                the default selection, as scripts/test.sh
#   scripts/test-arm.sh -L large       extra arguments go to ctest instead
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
started=$SECONDS

. "$root/scripts/packages.sh"
. "$root/scripts/compiler.sh"
# shellcheck disable=SC2046  # the compiler's packages are words
need_packages "The aarch64 tests" cmake make $(compiler_packages) g++-aarch64-linux-gnu qemu-user libgtest-dev \
  libgmp-dev libmpfr-dev

if [ $# -eq 0 ]; then
  set -- -LE large
fi

use_compiler "$root/build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=ON >"$root/build/configure.log" 2>&1 ||
  { cat "$root/build/configure.log"; exit 1; }
echo "scripts/test-arm.sh: the release build in build/, $(compiler_of "$root/build")"
cmake --build "$root/build" -j "$(nproc)" >"$root/build/build.log" 2>&1 || { cat "$root/build/build.log"; exit 1; }

arm="$root/build-arm"
use_compiler "$arm" aarch64-linux-gnu-g++
if ! cmake -S "$root" -B "$arm" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF -DCMAKE_SYSTEM_NAME=Linux \
  -DCMAKE_SYSTEM_PROCESSOR=aarch64 "${compiler_args[@]}" >"$arm/configure.log" 2>&1; then
  tail -n 30 "$arm/configure.log"
  exit 1
fi
echo "scripts/test-arm.sh: drmpi for aarch64 in build-arm/, $(compiler_of "$arm")"
if ! cmake --build "$arm" --target drmpi -j "$(nproc)" >"$arm/build.log" 2>&1; then
  tail -n 30 "$arm/build.log"
  exit 1
fi
warnings=$(grep -c 'warning:' "$arm/build.log" || true)
echo "  build: $warnings compiler warnings"
[ "$warnings" = 0 ] || grep 'warning:' "$arm/build.log" | sed 's/^/    /'

# The tests start the program by one path: a script that runs it under qemu,
# by qemu's whole path (some tests run drmpi with a PATH of their own).
cat >"$arm/drmpi-qemu" <<EOF
#!/bin/sh
exec "$(command -v qemu-aarch64)" "$arm/drmpi" "\$@"
EOF
chmod 755 "$arm/drmpi-qemu"

status=0
"$root/scripts/same-output.sh" "$root/build/drmpi" "$arm/drmpi-qemu" | sed 's/^/  /' || status=1
t0=$SECONDS
echo "  tests: ctest -L 'e2e|docs' $*, drmpi under qemu-aarch64"
if DRMPI_TEST_EXE="$arm/drmpi-qemu" ctest --test-dir "$root/build" -L 'e2e|docs' -j "$(nproc)" --output-on-failure \
  "$@" >"$arm/ctest.log" 2>&1; then
  echo "  $(grep -E '^[0-9]+% tests passed' "$arm/ctest.log") ($((SECONDS - t0)) s)"
else
  grep -E 'tests passed|\(Failed\)|\(Timeout\)|\*\*\*' "$arm/ctest.log" | sed 's/^/  /'
  echo "  (the whole output is in build-arm/ctest.log)"
  status=1
fi
[ "$warnings" = 0 ] || status=1
echo "scripts/test-arm.sh: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
exit "$status"
