# The man page and the bash completion list exactly the options that --help lists, and the man
# page shows --help's examples; the completion completes options and their values.
root="$FIXTURES/../../.."
man_page="$root/docs/palette-search.1"
completion="$root/tools/palette-search/completion/palette-search.bash"
help=$(palette-search --help) || exit

help_options=$(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -oE '^ +(-[a-z],)?--[a-z-]+' |
  tr ',' '\n' | tr -d ' ' | sort)
man_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH EXIT/p' "$man_page" | grep -E '^\.B' |
  sed 's/\\-/-/g' | grep -oE '(^|[ "])--?[a-z][a-z-]*' | tr -d ' "' | sort)
completion_options=$(sed -n '/local options=/,/"$/p' "$completion" | grep -oE -- '--?[a-z][a-z-]*' |
  sort)
status=0
if [ "$help_options" != "$man_options" ]; then
  echo "man page and --help differ (< --help, > man page):"
  diff <(echo "$help_options") <(echo "$man_options")
  status=1
fi
if [ "$help_options" != "$completion_options" ]; then
  echo "completion and --help differ (< --help, > completion):"
  diff <(echo "$help_options") <(echo "$completion_options")
  status=1
fi

help_examples=$(sed -n '/^Examples:/,$p' <<<"$help" | grep -E '^  palette-search' |
  sed -E 's/^  //; s/  +.*$//' | sort)
man_examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH SEE/p' "$man_page" | grep -E '^\.B palette-search' |
  sed -E 's/^\.B //; s/\\-/-/g' | sort)
if [ "$help_examples" != "$man_examples" ]; then
  echo "examples differ (< --help, > man page):"
  diff <(echo "$help_examples") <(echo "$man_examples")
  status=1
fi
[ "$status" = 0 ] || exit 1
echo "options: $(echo "$help_options" | wc -l), examples: $(echo "$help_examples" | wc -l), in step"

# complete WORDS...: what the completion offers for the last word.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _palette_search
  echo "${COMP_WORDS[*]} -> ${COMPREPLY[*]}"
}
# shellcheck source=/dev/null
source "$completion"
complete_words palette-search --for
complete_words palette-search --format ''
complete_words palette-search --kind f
complete_words palette-search --all
complete_words palette-search -- --a
