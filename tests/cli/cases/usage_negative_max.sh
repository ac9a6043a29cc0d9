palette-search --max -1 add
