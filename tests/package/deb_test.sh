#!/usr/bin/env bash
# The Debian package of a build folder, as "cpack -G DEB" makes it
# (scripts/package.sh): named drmpi_<version>_<arch>.deb, it holds drmpi
# stripped, its man page and the license; unpacked into a scratch root, its
# drmpi prints and writes what the build's drmpi does. "cmake --install" of
# the same folder installs drmpi stripped too.
#
#   deb_test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 77 (skipped) where cpack or dpkg is missing.
set -euo pipefail
build=$1 source=$2 version=$3
for tool in cpack dpkg dpkg-deb readelf; do
  command -v "$tool" >/dev/null || { echo "no $tool here: no Debian package to test"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
arch="$(dpkg-deb -f "$work"/out/*.deb Architecture)"
deb="$work/out/drmpi_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no drmpi_${version}_${arch}.deb, but: $(ls "$work/out")"
[ "$(dpkg-deb -f "$deb" Package)" = drmpi ] || fail "the package is not named drmpi"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version), not $version"
echo "$(basename "$deb"): $(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | tr '\n' ' ')"

root="$work/root"
dpkg -x "$deb" "$root"
for f in usr/bin/drmpi usr/share/man/man1/drmpi.1 usr/share/doc/drmpi/LICENSE; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
cmp -s "$root/usr/share/man/man1/drmpi.1" "$source/docs/drmpi.1" || fail "the packaged man page is not docs/drmpi.1"
cmp -s "$root/usr/share/doc/drmpi/LICENSE" "$source/LICENSE" || fail "the packaged license is not LICENSE"

# Stripped: no symbol table, where the build's drmpi has one.
has_symbols() { readelf -S "$1" | grep -q '\.symtab'; }
has_symbols "$build/drmpi" || fail "the build's drmpi has no symbol table, so the check below shows nothing"
! has_symbols "$root/usr/bin/drmpi" || fail "the packaged drmpi is not stripped"
cmake --install "$build" --prefix "$work/installed" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }
[ -x "$work/installed/bin/drmpi" ] || fail "cmake --install put no bin/drmpi"
! has_symbols "$work/installed/bin/drmpi" || fail "cmake --install did not strip drmpi"

# The packaged drmpi against the build's: the same console and file, times
# aside, and the same status, for a run and for a refused request.
mask() { sed -E 's/Time= *[0-9]+\.[0-9]+/Time=<t>/g'; }
run() {
  local exe=$1 answers=$2 dir
  dir="$(mktemp -d "$work/run.XXXXXX")"
  local status=0
  (cd "$dir" && printf '%s\n' $answers | "$exe" >console 2>errors) || status=$?
  echo "status $status"
  mask <"$dir/console"
  cat "$dir/errors"
  [ ! -f "$dir/RamnDRM1.txt" ] || mask <"$dir/RamnDRM1.txt"
}
for case in "10 0 1 2000|0" "16 1 3 500|0" "10 0 1 1310701|1"; do
  answers=${case%|*}
  run "$build/drmpi" "$answers" >"$work/expected"
  run "$root/usr/bin/drmpi" "$answers" >"$work/packaged"
  [ "$(head -n 1 "$work/expected")" = "status ${case#*|}" ] ||
    fail "the build's drmpi: $(head -n 1 "$work/expected") for $answers, not ${case#*|}"
  cmp -s "$work/expected" "$work/packaged" ||
    { diff "$work/expected" "$work/packaged" | head -n 20; fail "the packaged drmpi differs for $answers"; }
  echo "$answers: the packaged drmpi prints and writes what the build's does ($(head -n 1 "$work/expected"))"
done
