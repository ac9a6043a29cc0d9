palette-search --catalog no-such.catalog add
