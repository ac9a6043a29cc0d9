# Shared by scripts/run and scripts/test: package set-up and the incremental build.
# shellcheck shell=bash
set -euo pipefail

TYPS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TYPS_JOBS="${TYPS_JOBS:-$(nproc)}"

# Debian packages the build needs; the test run adds the clang toolchain for sanitizer builds
# and tmux, the terminal the interactive tests type into.
TYPS_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config binutils qt6-base-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libexpat1-dev libncurses-dev)
TYPS_TEST_PACKAGES=(clang-14 libclang-rt-14-dev tmux)
# scripts/screenshot-desktop-palette only: an X server without a display, and xauth for xvfb-run.
TYPS_SCREENSHOT_PACKAGES=(xvfb xauth)

# Installs whichever of the named packages are missing; does nothing when all are there.
typs_ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >&2
}

# typs_build DIR [cmake options...]: configures DIR once, then builds incrementally; TYPS_TARGETS
# (space-separated) limits the build to those targets and what they depend on.
typs_build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TYPS_ROOT" -B "$dir" -G Ninja "$@" >&2
  else
    cmake "$dir" "$@" >/dev/null
  fi
  local targets=()
  [ -z "${TYPS_TARGETS:-}" ] || read -r -a targets <<<"$TYPS_TARGETS"
  cmake --build "$dir" -j "$TYPS_JOBS" ${targets[@]+--target "${targets[@]}"} >&2
}
