# Configuring a build directory of CMakePresets.json so that a configure
# that failed or was interrupted never breaks a later run. Sourced by
# scripts/run-example and scripts/run-tests:
#
#   source scripts/lib/configure.sh
#   kelda_configured DIRECTORY          # whether it holds a whole Ninja build
#   kelda_configure PRESET DIRECTORY    # configures it, afresh where needed

# The generator that a build directory was configured with, if any.
kelda_generator_of() {
  [[ -f $1/CMakeCache.txt ]] && sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$1/CMakeCache.txt"
  return 0
}

# A configure writes build.ninja last, when it has succeeded.
kelda_configured() {
  [[ -f $1/build.ninja && $(kelda_generator_of "$1") == Ninja ]]
}

# Configures the preset's directory. A directory that holds no whole Ninja
# build (another generator, or a configure that failed or was cut short) is
# configured afresh, so that nothing of the earlier attempt is kept.
kelda_configure() {
  local preset=$1 directory=$2
  local fresh=()
  if [[ -f $directory/CMakeCache.txt ]] && ! kelda_configured "$directory"; then
    local generator
    generator=$(kelda_generator_of "$directory")
    if [[ -n $generator && $generator != Ninja ]]; then
      echo "$directory/ was configured for $generator; configuring it afresh for Ninja"
    else
      echo "$directory/ holds an unfinished configuration; configuring it afresh"
    fi
    fresh=(--fresh)
  fi
  cmake --preset "$preset" ${fresh[@]+"${fresh[@]}"}
}
