# Sourced by the scripts that run test programs under Wine. The first Wine
# program of a session starts Wine's background programs (services, device
# drivers), which inherit its standard output: started from a test, they
# would hold ctest's pipe open after the test ends and ctest would wait for
# them. They are started here first, with output going nowhere.
wineboot </dev/null >/dev/null 2>&1 || true

# The Windows name of a path of this machine (Wine maps / to drive Z:).
windows_path() { echo "Z:$1" | tr / '\\'; }

# The Windows names of the paths listed in a file, one a line, into the
# array windows_streams.
read_windows_streams() {
  local list s
  mapfile -t list <"$1"
  windows_streams=()
  for s in "${list[@]}"; do windows_streams+=("$(windows_path "$s")"); done
}

# Runs a Windows program over many paths, a hundred at a time after its own
# leading arguments: a Windows command line holds at most 32,767 characters,
# which a few hundred paths in a deep build folder exceed. Its output, with
# Windows line ends made Unix ones, goes to standard output.
#   wine_over_paths PROGRAM LEADING_ARGUMENT_COUNT ARGUMENTS... PATHS...
wine_over_paths() {
  local program=$1 leading=$2
  shift 2
  local fixed=("${@:1:leading}") paths=("${@:leading+1}") first
  for ((first = 0; first < ${#paths[@]}; first += 100)); do
    wine "$program" "${fixed[@]}" "${paths[@]:first:100}" | tr -d '\r'
  done
}
