# Titles with control characters (C1 among them) and invisible format characters (a
# right-to-left override, isolates, a zero-width space) are shown as escapes in the text table and
# as \u escapes in JSON, so that neither the table nor `jq -r` sends them to the terminal.
printf 'control | Evil\xe2\x80\xaegnp.exe | Controls/X | X\ncontrol | Evil\xc2\x9b2J | Controls/X | X\ncontrol | Evil\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8b | Controls/X | X\ncontrol | Evil\xf3\xa0\x80\x81 | Controls/X | X\n' >evil.catalog
# Scores and the order of hits are the ranking's; this case is about the titles.
palette-search --catalog evil.catalog evil | sed -E 's/ +[0-9.]+$//' | sort
palette-search --catalog evil.catalog --format json evil | sed -E 's/"score": [^,]*, //; s/,$//' | sort
