#!/usr/bin/env bash
# Checks, or rewrites, the sample outputs of README.md and docs/*.md against what the built
# programs print.
#
# A sample is a fenced code block preceded by a marker line naming the shell command that
# produces it:
#
#   <!-- sample: palette-search add -->
#   ```
#   $ palette-search add          (optional: a prompt line, which must show the same command)
#   Title ...                     (the command's standard output and error, byte for byte)
#   ```
#
# The command runs under bash with the built tree's bin/ first on PATH, LC_ALL=C.UTF-8, in an
# empty scratch folder (so it may write the files it needs there), with standard input closed.
# Trailing blanks of each output line are dropped. `palette_screen COLUMNS ROWS ARGS...` shows
# the interactive palette (`palette-search -i ARGS...`, without colour) in a tmux window of that
# size, as it stands once its search is done.
#
# Usage: doc_samples.sh check|update BIN_DIR FILE...
#   check   prints a diff for each sample that differs and exits with 1 if any does
#   update  rewrites each sample that differs in place (scripts/update-doc-samples)
set -u
mode=$1
bin_dir=$(cd "$2" && pwd)
shift 2
[ "$mode" = check ] || [ "$mode" = update ] || {
  echo "usage: doc_samples.sh check|update BIN_DIR FILE..." >&2
  exit 2
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The commands' helpers, exported to the shell that runs each command.
helpers='
palette_screen() {
  local columns=$1 rows=$2
  shift 2
  local socket="doc-samples-$$-$RANDOM" args="" arg
  for arg in "$@"; do args+=" $(printf "%q" "$arg")"; done
  tmux -L "$socket" -f /dev/null new-session -d -x "$columns" -y "$rows" \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color NO_COLOR=1 $(command -v palette-search) -i$args; sleep 600"
  local deadline=$((SECONDS + 20)) shown=""
  while [ $SECONDS -lt $deadline ]; do
    shown=$(tmux -L "$socket" capture-pane -p -t 0)
    grep -q "· done" <<<"$shown" && break
    sleep 0.05
  done
  tmux -L "$socket" kill-server 2>/dev/null
  printf "%s\n" "$shown"
}
'

# run_sample COMMAND: the command's output as a sample holds it.
run_sample() {
  local folder
  folder=$(mktemp -d "$scratch/run.XXXXXX")
  (
    cd "$folder" || exit 99
    export PATH="$bin_dir:$PATH" LC_ALL=C.UTF-8
    bash -c "$helpers
$1" 2>&1 </dev/null
  ) | sed 's/[[:space:]]*$//'
}

marker='^<!-- sample: (.*) -->$'
failed=0
for file in "$@"; do
  out="$scratch/new"
  : >"$out"
  changed=0
  command=""
  # States: 0 text, 1 marker seen (the fence comes next), 2 inside a sample.
  state=0
  block="$scratch/block"
  while IFS= read -r line || [ -n "$line" ]; do
    case $state in
      0)
        printf '%s\n' "$line" >>"$out"
        if [[ $line =~ $marker ]]; then
          command=${BASH_REMATCH[1]}
          state=1
        fi
        ;;
      1)
        printf '%s\n' "$line" >>"$out"
        if [[ $line != '```'* ]]; then
          echo "$file: the sample marker for '$command' is not followed by a code block"
          failed=1
          state=0
        else
          state=2
          : >"$block"
        fi
        ;;
      2)
        if [[ $line == '```' ]]; then
          expected="$scratch/expected"
          : >"$expected"
          if [[ $(head -n 1 "$block") == '$ '* ]]; then
            printf '$ %s\n' "$command" >>"$expected"
          fi
          run_sample "$command" >>"$expected"
          if ! cmp -s "$block" "$expected"; then
            changed=1
            if [ "$mode" = check ]; then
              echo "$file: the sample of '$command' differs from what it prints:"
              diff -u --label documented --label printed "$block" "$expected"
              failed=1
            fi
          fi
          cat "$expected" >>"$out"
          printf '%s\n' "$line" >>"$out"
          state=0
        else
          printf '%s\n' "$line" >>"$block"
        fi
        ;;
    esac
  done <"$file"
  if [ $state != 0 ]; then
    echo "$file: the sample of '$command' has no end"
    failed=1
  fi
  if [ "$mode" = update ] && [ "$changed" = 1 ] && [ $state = 0 ]; then
    cp "$out" "$file"
    echo "updated $file"
  fi
done
exit "$failed"
