# Sourced by the scripts: need_packages WHAT PACKAGE... makes sure the Debian
# packages are installed: as root it installs the missing ones with apt-get,
# otherwise it prints the apt-get line and fails. Every package a step needs
# is named, even one that another one only recommends (make, which cmake
# needs to build, is only a recommendation of Debian's cmake), since the
# packages are installed without their recommendations.
need_packages() {
  local what=$1 p
  shift
  if ! command -v dpkg-query >/dev/null; then
    echo "$what needs these packages (their Debian names; this system has no dpkg to check them): $*" >&2
    return 0
  fi
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "$what needs: ${missing[*]}: installing them with apt-get" >&2
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "$what needs these Debian packages. Install them with:"
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}"
    return 1
  fi
}

# compiler_packages [COMPILER]: the Debian packages of a C++ compiler ($CXX,
# else c++) as the scripts use it, its sanitizer runtimes included; nothing
# for a compiler Debian does not package under its name.
compiler_packages() {
  local name
  name="$(basename "${1:-${CXX:-c++}}")"
  name="${name%% *}"
  case "$name" in
    c++ | g++) echo g++ ;;
    g++-[0-9]*) echo "$name" ;;
    clang++) echo clang libclang-rt-dev ;;
    clang++-[0-9]*) echo "clang-${name#clang++-} libclang-rt-${name#clang++-}-dev" ;;
  esac
}
