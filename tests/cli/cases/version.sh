palette-search --version
