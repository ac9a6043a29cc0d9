palette-search --catalog "$FIXTURES/small.catalog" 'a<b&c"d'\''e]]>'
