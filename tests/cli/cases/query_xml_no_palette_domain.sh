cd "$FIXTURES" && palette-search --query-xml no_palette_domain.query.xml
