# A list of lines on standard input (a pipe or a file), searched asynchronously, its hits read
# back on several threads: every hit of the whole input, best first,
# each line printed as it came (repeats kept, CR dropped, malformed UTF-8 byte for byte), as
# fzf --filter does; --max bounds it, --format json shows the hits; --read0 splits at NUL.
printf 'add item\r\nsubtract\n\nadd item\nadd \377x\nplus\n' >list.txt
palette-search add <list.txt | od -An -c
echo "file: exit $?"
printf 'add item\nsubtract\nadd more\n' | palette-search --max 1 add
echo "pipe, --max 1: exit $?"
printf 'add item\nsubtract\n' | palette-search --format json sub
printf 'one\0add two\0' | palette-search --read0 add
printf 'a b\n' | palette-search zzz
echo "no hits: exit $?"
# --lines with /dev/null: an empty list; without it, /dev/null is no list (the built-in catalog).
palette-search --lines add </dev/null
echo "--lines, empty: exit $?"
palette-search add </dev/null | head -n 2
# A catalog named keeps standard input for it.
printf 'function | Add | Functions/Numeric | Numeric\n' | palette-search --catalog - --format title add
yes | palette-search --line-limit 3 y
echo "never-ending, --line-limit 3: exit $?"
palette-search --lines --catalog x add
echo "--lines and --catalog: exit $?"
# A query file searches the lines too (they are of kind control).
printf 'add x\nbb\n' | palette-search --query-xml "$FIXTURES/add.query.xml"
echo "query file of kind Function: exit $?"
sed 's|<kind>Function</kind>|<kind>Control</kind>|' "$FIXTURES/add.query.xml" >control.query.xml
printf 'add x\nbb\n' | palette-search --query-xml control.query.xml
# Many batches, read back on several threads, print in the order of the hits, as the serial
# JSON output lists them.
seq 1 30000 | palette-search 1 >parallel.txt
seq 1 30000 | palette-search --format json 1 | sed -n 's/.*"title": "\([^"]*\)".*/\1/p' >serial.txt
cmp -s parallel.txt serial.txt && echo "many batches: $(wc -l <parallel.txt) lines, in order"
