# Shared by scripts/run-cockpit and scripts/run-tests: what the suite needs from Debian,
# and its builds.

QEL_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the build and the tests need. FLTK's CMake package names /usr/bin/fluid, so
# configuring fails without the fluid package even though nothing here runs it.
QEL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libsdl2-dev libsdl2-mixer-dev libx11-dev libxext-dev libfltk1.3-dev fluid libcairo2-dev libjpeg62-turbo-dev fonts-b612 fonts-liberation2 espeak-ng
  iproute2 util-linux xvfb xauth xdotool netcat-openbsd
  clang libclang-rt-14-dev
)

qel_install_packages() {
  local missing=()
  for p in "${QEL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# qel_build DIR [cmake options...]: configure once, then build what changed.
qel_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$QEL_TOP" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" -j"$(nproc)"
}
