#!/usr/bin/env bash
# The quick start on a fresh Debian 12, for real: as root, makes a minimal
# Debian 12 root (debootstrap --variant=minbase, Debian's packages only) in
# build-debian12/, clones this repository's committed state into its /opt, and
# there, as the root of a mount namespace of its own, with nothing installed
# but what debootstrap's minimal variant brings:
#   1. runs scripts/run.sh on one request (printf '10\n0\n1\n1000\n'): it must
#      install what it needs, build drmpi, and write RamnDRM1.txt;
#   2. runs scripts/test.sh, which must install the test packages and pass;
#   3. builds the Debian package with scripts/package.sh, installs it as
#      README.md says (apt-get install ./build-package/drmpi_*.deb, which runs
#      dpkg -i), and runs the installed drmpi and drmpi_verify from the PATH.
# It prints the time of each step; the logs stay in build-debian12/root/logs/.
#
#   scripts/test-fresh-debian.sh            the check
#   scripts/test-fresh-debian.sh --record   and its last line into CONTRIBUTING.md,
#                                           between the two markers there
#   DEBIAN_MIRROR=http://... scripts/test-fresh-debian.sh   another Debian mirror
#
# Needs root, network access to the mirror and about 2 GB of disk. The root
# is made anew at every run; the mounts that the steps need (/proc, /sys,
# /dev) are made in a mount namespace of their own, so that none outlives the
# script and rm -rf build-debian12 removes only the root.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
record=0
case "${1:-}" in
  --record) record=1 ;;
  "") ;;
  *)
    echo "usage: scripts/test-fresh-debian.sh [--record]" >&2
    exit 2
    ;;
esac
if [ "$(id -u)" != 0 ]; then
  echo "scripts/test-fresh-debian.sh: needs root (debootstrap, chroot and mounts)" >&2
  exit 2
fi
started=$SECONDS

. "$root/scripts/packages.sh"
need_packages "scripts/test-fresh-debian.sh" debootstrap git

target="$root/build-debian12"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
if findmnt -rn -o TARGET | grep -q "^$target\(/\|$\)"; then
  echo "scripts/test-fresh-debian.sh: something is mounted under $target: unmount it first" >&2
  exit 1
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "scripts/test-fresh-debian.sh: the clone has uncommitted changes; the check runs the committed state ($(git -C "$root" rev-parse --short HEAD))"
fi

rm -rf "$target"
mkdir -p "$target"
boot_log="$(mktemp)"
trap 'rm -f "$boot_log"' EXIT
echo "scripts/test-fresh-debian.sh: debootstrap --variant=minbase bookworm $mirror into build-debian12/"
t0=$SECONDS
if ! debootstrap --variant=minbase bookworm "$target" "$mirror" >"$boot_log" 2>&1; then
  tail -n 30 "$boot_log"
  echo "scripts/test-fresh-debian.sh: debootstrap failed"
  exit 1
fi
boot_s=$((SECONDS - t0))
echo "  $boot_s s"
mkdir -p "$target/root/logs"
cp "$boot_log" "$target/root/logs/debootstrap.log"
[ ! -f /etc/resolv.conf ] || cp -L /etc/resolv.conf "$target/etc/resolv.conf"
# In /opt, which every user may reach: some tests run drmpi as nobody.
git clone -q "$root" "$target/opt/drmpi"

# The steps, run in the root; each prints one line, and its time goes to logs/times.
cat >"$target/root/steps.sh" <<'EOF'
#!/bin/bash
set -euo pipefail
logs=/root/logs
timed() {
  local name=$1 t0=$SECONDS
  shift
  if "$@"; then
    echo "$name $((SECONDS - t0))" >>"$logs/times"
    echo "  $name: $((SECONDS - t0)) s"
  else
    echo "  $name FAILED after $((SECONDS - t0)) s (the log is in build-debian12/root/logs/)"
    exit 1
  fi
}
installed() { dpkg-query -W -f='${binary:Package} ' "$@" 2>/dev/null || true; }

pre="$(installed cmake make g++ libgtest-dev libgmp-dev libmpfr-dev)"
echo "in the fresh root: $(. /etc/os-release && echo "$PRETTY_NAME"), $(dpkg-query -W -f='.\n' | wc -l) packages," \
  "of those the quick start installs: ${pre:-none}"

run_step() {
  mkdir -p /root/run && cd /root/run
  printf '10\n0\n1\n1000\n' | /opt/drmpi/scripts/run.sh >console.txt 2>"$logs/run.log" &&
    grep -q '^  Total Time=' console.txt && [ "$(sed -n 6p RamnDRM1.txt)" = "  Pi = 3." ] &&
    [ "$(sed -n '7,$p' RamnDRM1.txt | sed 's/^ *[0-9]* //' | tr -d '\n' | wc -c)" = 1000 ]
}
echo "scripts/run.sh (printf '10\n0\n1\n1000\n' | scripts/run.sh):"
timed run.sh run_step

echo "scripts/test.sh:"
timed test.sh sh -c 'cd /opt/drmpi && scripts/test.sh >/root/logs/test.log 2>&1'
tail -n 3 "$logs/test.log" | sed 's/^/  /'
grep '^total: ' "$logs/test.log" >"$logs/totals"

package_step() {
  cd /opt/drmpi && scripts/package.sh >"$logs/package.log" 2>&1 &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y ./build-package/drmpi_*.deb >>"$logs/package.log" 2>&1 &&
    mkdir -p /root/installed && cd /root/installed &&
    printf '16\n1\n2\n500\n' | drmpi >console.txt 2>>"$logs/package.log" &&
    [ "$(command -v drmpi)" = /usr/bin/drmpi ] && [ -f /usr/share/man/man1/drmpi.1 ] &&
    grep -q '^  Total Time=' console.txt && [ "$(sed -n 6p RamnDRM2.txt)" = "  Pi = 3." ] &&
    drmpi_verify RamnDRM2.txt >>"$logs/package.log" 2>&1
}
echo "scripts/package.sh, apt-get install ./build-package/drmpi_*.deb, the installed drmpi and drmpi_verify run:"
timed package package_step
echo "  $(dpkg-query -W -f='${binary:Package} ${Version} ${Architecture}' drmpi) installed: $(dpkg -L drmpi | grep -E 'bin/|man1/' | tr '\n' ' ')"
EOF
chmod 755 "$target/root/steps.sh"

# The root becomes the root of a mount namespace of its own (pivot_root, not
# chroot: in a chroot the kernel refuses the user namespaces that some tests
# make), with /proc, /sys and /dev, and the machine's file system unmounted
# from it. Nothing of it outlives the namespace.
mkdir -p "$target/.oldroot"
status=0
unshare --mount --propagation private -- bash -c '
  set -e
  mount --bind "$1" "$1"
  mount -t proc proc "$1/proc"
  mount -t sysfs sysfs "$1/sys"
  mount --rbind /dev "$1/dev"
  cd "$1"
  pivot_root . .oldroot
  umount -l /.oldroot
  exec /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /root/steps.sh
' _ "$target" || status=$?

elapsed=$((SECONDS - started))
echo "scripts/test-fresh-debian.sh: $((elapsed / 60)) min $((elapsed % 60)) s"
if [ "$status" != 0 ]; then
  echo "scripts/test-fresh-debian.sh: FAILED (logs in build-debian12/root/logs/)"
  exit "$status"
fi

step_s() { awk -v s="$1" '$1 == s {print $2}' "$target/root/logs/times"; }
machine="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //' || uname -m), $(nproc) cores"
line="Printed by \`scripts/test-fresh-debian.sh --record\` on $(date -u +%Y-%m-%d): $machine, commit"
line+=" $(git -C "$root" rev-parse --short HEAD), from $mirror. debootstrap $boot_s s;"
line+=" scripts/run.sh, installing its packages and building drmpi, $(step_s run.sh) s;"
line+=" scripts/test.sh, installing its packages, building and testing, $(step_s test.sh) s"
line+=" ($(sed 's/^total: //' "$target/root/logs/totals"));"
line+=" scripts/package.sh, the package installed and run, $(step_s package) s; in all $((elapsed / 60)) min $((elapsed % 60)) s."
echo "$line"

if [ "$record" = 1 ]; then
  doc="$root/CONTRIBUTING.md"
  awk -v line="$line" '
    index($0, "<!-- scripts/test-fresh-debian.sh --record: begin") == 1 {print; print line; s = 1; next}
    index($0, "<!-- scripts/test-fresh-debian.sh --record: end") == 1 {s = 0; done = 1}
    !s {print}
    END {if (!done) exit 1}
  ' "$doc" >"$boot_log" && cat "$boot_log" >"$doc"
  echo "scripts/test-fresh-debian.sh: CONTRIBUTING.md holds this line"
fi
