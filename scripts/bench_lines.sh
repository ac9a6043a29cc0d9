# The lines section of scripts/bench: palette-search over a list of lines from a pipe, side by
# side with fzf, interactively in tmux (the screen read with capture-pane polling) and in batch
# mode. Sourced by scripts/bench, which defines BENCH_BUILD, machine_description and
# write_section; uses the helpers of scripts/bench_runtime.sh.
# Environment: TYPS_BENCH_CPUS, TYPS_BENCH_SUBJECT as for the runtime section;
#              TYPS_BENCH_ROUNDS  runs of each measure (default 5)
#              TYPS_BENCH_BURSTS  runs of the burst check (default 100)
# shellcheck shell=bash

LINES_SOCKET="bench-lines-$$"
lines_tmux() { tmux -L "$LINES_SOCKET" -f /dev/null "$@"; }
lines_now() { date +%s%N; }
lines_screen() { lines_tmux capture-pane -p -t 0 2>/dev/null; }

# lines_start COMMAND: runs COMMAND (a pipeline into the program) pinned in an 80x24 window;
# standard error stays on the terminal, where fzf draws.
lines_start() {
  lines_tmux kill-server 2>/dev/null || true
  lines_tmux new-session -d -x 80 -y 24 "env LANG=C.UTF-8 TERM=tmux-256color taskset -c $BENCH_CPUS sh -c $(printf '%q' "$1") >$LINES_OUT; sleep 600"
}

# lines_wait REGEX [TIMEOUT_S]: polls the screen until a line matches; prints the microseconds
# it took from the call (or "timeout").
lines_wait() {
  local start deadline
  start=$(lines_now)
  deadline=$((start + ${2:-30} * 1000000000))
  while :; do
    lines_screen | grep -Eq -- "$1" && { echo $((($(lines_now) - start) / 1000)); return 0; }
    if [ "$(lines_now)" -ge "$deadline" ]; then
      { echo "bench lines: no line matched '$1'; the screen:"; lines_screen; } >&2
      echo timeout
      return 1
    fi
  done
}

# lines_keystroke TOOL SIZE: median microseconds from a key to the settled list, for the keys
# "1", "2", "3" typed one after another over seq 1 SIZE.
lines_keystroke() {
  local tool=$1 size=$2 round query key times=() t expected
  for ((round = 0; round < BENCH_ROUNDS; round++)); do
    if [ "$tool" = ps ]; then
      lines_start "seq 1 $size | $LINES_PS -i"
      lines_wait "^200 hits of $size lines · done" >/dev/null || return 1
    else
      lines_start "seq 1 $size | fzf"
      lines_wait "^  $size/$size" >/dev/null || return 1
    fi
    query=""
    for key in 1 2 3; do
      query+=$key
      if [ "$tool" = ps ]; then
        lines_tmux send-keys -t 0 -l "$key"
        start=$(lines_now)
        # The query line (the first) and "done" in one frame: the frame of the settled list.
        while :; do
          s=$(lines_screen)
          head -n 1 <<<"$s" | grep -Eq "^> $query *\$" && grep -q "· done" <<<"$s" && break
        done
      else
        expected=$(seq 1 "$size" | fzf --filter "$query" | wc -l)
        lines_tmux send-keys -t 0 -l "$key"
        start=$(lines_now)
        while :; do
          s=$(lines_screen)
          # fzf's prompt is its last line, the count above it.
          tail -n 1 <<<"$s" | grep -Eq "^> $query *\$" && grep -Eq "^  $expected/$size( |\$)" <<<"$s" &&
            break
        done
      fi
      times+=($((($(lines_now) - start) / 1000)))
    done
    lines_tmux kill-server 2>/dev/null || true
  done
  printf '%s\n' "${times[@]}" | runtime_median
}

# lines_first_line TOOL: median microseconds from a producer's first line (of one every
# millisecond) to the palette showing it.
lines_first_line() {
  local tool=$1 round times=() first shown
  local producer="python3 -u -c 'import itertools, time
first = open(\"$LINES_OUT.first\", \"w\")
for i in itertools.count(1):
    if i == 1: first.write(str(time.time_ns())); first.close()
    print(\"line\", i, flush=True); time.sleep(0.001)'"
  for ((round = 0; round < BENCH_ROUNDS; round++)); do
    rm -f "$LINES_OUT.first"
    if [ "$tool" = ps ]; then
      lines_start "$producer | $LINES_PS -i"
    else
      lines_start "$producer | fzf"
    fi
    # The row of line 1 (fzf ends it with a scroll bar once the list is longer than the window).
    lines_wait "^[> ] line 1( |│|\$)" >/dev/null || return 1
    shown=$(lines_now)
    first=$(cat "$LINES_OUT.first")
    times+=($(((shown - first) / 1000)))
    lines_tmux kill-server 2>/dev/null || true
  done
  printf '%s\n' "${times[@]}" | runtime_median
}

# lines_while_reading TOOL: while find / runs into the palette (its output relayed at some
# 200,000 lines a second, so that it is still running while it is measured), the count at two
# moments a second apart and the median microseconds from a key to the query on the screen.
lines_while_reading() {
  local tool=$1 first second times=() t key query=""
  local producer="find / -xdev 2>/dev/null | python3 -u -c 'import sys, time
for i, line in enumerate(sys.stdin):
    sys.stdout.write(line)
    if i % 2000 == 0: sys.stdout.flush(); time.sleep(0.01)'"
  if [ "$tool" = ps ]; then
    lines_start "$producer | $LINES_PS -i"
    lines_wait "of [1-9][0-9]* lines? ·" >/dev/null || return 1
  else
    lines_start "$producer | fzf"
    lines_wait "[1-9][0-9]*/[1-9][0-9]*" >/dev/null || return 1
  fi
  count() { lines_screen | sed -nE 's/^[0-9]+ hits? of ([0-9]+) lines?.*/\1/p; s/^. +[0-9]+\/([0-9]+).*/\1/p; s/^  [0-9]+\/([0-9]+).*/\1/p' | head -1 || true; }
  first=$(count)
  sleep 1
  second=$(count)
  for key in u s r; do
    query+=$key
    lines_tmux send-keys -t 0 -l "$key"
    t=$(lines_wait "^> $query *\$" 10) || t=timeout
    times+=("$t")
  done
  lines_tmux kill-server 2>/dev/null || true
  echo "$first $second $(printf '%s\n' "${times[@]}" | runtime_median)"
}

# lines_bursts RUNS: how many of RUNS bursts (a query and Enter in one write, over seq 1
# 1000000) printed a line of the query typed.
lines_bursts() {
  local runs=$1 good=0 run query
  for ((run = 0; run < runs; run++)); do
    query=$((10000 + (run * 7919) % 90000))
    lines_start "seq 1 1000000 | $LINES_PS -i"
    lines_wait "^200 hits of 1000000 lines · done" >/dev/null || continue
    lines_tmux send-keys -t 0 "$query" Enter
    local deadline=$((SECONDS + 20))
    while [ ! -s "$LINES_OUT" ] && [ $SECONDS -lt $deadline ]; do sleep 0.01; done
    grep -q "$query" "$LINES_OUT" && good=$((good + 1))
    : >"$LINES_OUT"
    lines_tmux kill-server 2>/dev/null || true
  done
  echo "$good"
}

bench_lines() {
  BENCH_CPUS="${TYPS_BENCH_CPUS:-0-3}"
  BENCH_ROUNDS="${TYPS_BENCH_ROUNDS:-5}"
  BENCH_SUBJECT="${TYPS_BENCH_SUBJECT:-$BENCH_BUILD}"
  LINES_PS="$BENCH_SUBJECT/bin/palette-search"
  LINES_OUT="$(mktemp)"
  local table ps fz size
  table="$(mktemp)"
  seq 1 1000000 >"$LINES_OUT.seq"
  {
    echo "## Lists of lines, against fzf"
    echo
    machine_description
    echo "Every measured program pinned to CPUs $BENCH_CPUS (taskset); fzf $(fzf --version | awk '{print $1}'), each in an 80x24 tmux window whose screen is read with \`capture-pane\` as fast as it goes."
    echo
    echo "| measure | palette-search | fzf | ratio |"
    echo "|---|---|---|---|"
    for size in 100000 1000000; do
      ps=$(lines_keystroke ps "$size") || ps=0
      fz=$(lines_keystroke fzf "$size") || fz=0
      echo "| \`seq 1 $size\` piped to \`-i\`: key to settled list (median of the keys 1, 2, 3) | $(runtime_ms "$ps") | $(runtime_ms "$fz") | $(runtime_ratio "$ps" "$fz") |"
    done
    ps=$(lines_first_line ps) || ps=0
    fz=$(lines_first_line fzf) || fz=0
    echo "| a line every millisecond: its first line written to it on the screen | $(runtime_ms "$ps") | $(runtime_ms "$fz") | $(runtime_ratio "$ps" "$fz") |"
    read -r p1 p2 pk <<<"$(lines_while_reading ps)"
    read -r f1 f2 fk <<<"$(lines_while_reading fzf)"
    echo "| \`find / -xdev\` (relayed at some 200,000 lines a second) while it runs: lines counted a second apart | $p1 then $p2 | $f1 then $f2 | |"
    echo "| the same: key to the query on the screen (median of u, s, r) | $(runtime_ms "$pk") | $(runtime_ms "$fk") | $(runtime_ratio "$pk" "$fk") |"
    local pt pm ft fm
    for query in 123 9999 1; do
      local psr=() fzr=() round
      for ((round = 0; round < BENCH_ROUNDS; round++)); do
        psr+=("$(runtime_timed "cat '$LINES_OUT.seq' | '$LINES_PS' '$query' >/dev/null")")
        fzr+=("$(runtime_timed "cat '$LINES_OUT.seq' | fzf --filter '$query' >/dev/null")")
      done
      pt=$(printf '%s\n' "${psr[@]}" | awk '{print $1}' | runtime_median)
      pm=$(printf '%s\n' "${psr[@]}" | awk '{print $2}' | runtime_median)
      ft=$(printf '%s\n' "${fzr[@]}" | awk '{print $1}' | runtime_median)
      fm=$(printf '%s\n' "${fzr[@]}" | awk '{print $2}' | runtime_median)
      echo "| 1M lines from a pipe, batch \`'$query'\` ($(fzf --filter "$query" <"$LINES_OUT.seq" | wc -l) hits): time | $(runtime_ms "$pt") | $(runtime_ms "$ft") | $(runtime_ratio "$pt" "$ft") |"
      echo "| the same: peak memory | $((pm / 1024)) MiB | $((fm / 1024)) MiB | $(runtime_ratio "$pm" "$fm") |"
    done
    local bursts="${TYPS_BENCH_BURSTS:-100}"
    echo "| a query and Enter in one write over 1M lines: runs that printed a line of the query | $(lines_bursts "$bursts") of $bursts | | |"
  } >"$table"
  rm -f "$LINES_OUT" "$LINES_OUT.seq" "$LINES_OUT.first"
  cat "$table"
  write_section lines "$table"
  rm -f "$table"
}
