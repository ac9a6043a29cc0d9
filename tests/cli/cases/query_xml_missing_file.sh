palette-search --query-xml no-such-file.xml
