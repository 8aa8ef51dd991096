# Sourced by the scripts: the C++ compiler that builds is the one the user
# asked for ($CXX, else what CMake takes by default, c++), in every build
# folder, and the scripts name it.
#
# use_compiler DIR [COMPILER]
#   Before DIR is configured: where DIR was configured with another compiler
#   than COMPILER (default: $CXX, else c++), says so and empties DIR, since a
#   compiler stays in CMakeCache.txt whatever $CXX says later. Sets the array
#   compiler_args to the cmake arguments for a COMPILER given here, where DIR
#   is to be configured anew (a fresh configure reads $CXX itself).
# compiler_of DIR
#   The compiler of a configured build folder: "GNU 12.2.0 (/usr/bin/c++)".

# The path of the compiler a name or path stands for, links resolved.
compiler_path() {
  local exe
  exe="$(command -v "$1" 2>/dev/null)" || return 1
  readlink -f "$exe"
}

use_compiler() {
  local dir=$1 wanted=${2:-${CXX:-c++}}
  local want_path
  # As CMake reads $CXX: the compiler, then perhaps flags.
  want_path="$(compiler_path "${wanted%% *}")" || {
    echo "$(basename "$0"): no compiler \"$wanted\": install it, or name another one in CXX" >&2
    return 1
  }
  compiler_args=()
  if [ -f "$dir/CMakeCache.txt" ]; then
    local cached
    cached="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")"
    if [ -n "$cached" ] && [ "$(compiler_path "$cached" || true)" = "$want_path" ]; then
      return 0
    fi
    echo "$(basename "$0"): ${dir##*/}/ was configured with ${cached:-another compiler}, not $wanted: configuring it anew" >&2
    rm -rf "$dir"
  fi
  mkdir -p "$dir"
  [ $# -lt 2 ] || compiler_args=("-DCMAKE_CXX_COMPILER=$wanted")
}

compiler_of() {
  local file
  file="$(ls "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null | tail -n 1)"
  if [ -z "$file" ]; then
    echo "an unknown compiler"
    return 0
  fi
  local id version path
  id="$(sed -n 's/^set(CMAKE_CXX_COMPILER_ID "\(.*\)")$/\1/p' "$file")"
  version="$(sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\(.*\)")$/\1/p' "$file")"
  path="$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$file")"
  echo "$id $version ($path)"
}
