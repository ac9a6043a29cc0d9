#!/usr/bin/env bash
# Every code block of a guide that a `<!-- from PATH -->` line introduces is taken from PATH (a
# file that the package test compiles and runs): each of its lines, blanks at either end aside,
# is a line of that file, so the guide's code cannot drift from code that builds. A line "...",
# or a comment that starts with one ("// ... the rest", "/* ... */"), stands for lines left out.
# Usage: check_guide_snippets.sh GUIDE SOURCE_ROOT
set -euo pipefail
guide="$1"
root="$2"

trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//'; }

failures=0
blocks=0
source=""
in_block=0
lineno=0
while IFS= read -r line || [ -n "$line" ]; do
  lineno=$((lineno + 1))
  if [ "$in_block" -eq 0 ]; then
    if [[ "$line" =~ ^\<\!--\ from\ ([^ ]+)\ --\>$ ]]; then
      source="${BASH_REMATCH[1]}"
      if [ ! -f "$root/$source" ]; then
        echo "$guide:$lineno: no file $source" >&2
        failures=$((failures + 1))
        source=""
      fi
    elif [[ "$line" =~ ^\`\`\` ]] && [ -n "$source" ]; then
      in_block=1
      blocks=$((blocks + 1))
      lines="$(trim <"$root/$source")"
    fi
    continue
  fi
  if [[ "$line" =~ ^\`\`\`$ ]]; then
    in_block=0
    source=""
    continue
  fi
  text="$(trim <<<"$line")"
  [ -z "$text" ] && continue
  [[ "$text" =~ ^(\.\.\.|//\ \.\.\.(\ .*)?|/\*\ \.\.\.(\ .*)?\ \*/)$ ]] && continue
  if ! grep -Fxq -- "$text" <<<"$lines"; then
    echo "$guide:$lineno: not a line of $source: $text" >&2
    failures=$((failures + 1))
  fi
done <"$guide"

if [ "$blocks" -eq 0 ]; then
  echo "$guide: no code block taken from a file" >&2
  exit 1
fi
echo "$blocks code blocks of $guide checked, $failures lines not found"
[ "$failures" -eq 0 ]
