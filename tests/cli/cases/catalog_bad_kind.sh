cd "$FIXTURES" && palette-search --catalog bad_kind.catalog add
