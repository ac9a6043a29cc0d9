palette-search --format bogus add
