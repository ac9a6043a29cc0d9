palette-search --max 5
