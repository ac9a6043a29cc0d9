# Text from outside quoted in a message cannot drive the terminal: the command line's words, a
# catalog's path and what a catalog holds are shown with control characters (C0, DEL, C1) and
# invisible format characters (bidi overrides and isolates among them) as escapes.
run() {
  palette-search "$@" 2>&1 >/dev/null
  echo "exit $?"
}
run $'--\e]0;pwned\a'
run --kind $'\e[2J' add
run --format $'json\xe2\x80\xae' add
run --catalog $'missing\e[2J\xc2\x9b.catalog' add
printf 'control | Add | Controls/X | X\nwid\xc2\x9b2Jget | Add | Controls/X | X\n' >kind.catalog
run --catalog kind.catalog add
printf 'control | Add\\\xc2\x9b | Controls/X | X\n' >escape.catalog
run --catalog escape.catalog add
printf 'control | Add | Controls//\xe2\x81\xa6x | X\n' >segment.catalog
run --catalog segment.catalog add
