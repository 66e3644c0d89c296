# Sourced by the scripts that run test programs under Wine. The first Wine
# program of a session starts Wine's background programs (services, device
# drivers), which inherit its standard output: started from a test, they
# would hold ctest's pipe open after the test ends and ctest would wait for
# them. They are started here first, with output going nowhere.
wineboot </dev/null >/dev/null 2>&1 || true
