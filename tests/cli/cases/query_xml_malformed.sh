cd "$FIXTURES" && palette-search --query-xml malformed.query.xml
