#!/usr/bin/env bash
# Builds drmpi (release, in build/) and starts it in the current directory,
# where it writes its output file. Installs what the build needs (cmake, make
# and the C++ compiler: as root with apt-get, otherwise it prints the apt-get
# line). CXX=clang++ scripts/run.sh builds with clang; a build/ made with
# another compiler is configured anew.
#
# The first run says that it builds, and with which compiler, then shows the
# build's progress; a run that finds drmpi up to date shows nothing of the
# build, and one that finds changed sources says so before the build's
# progress. Its own lines go to standard error, so that drmpi's console alone
# is on standard output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

. "$root/scripts/packages.sh"
. "$root/scripts/compiler.sh"
# shellcheck disable=SC2046  # the compiler's packages are words
need_packages "scripts/run.sh" cmake make $(compiler_packages) >&2
use_compiler "$build"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
announced=0
if [ ! -f "$build/CMakeCache.txt" ]; then
  if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF "${compiler_args[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "scripts/run.sh: cmake could not configure build/" >&2
    exit 1
  fi
fi
if [ ! -x "$build/drmpi" ]; then
  echo "scripts/run.sh: building drmpi in build/ with $(compiler_of "$build") first; later runs start at once" >&2
  announced=1
fi

# The build's lines are shown from the first one that compiles or links.
set +e
cmake --build "$build" --target drmpi -j "$(nproc)" 2>&1 | tee "$log" |
  awk -v shown="$announced" -v compiler="$(compiler_of "$build")" '
  !shown && /Building|Linking/ {
    print "scripts/run.sh: sources changed since the last build: building drmpi in build/ with " compiler
    shown = 1
  }
  shown {print; fflush()}
' >&2
status=${PIPESTATUS[0]}
set -e
if [ "$status" != 0 ]; then
  grep -qE 'Building|Linking' "$log" || [ "$announced" = 1 ] || cat "$log" >&2
  echo "scripts/run.sh: the build of drmpi failed" >&2
  exit "$status"
fi

rm -f "$log"
trap - EXIT
exec "$build/drmpi"
