# What kelda's scripts need from the machine, and how they get it. Sourced
# by scripts/run-example, scripts/run-tests, .ci/run and .ci/check-package:
#
#   source scripts/lib/requirements.sh
#   kelda_require NAME REQUIREMENT...   # have them, or install them, or stop
#   kelda_has REQUIREMENT               # whether the machine has it now
#   kelda_requirement REQUIREMENT       # sets kelda_what, kelda_why and the
#                                       # package names kelda_apt, kelda_dnf,
#                                       # kelda_pacman, kelda_brew
#
# kelda_require checks each requirement. When some are missing on Debian or
# Ubuntu it says in one line what it installs and why, then installs it with
# apt-get, through sudo when not root, without questions when there is no
# terminal or CI is set; on any other system it names what is missing, with
# the package names of the common package managers, and exits with 1.

# The requirements, each with what it is, what it is for, and its packages
# (Debian and Ubuntu, Fedora, Arch, Homebrew; "-" where there is none).
kelda_requirement() {
  kelda_apt=- kelda_dnf=- kelda_pacman=- kelda_brew=-
  case $1 in
    cmake)
      kelda_what="CMake 3.25 or newer" kelda_why="the build"
      kelda_apt=cmake kelda_dnf=cmake kelda_pacman=cmake kelda_brew=cmake ;;
    ninja)
      kelda_what="Ninja" kelda_why="the build"
      kelda_apt=ninja-build kelda_dnf=ninja-build kelda_pacman=ninja kelda_brew=ninja ;;
    compiler)
      kelda_what="a C++20 compiler" kelda_why="the build"
      kelda_apt=g++ kelda_dnf=gcc-c++ kelda_pacman=gcc kelda_brew=llvm ;;
    googletest)
      kelda_what="GoogleTest" kelda_why="the unit tests"
      kelda_apt=libgtest-dev kelda_dnf=gtest-devel kelda_pacman=gtest kelda_brew=googletest ;;
    tmux)
      kelda_what="tmux" kelda_why="the terminal tests"
      kelda_apt=tmux kelda_dnf=tmux kelda_pacman=tmux kelda_brew=tmux ;;
    locales)
      kelda_what="the locale sources for localedef" kelda_why="the tests in other character sets"
      kelda_apt=locales kelda_dnf=glibc-locale-source kelda_pacman=glibc ;;
    clang)
      kelda_what="clang" kelda_why="the clang build"
      kelda_apt=clang kelda_dnf=clang kelda_pacman=clang kelda_brew=llvm ;;
    libcxx)
      kelda_what="libc++" kelda_why="the libc++ build"
      kelda_apt="libc++-dev libc++abi-dev" kelda_dnf="libcxx-devel libcxxabi-devel"
      kelda_pacman=libc++ kelda_brew=llvm ;;
    googletest-source)
      kelda_what="GoogleTest's source" kelda_why="the libc++ and Windows builds"
      kelda_apt=googletest kelda_dnf=gtest-devel kelda_pacman=gtest kelda_brew=googletest ;;
    mingw)
      kelda_what="MinGW-w64 for x86-64" kelda_why="the Windows build"
      kelda_apt=g++-mingw-w64-x86-64 kelda_dnf=mingw64-gcc-c++ kelda_pacman=mingw-w64-gcc
      kelda_brew=mingw-w64 ;;
    wine)
      kelda_what="Wine" kelda_why="the Windows tests"
      kelda_apt="wine wine64" kelda_dnf=wine kelda_pacman=wine kelda_brew=wine-stable ;;
    python3)
      kelda_what="Python 3" kelda_why="scripts/make-screenshots"
      kelda_apt=python3 kelda_dnf=python3 kelda_pacman=python kelda_brew=python ;;
    groff)
      kelda_what="groff" kelda_why="the manual page check"
      kelda_apt=groff-base kelda_dnf=groff-base kelda_pacman=groff kelda_brew=groff ;;
    dpkg-dev)
      kelda_what="dpkg-shlibdeps" kelda_why="the Debian package's Depends"
      kelda_apt=dpkg-dev kelda_dnf=dpkg-dev kelda_pacman=dpkg kelda_brew=dpkg ;;
    file)
      kelda_what="file" kelda_why="the Debian package's Depends"
      kelda_apt=file kelda_dnf=file kelda_pacman=file kelda_brew=libmagic ;;
    lintian)
      kelda_what="lintian" kelda_why="the Debian package check"
      kelda_apt=lintian ;;
    make)
      kelda_what="make" kelda_why="the Debian package check"
      kelda_apt=make kelda_dnf=make kelda_pacman=make kelda_brew=make ;;
    *)
      echo "requirements.sh: no requirement $1" >&2
      return 1 ;;
  esac
}

# The C++ compiler that CMake takes: CXX, else the first of c++, g++, clang++.
kelda_compiler() {
  if [[ -n ${CXX:-} ]]; then
    echo "$CXX"
    return
  fi
  local compiler
  for compiler in c++ g++ clang++; do
    command -v "$compiler" >/dev/null && { echo "$compiler"; return; }
  done
  echo c++
}

# Whether a compiler builds and links a program of the C++20 that kelda uses.
kelda_compiles_cxx20() {
  local compiler=$1
  shift
  local out
  out=$(mktemp "${TMPDIR:-/tmp}/kelda-cxx20.XXXXXX")
  local status=0
  printf '%s\n' '#include <concepts>' '#include <span>' '#include <string_view>' \
    'template <std::integral T> constexpr T Twice(T v) { return v + v; }' \
    'int main() { constexpr char t[] = "ab"; std::span<const char> s(t, 2);' \
    '  return Twice(static_cast<int>(s.size() - std::string_view(t).size())); }' |
    "$compiler" -std=c++20 "$@" -x c++ - -o "$out" >/dev/null 2>&1 || status=1
  rm -f "$out"
  return "$status"
}

# Whether a file matching any of the patterns exists.
kelda_any_file() {
  local pattern file
  for pattern in "$@"; do
    for file in $pattern; do
      [[ -e $file ]] && return 0
    done
  done
  return 1
}

kelda_has() {
  case $1 in
    cmake)
      local version
      version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
      [[ -n $version ]] || return 1
      local major=${version%%.*} minor=${version#*.}
      ((major > 3 || (major == 3 && minor >= 25))) ;;
    ninja) command -v ninja >/dev/null ;;
    compiler) kelda_compiles_cxx20 "$(kelda_compiler)" ;;
    googletest)
      kelda_any_file /usr/include/gtest/gtest.h /usr/local/include/gtest/gtest.h \
        /opt/homebrew/include/gtest/gtest.h || return 1
      kelda_any_file '/usr/lib/libgtest.*' '/usr/lib/*/libgtest.*' '/usr/lib64/libgtest.*' \
        '/usr/local/lib/libgtest.*' '/opt/homebrew/lib/libgtest.*' ;;
    tmux) command -v tmux >/dev/null ;;
    locales)
      # macOS and the BSDs bring their locales; glibc makes them from sources.
      [[ $(uname -s) != Linux ]] || kelda_any_file /usr/share/i18n/locales/de_DE ;;
    clang) command -v clang++ >/dev/null ;;
    libcxx) command -v clang++ >/dev/null && kelda_compiles_cxx20 clang++ -stdlib=libc++ ;;
    googletest-source) [[ -f ${KELDA_GOOGLETEST_SOURCE:-/usr/src/googletest}/CMakeLists.txt ]] ;;
    mingw) command -v x86_64-w64-mingw32-g++ >/dev/null ;;
    wine) command -v wine >/dev/null || command -v wine64 >/dev/null ;;
    python3) command -v python3 >/dev/null ;;
    groff) command -v groff >/dev/null ;;
    dpkg-dev) command -v dpkg-shlibdeps >/dev/null ;;
    file) command -v file >/dev/null ;;
    lintian) command -v lintian >/dev/null ;;
    make) command -v make >/dev/null ;;
    *)
      echo "requirements.sh: no requirement $1" >&2
      return 1 ;;
  esac
}

# Whether apt-get installs the packages here: Debian, Ubuntu and their kin.
kelda_uses_apt() {
  command -v apt-get >/dev/null && command -v dpkg >/dev/null || return 1
  [[ -r /etc/os-release ]] || return 1
  local id id_like
  id=$(. /etc/os-release && echo "${ID:-}")
  id_like=$(. /etc/os-release && echo "${ID_LIKE:-}")
  [[ " $id $id_like " == *" debian "* || " $id $id_like " == *" ubuntu "* ]]
}

# Names what is missing and how the common package managers install it.
kelda_tell_missing() {
  local name=$1
  shift
  local what=() apt=() dnf=() pacman=() brew=() requirement
  for requirement in "$@"; do
    kelda_requirement "$requirement"
    what+=("$kelda_what ($kelda_why)")
    [[ $kelda_apt == - ]] || apt+=($kelda_apt)
    [[ $kelda_dnf == - ]] || dnf+=($kelda_dnf)
    [[ $kelda_pacman == - ]] || pacman+=($kelda_pacman)
    [[ $kelda_brew == - ]] || brew+=($kelda_brew)
  done
  local listed=${what[0]} item
  for item in "${what[@]:1}"; do listed+="; $item"; done
  echo "$name: missing: $listed" >&2
  echo "  Debian, Ubuntu:   apt-get install ${apt[*]}" >&2
  ((${#dnf[@]})) && echo "  Fedora:           dnf install ${dnf[*]}" >&2
  ((${#pacman[@]})) && echo "  Arch:             pacman -S ${pacman[*]}" >&2
  ((${#brew[@]})) && echo "  macOS (Homebrew): brew install ${brew[*]}" >&2
  return 0
}

# Installs Debian packages: in one line what and why, then apt-get.
kelda_apt_install() {
  local name=$1
  shift
  local packages=() reasons=() requirement package
  for requirement in "$@"; do
    kelda_requirement "$requirement"
    for package in $kelda_apt; do
      [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
    done
    [[ " ${reasons[*]} " == *" $kelda_why,"* ]] || reasons+=("$kelda_why,")
  done
  local why="${reasons[*]}"
  echo "$name: installing ${packages[*]} with apt-get, for ${why%,}"
  # What to do by hand when apt-get cannot be run or fails.
  local by_hand="as root: apt-get update && apt-get install ${packages[*]}"
  local sudo=()
  if [[ $(id -u) != 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "$name: not root and no sudo; $by_hand" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  # A fresh system has no package lists yet, and old ones may name versions
  # that are gone: apt-get update first. The line above has said what is
  # installed, so apt-get does not ask again (-y); sudo may ask for a
  # password. Without a terminal, or in CI, nobody answers a question: none
  # is asked, and apt-get's output is shown only when it fails.
  local status=0
  if [[ ! -t 0 || -n ${CI:-} ]]; then
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/kelda-apt.XXXXXX")
    {
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${packages[@]}"
    } </dev/null >"$log" 2>&1 || status=$?
    ((status == 0)) || cat "$log" >&2
    rm -f "$log"
  else
    { "${sudo[@]}" apt-get update -q && "${sudo[@]}" apt-get install -y -q "${packages[@]}"; } ||
      status=$?
  fi
  ((status == 0)) || { echo "$name: apt-get could not install ${packages[*]}; $by_hand" >&2; return 1; }
}

kelda_missing_of() {
  kelda_missing=()
  local requirement
  for requirement in "$@"; do
    kelda_has "$requirement" || kelda_missing+=("$requirement")
  done
}

kelda_require() {
  local name=$1
  shift
  kelda_missing_of "$@"
  ((${#kelda_missing[@]})) || return 0
  if ! kelda_uses_apt; then
    kelda_tell_missing "$name" "${kelda_missing[@]}"
    exit 1
  fi
  kelda_apt_install "$name" "${kelda_missing[@]}" || exit 1
  # What the packages did not bring (an older CMake than 3.25, say).
  kelda_missing_of "${kelda_missing[@]}"
  if ((${#kelda_missing[@]})); then
    echo "$name: still missing after apt-get:" >&2
    kelda_tell_missing "$name" "${kelda_missing[@]}"
    if [[ " ${kelda_missing[*]} " == *" cmake "* ]]; then
      echo "  (this system's cmake is $(cmake --version 2>/dev/null | head -1 || echo none);" \
        "a newer one: pip install cmake, or Kitware's apt repository)" >&2
    fi
    exit 1
  fi
}
