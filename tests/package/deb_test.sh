#!/usr/bin/env bash
# The Debian package of a build folder, as "cpack -G DEB" makes it
# (scripts/package.sh): named drmpi_<version>_<arch>.deb, it holds drmpi and
# drmpi_verify stripped, the man page and the license, and depends on the
# package of every shared library they need; unpacked into a scratch root,
# its drmpi prints and writes what the build's drmpi does, and its
# drmpi_verify passes that drmpi's file. "cmake --install" of the same folder
# installs both stripped too.
#
#   deb_test.sh BUILD_DIR SOURCE_DIR VERSION
# Exits 77 (skipped) where cpack or dpkg is missing.
set -euo pipefail
build=$1 source=$2 version=$3
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps file readelf; do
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
for f in usr/bin/drmpi usr/bin/drmpi_verify usr/share/man/man1/drmpi.1 usr/share/doc/drmpi/LICENSE; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
cmp -s "$root/usr/share/man/man1/drmpi.1" "$source/docs/drmpi.1" || fail "the packaged man page is not docs/drmpi.1"
cmp -s "$root/usr/share/doc/drmpi/LICENSE" "$source/LICENSE" || fail "the packaged license is not LICENSE"

# Stripped: no symbol table, where the build's drmpi has one.
has_symbols() { readelf -S "$1" | grep -q '\.symtab'; }
has_symbols "$build/drmpi" || fail "the build's drmpi has no symbol table, so the check below shows nothing"
cmake --install "$build" --prefix "$work/installed" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }
for program in drmpi drmpi_verify; do
  ! has_symbols "$root/usr/bin/$program" || fail "the packaged $program is not stripped"
  [ -x "$work/installed/bin/$program" ] || fail "cmake --install put no bin/$program"
  ! has_symbols "$work/installed/bin/$program" || fail "cmake --install did not strip $program"
done

# Every shared library the programs need comes from a package that the
# package depends on.
depends="$(dpkg-deb -f "$deb" Depends)"
for program in drmpi drmpi_verify; do
  # Each library as the loader finds it here (a static program has none);
  # its folder (x86_64-linux-gnu) keeps a cross compiler's copy out.
  while read -r library path; do
    owner="$(dpkg -S "*/$(basename "$(dirname "$path")")/$library" 2>/dev/null | head -n 1 | cut -d: -f1)"
    [ -n "$owner" ] || fail "no package here holds $path, which $program needs"
    tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$owner" ||
      fail "$program needs $library of $owner; the package depends on: $depends"
  done < <(ldd "$root/usr/bin/$program" 2>/dev/null | sed -n 's/^[[:space:]]*\([^ ]*\) => \(\/[^ ]*\) .*/\1 \2/p')
done
echo "depends on: ${depends:-nothing}"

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

# The packaged drmpi_verify, which runs the drmpi beside it, on a file of the
# packaged drmpi.
check="$(mktemp -d "$work/check.XXXXXX")"
(cd "$check" && printf '10\n0\n1\n3000\n' | "$root/usr/bin/drmpi" >/dev/null) || fail "the packaged drmpi"
verdict="$("$root/usr/bin/drmpi_verify" "$check/RamnDRM1.txt" 2>&1)" || fail "the packaged drmpi_verify: $verdict"
echo "the packaged drmpi_verify: $verdict"
