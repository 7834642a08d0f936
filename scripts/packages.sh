# Debian packages the project needs, and the install-what-is-missing step shared by ./run, ./test and .ci/run.
# Sourced, not executed.

VOLTRACE_BUILD_PACKAGES=(g++ cmake ninja-build libcli11-dev nlohmann-json3-dev qt6-base-dev libsuitesparse-dev fonts-dejavu-core)
VOLTRACE_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev ngspice libwmf-bin clang libclang-rt-dev)

voltrace_missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$pkg"
  done
}

# Installs the given packages when any is missing; without root, prints the command to run and fails.
voltrace_ensure_packages() {
  local missing
  mapfile -t missing < <(voltrace_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >&2 && return 0
  apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >&2
}
