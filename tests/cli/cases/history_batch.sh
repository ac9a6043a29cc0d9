# A batch search ranks with the history of choices ($XDG_STATE_HOME/palette-search/history, or
# --history FILE) and records nothing; --no-history ranks by text alone; a file that holds no
# history is reported in one line and the search goes on.
now=$(date +%s%3N)
mkdir -p "$XDG_STATE_HOME/palette-search"
printf 'palette-search history 1\n%s\t1\tf\tadd\tIndex And Bundle Cluster Array\tFunctions/Cluster\nend 1\n' \
  "$now" >"$XDG_STATE_HOME/palette-search/history"
cp "$XDG_STATE_HOME/palette-search/history" before
echo "== default history"
palette-search --max 3 add
cmp -s before "$XDG_STATE_HOME/palette-search/history" && echo "(the history is unchanged)"
echo "== --no-history"
palette-search --max 3 --no-history add
echo "== --history FILE"
printf 'palette-search history 1\n%s\t1\tf\tad\tQuotient And Remainder\tFunctions/Numeric\nend 1\n' \
  "$now" >mine
palette-search --max 3 --history mine add
echo "== a file that holds no history"
echo "Title | Location" >foreign
palette-search --max 1 --history foreign add 2>&1
cmp -s foreign <(echo "Title | Location") && echo "(the file is unchanged)"
echo "== both"
palette-search --history mine --no-history add 2>&1
echo "exit $?"
