cd "$FIXTURES" && palette-search --async --query-xml no_palette_domain.query.xml
