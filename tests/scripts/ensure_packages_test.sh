#!/usr/bin/env bash
# typs_ensure_packages, over stand-ins for dpkg-query, apt-get, id and sudo: one line for what it
# installs, apt-get's output in the log only, and the log named with its last lines on failure.
set -u
common=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg-query: the packages named in $work/installed are installed.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
grep -qx "${!#}" "$WORK/installed" 2>/dev/null && printf 'install ok installed'
exit 0
STUB
# apt-get: two hundred lines of chatter; fails when $work/fail exists.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
for i in $(seq 200); do echo "Get:$i http://deb.debian.org/debian bookworm/main chatter"; done
[ "$DEBIAN_FRONTEND" = noninteractive ] || echo "DEBIAN_FRONTEND was not passed on"
if [ -e "$WORK/fail" ]; then echo "E: Unable to locate package no-such-package" >&2; exit 100; fi
echo "apt-get $*" >>"$WORK/calls"
STUB
printf '#!/usr/bin/env bash\necho 1000\n' >"$work/bin/id"
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export WORK=$work PATH="$work/bin:$PATH" TYPS_APT_LOG="$work/log/apt-get.log"
unset DEBIAN_FRONTEND

failed=0
check() {  # check DESCRIPTION ACTUAL EXPECTED
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$3" "$2"
    failed=1
  fi
}
ensure() { bash -c 'source "$1"; shift; typs_ensure_packages "$@"' ensure "$common" "$@"; }

echo g++ >"$work/installed"
output=$(ensure g++ 2>&1)
check "nothing missing: nothing said, nothing run" "$output|$(cat "$work/calls" 2>/dev/null)" "|"

output=$(ensure --for "to build palette-search" g++ cmake ninja-build 2>&1)
check "one line for what is installed" "$output" \
  "Installing 2 Debian packages to build palette-search (apt-get, a minute or more): cmake ninja-build"
check "the packages went to apt-get" "$(grep -c "install -y cmake ninja-build" "$work/calls")" 1
check "apt-get's output is in the log" "$(grep -c chatter "$TYPS_APT_LOG")" 400
check "DEBIAN_FRONTEND reaches apt-get through sudo" "$(grep -c 'not passed' "$TYPS_APT_LOG")" 0

touch "$work/fail"
output=$(ensure no-such-package 2>&1)
status=$?
check "a failed install fails" "$status" 1
check "a failed install names the log and shows its last lines" \
  "$(head -n 2 <<<"$output" | tail -n 1)" \
  "Installing the Debian packages failed; the last lines of $TYPS_APT_LOG:"
check "the reason is among the lines shown" "$(tail -n 1 <<<"$output")" \
  "  E: Unable to locate package no-such-package"
check "no more than the last lines" "$(wc -l <<<"$output")" 17

[ "$failed" = 0 ] && echo "PASS: typs_ensure_packages"
exit "$failed"
