#!/usr/bin/env bash
# Tests of requirements.sh and configure.sh, with stand-ins for the tools
# they call (apt-get, cmake) on a PATH of their own. Run by ctest; prints
# one line a failed check and ends with 1 when any failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelda-requirements-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0 passed=0

check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what" >&2
    failed=$((failed + 1))
  fi
}
contains() { [[ $1 == *"$2"* ]]; }
lacks() { [[ $1 != *"$2"* ]]; }

# Runs a bash snippet with the libraries sourced, the stand-ins first on
# PATH, and standard input from /dev/null (no terminal).
run() {
  PATH="$work/bin:$PATH" CI= bash -c "source '$here/requirements.sh'; source '$here/configure.sh'; $1" \
    </dev/null 2>&1
}
mkdir -p "$work/bin"

# --- CMake's version: 3.25 or newer --------------------------------------------
for case in "3.22.1 no" "3.24.9 no" "3.25.0 yes" "3.31.6 yes" "4.0.1 yes" "none no"; do
  version=${case% *} expected=${case#* }
  if [[ $version == none ]]; then
    printf '#!/bin/sh\nexit 127\n' >"$work/bin/cmake"
  else
    printf '#!/bin/sh\necho "cmake version %s"\n' "$version" >"$work/bin/cmake"
  fi
  chmod +x "$work/bin/cmake"
  answer=$(run 'kelda_has cmake && echo yes || echo no')
  check "cmake $version counts as ${expected}" [ "$answer" == "$expected" ]
done
rm "$work/bin/cmake"

# --- A C++20 compiler ------------------------------------------------------------
if command -v c++ >/dev/null; then
  check "c++ -std=c++17 is no C++20 compiler" \
    [ "$(run 'kelda_compiles_cxx20 c++ -std=c++17 && echo yes || echo no')" == no ]
  check "a compiler that is not there is none" \
    [ "$(CXX=kelda-no-such-compiler run 'kelda_has compiler && echo yes || echo no')" == no ]
fi

# --- Elsewhere than on Debian: what is missing is named, exit 1 ------------------
output=$(run 'kelda_uses_apt() { return 1; }
  kelda_has() { [[ $1 != ninja && $1 != googletest ]]; }
  kelda_require run-tests cmake ninja compiler googletest tmux; echo went-on')
status=$?
check "a missing tool stops the script" [ "$status" == 1 ]
check "nothing runs after it" lacks "$output" went-on
check "the missing are named with their reason" \
  contains "$output" "run-tests: missing: Ninja (the build); GoogleTest (the unit tests)"
check "Debian's packages are named" contains "$output" "apt-get install ninja-build libgtest-dev"
check "Fedora's packages are named" contains "$output" "dnf install ninja-build gtest-devel"
check "Arch's packages are named" contains "$output" "pacman -S ninja gtest"
check "Homebrew's packages are named" contains "$output" "brew install ninja googletest"
check "what is there is not named" lacks "$output" tmux

# --- On Debian: one line, then apt-get without questions ---------------------------
# The stand-in apt-get logs its calls and installs by leaving a mark.
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$* DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-}" >>"$work/apt.log"
[ "\$1" = install ] && [ -n "\${KELDA_TEST_INSTALLS:-}" ] && touch "$work/installed"
exit \${KELDA_TEST_APT_STATUS:-0}
EOF
chmod +x "$work/bin/apt-get"
# Not root, the scripts go through sudo: here a stand-in that only runs.
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/sudo"
debian="kelda_uses_apt() { return 0; }
  kelda_has() { [[ \$1 != ninja && \$1 != tmux ]] || [[ -e '$work/installed' ]]; }"

rm -f "$work/apt.log" "$work/installed"
output=$(KELDA_TEST_INSTALLS=1 run "$debian; kelda_require run-tests cmake ninja tmux; echo went-on")
status=$?
check "installed, the script goes on" [ "$status" == 0 ]
check "and says so" contains "$output" went-on
check "one line tells what is installed and why" contains "$output" \
  "run-tests: installing ninja-build tmux with apt-get, for the build, the terminal tests"
log=$(cat "$work/apt.log" 2>/dev/null)
check "the package lists come first" contains "${log%%$'\n'*}" "apt-get update"
check "then the packages, without questions" \
  contains "$log" "apt-get install -y -q ninja-build tmux DEBIAN_FRONTEND=noninteractive"

rm -f "$work/apt.log" "$work/installed"
output=$(run "$debian; kelda_require run-tests ninja; echo went-on")
status=$?
check "what the packages did not bring stops the script" [ "$status" == 1 ]
check "and is named" contains "$output" "still missing after apt-get"

rm -f "$work/apt.log"
output=$(KELDA_TEST_APT_STATUS=100 run "$debian; kelda_require run-tests tmux; echo went-on")
status=$?
check "a failing apt-get stops the script" [ "$status" == 1 ]
check "and is told" contains "$output" "apt-get could not install tmux"

# sudo that the user may not use: the packages to install are named.
printf '#!/bin/sh\necho "user is not in the sudoers file" >&2\nexit 1\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/bin/id"
output=$(run "$debian; kelda_require run-tests tmux; echo went-on")
status=$?
check "a refused sudo stops the script" [ "$status" == 1 ]
check "and tells what to install by hand" \
  contains "$output" "run-tests: apt-get could not install tmux; as root: apt-get update && apt-get install tmux"
check "and shows sudo's reason" contains "$output" "not in the sudoers file"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
rm "$work/bin/id"

# --- Configuring: only a whole Ninja build counts ---------------------------------
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>"$work/cmake.log"
EOF
chmod +x "$work/bin/cmake"
build=$work/build
cache() { mkdir -p "$build" && printf 'CMAKE_GENERATOR:INTERNAL=%s\n' "$1" >"$build/CMakeCache.txt"; }
configured() { run "kelda_configured '$build' && echo yes || echo no"; }
configure() {
  rm -f "$work/cmake.log"
  run "kelda_configure plain '$build'" >/dev/null
  cat "$work/cmake.log"
}

rm -rf "$build"
check "no directory is not configured" [ "$(configured)" == no ]
check "and is configured as it is" [ "$(configure)" == "cmake --preset plain" ]
cache Ninja
check "a cache without build.ninja is not configured" [ "$(configured)" == no ]
check "and is configured afresh" [ "$(configure)" == "cmake --preset plain --fresh" ]
touch "$build/build.ninja"
check "a cache with build.ninja is configured" [ "$(configured)" == yes ]
check "and is configured again as it is" [ "$(configure)" == "cmake --preset plain" ]
cache "Unix Makefiles"
check "another generator's directory is not configured" [ "$(configured)" == no ]
check "and is configured afresh" [ "$(configure)" == "cmake --preset plain --fresh" ]

echo "$passed passed, $failed failed"
((failed == 0))
