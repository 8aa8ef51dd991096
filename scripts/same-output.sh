#!/usr/bin/env bash
# Runs a list of requests with two or more drmpi executables and shows
# whether they print the same console lines (times aside), write the same
# file byte for byte (times aside) and end with the same status. The first
# executable is the reference. An executable may be a command with
# arguments, e.g. "qemu-aarch64 build-arm/drmpi".
#
#   scripts/same-output.sh build/drmpi build-x86-64/drmpi "qemu-aarch64 build-arm/drmpi"
#
# DRMPI_REQUESTS (one request per line, the four answers) replaces the list
# below. Exits 1 when any output differs.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: scripts/same-output.sh REFERENCE OTHER..." >&2
  exit 2
fi
requests="${DRMPI_REQUESTS:-10 0 1 1000
10 0 3 100000
62 0 2 20000
3 1 1 50000
16 0 2 300000
10 0 1 1000000}"

# The runs happen in a temporary folder: a command's first word that names a
# file here becomes an absolute path.
commands=()
for c in "$@"; do
  first=${c%% *}
  rest=${c#"$first"}
  if [ -e "$first" ]; then
    first="$(cd "$(dirname "$first")" && pwd)/$(basename "$first")"
  elif ! command -v "$first" >/dev/null; then
    echo "scripts/same-output.sh: $first: no such program" >&2
    exit 2
  fi
  commands+=("$first$rest")
done
set -- "${commands[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mask() { sed -E 's/Time= *[0-9]+\.[0-9]+/Time=<t>/g'; }

# run K COMMAND ANSWERS: the masked console, status and file of one run in $work/K.
run() {
  local k=$1 cmd=$2 answers=$3
  mkdir -p "$work/$k"
  local status=0
  # shellcheck disable=SC2086  # the command may carry its own arguments
  (cd "$work/$k" && printf '%s\n' $answers | $cmd >console.raw 2>/dev/null) || status=$?
  mask <"$work/$k/console.raw" >"$work/$k/console"
  echo "status $status" >>"$work/$k/console"
  local file
  file="$(ls "$work/$k" | grep -E '^RamnDRM[1-3]\.txt$' || true)"
  if [ -n "$file" ]; then mask <"$work/$k/$file" >"$work/$k/file"; else : >"$work/$k/file"; fi
  rm -f "$work/$k"/RamnDRM*.txt
}

differ=0
while IFS= read -r answers; do
  [ -n "$answers" ] || continue
  run 0 "$1" "$answers"
  line="$answers: $(grep -o 'Rounding Error= [^ ]*' "$work/0/console" || grep -m1 'Error Stop' "$work/0/console" || true)"
  for ((i = 2; i <= $#; i++)); do
    run "$i" "${!i}" "$answers"
    if cmp -s "$work/0/console" "$work/$i/console" && cmp -s "$work/0/file" "$work/$i/file"; then
      line="$line | same"
    else
      line="$line | DIFFERS: ${!i}"
      differ=1
      diff "$work/0/console" "$work/$i/console" | head -n 5 || true
    fi
  done
  echo "$line"
done <<<"$requests"
exit "$differ"
