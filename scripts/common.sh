# Sourced by the commands of scripts/ (run, test, bench, update-doc-samples,
# screenshot-desktop-palette): the root, the job count, the Debian packages each needs and their
# set-up, and the incremental build.
# shellcheck shell=bash
set -euo pipefail

TYPS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TYPS_JOBS="${TYPS_JOBS:-$(nproc)}"

# Debian packages the build needs; the test run adds the clang toolchain for sanitizer builds,
# tmux, the terminal the interactive tests type into, and for the Python package's tests pytest,
# venv and the wheel that pip needs to build the package without a package index, and mypy.
TYPS_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config binutils qt6-base-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libexpat1-dev libncurses-dev)
TYPS_TEST_PACKAGES=(clang-14 libclang-rt-14-dev tmux python3-venv python3-pytest
  python3-wheel-whl python3-mypy)
# scripts/screenshot-desktop-palette only: an X server without a display, and xauth for xvfb-run.
TYPS_SCREENSHOT_PACKAGES=(xvfb xauth)
# scripts/bench measures against these peers; nothing else uses them.
TYPS_BENCH_PACKAGES=(fzy fzf tmux python3)

# typs_ensure_packages [--for PURPOSE] PACKAGE...: installs whichever of the packages are
# missing, and does nothing when all are there. It says in one line what it installs and why;
# apt-get's own output goes to a log file ($TYPS_APT_LOG, build/apt-get.log by default), which is
# named, with its last lines, only when the installation fails.
typs_ensure_packages() {
  local purpose="for ${0##*/}"
  if [ "${1:-}" = "--for" ]; then
    purpose="$2"
    shift 2
  fi
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local log="${TYPS_APT_LOG:-$TYPS_ROOT/build/apt-get.log}"
  mkdir -p "$(dirname "$log")"
  echo "Installing ${#missing[@]} Debian packages $purpose (apt-get, a minute or more):" \
    "${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # env passes the variable through sudo, which would otherwise reset it.
  if ! {
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update &&
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y "${missing[@]}"
  } >"$log" 2>&1 </dev/null; then
    echo "Installing the Debian packages failed; the last lines of $log:" >&2
    tail -n 15 "$log" | sed 's/^/  /' >&2
    return 1
  fi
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
