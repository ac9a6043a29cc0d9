palette-search --bogus add
