palette-search --help
