#!/usr/bin/env bash
# Checks files that drmpi wrote: builds drmpi and drmpi_verify (release, in
# build/) where they are missing or out of date, then runs drmpi_verify on
# the files with the arguments given. drmpi_verify takes the drmpi beside it,
# build/drmpi. Installs cmake, make and the compiler (as root; otherwise
# prints the apt-get line); libmpfr-dev, where installed when build/ is first
# configured, adds the comparison with MPFR. Builds with $CXX (else c++), as
# scripts/run.sh does.
#
#   scripts/verify.sh RamnDRM1.txt
#   scripts/verify.sh --time RamnDRM1.txt RamnDRM2.txt
#
# One line per file on standard output; exit status 0 when every file
# agrees, 1 when one does not or cannot be judged, 2 for a usage error or a
# failed build. Its own lines go to standard error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

. "$root/scripts/packages.sh"
. "$root/scripts/compiler.sh"
# shellcheck disable=SC2046  # the compiler's packages are words
need_packages "scripts/verify.sh" cmake make $(compiler_packages) >&2 || exit 2
use_compiler "$build" || exit 2

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if [ ! -f "$build/CMakeCache.txt" ]; then
  if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF >"$log" 2>&1; then
    cat "$log" >&2
    echo "scripts/verify.sh: cmake could not configure build/" >&2
    exit 2
  fi
fi
if [ ! -x "$build/drmpi" ] || [ ! -x "$build/drmpi_verify" ]; then
  echo "scripts/verify.sh: building drmpi and drmpi_verify in build/ with $(compiler_of "$build") first;" \
    "later checks start at once" >&2
fi
if ! cmake --build "$build" --target drmpi drmpi_verify -j "$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  echo "scripts/verify.sh: the build of drmpi and drmpi_verify failed" >&2
  exit 2
fi
rm -f "$log"
trap - EXIT
exec "$build/drmpi_verify" "$@"
