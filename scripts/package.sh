#!/usr/bin/env bash
# The Debian package: builds drmpi (release, static) and drmpi_verify in
# build-package/ with $CXX (else c++), makes
# build-package/drmpi_<version>_<arch>.deb with cpack (both programs
# stripped, the man page, the license and the README; see
# cmake/package.cmake), and checks it with tests/package/deb_test.sh: the
# package unpacked into a scratch root, its drmpi run against the build's.
# Installs cmake, make, the compiler, dpkg-dev and file (with which cpack and
# dpkg-shlibdeps find what the package depends on) and libmpfr-dev
# (drmpi_verify compares with MPFR) as root; otherwise prints the apt-get
# line.
#
#   scripts/package.sh
#   sudo apt-get install ./build-package/drmpi_*.deb     (or dpkg -i)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build-package"

. "$root/scripts/packages.sh"
. "$root/scripts/compiler.sh"
# shellcheck disable=SC2046  # the compiler's packages are words
need_packages "scripts/package.sh" cmake make $(compiler_packages) dpkg-dev file libmpfr-dev
use_compiler "$dir"

if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DDRMPI_TESTS=OFF -DDRMPI_STATIC=ON \
  -DDRMPI_NATIVE=OFF -DDRMPI_KERNELS= >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log"
  exit 1
fi
echo "scripts/package.sh: drmpi and drmpi_verify in build-package/, $(compiler_of "$dir")"
cmake --build "$dir" --target drmpi drmpi_verify -j "$(nproc)" >"$dir/build.log" 2>&1 || { cat "$dir/build.log"; exit 1; }
rm -f "$dir"/drmpi_*.deb
(cd "$dir" && cpack -G DEB >"$dir/cpack.log" 2>&1) || { cat "$dir/cpack.log"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")"
deb="$(ls "$dir"/drmpi_"$version"_*.deb)"
echo "scripts/package.sh: ${deb#"$root"/}"
"$root/tests/package/deb_test.sh" "$dir" "$root" "$version" | sed 's/^/  /'
