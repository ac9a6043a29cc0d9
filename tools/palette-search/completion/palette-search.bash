# bash completion for palette-search. Plain bash (compgen), so it works with or without the
# bash-completion package.
_palette_search() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  local options="-i --interactive --query-xml --kind --duplicates --keywords --whole-words
    --all-categories --max --async --batch --catalog --history --no-history --format --lines
    --read0 --line-limit -m --multi --height --print-query --select-1 --exit-0 --help -h
    --version"
  COMPREPLY=()
  case $previous in
    --kind)
      mapfile -t COMPREPLY < <(compgen -W "control function all" -- "$current")
      return 0
      ;;
    --format)
      mapfile -t COMPREPLY < <(compgen -W "text xml json title" -- "$current")
      return 0
      ;;
    --catalog | --query-xml | --history)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return 0
      ;;
    --max | --batch | --line-limit | --height)
      return 0  # a number (--height: rows, or a percentage)
      ;;
  esac
  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [ "$word" = "--" ] && return 0  # the search term, free text
  done
  if [[ $current == -* ]]; then
    # shellcheck disable=SC2086  # the list is meant to split
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
  fi
  return 0
}
complete -F _palette_search palette-search
