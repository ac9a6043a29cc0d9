# The built-in catalog has an exact "Add", which comes first; nothing else of it is assumed.
palette-search add | head -n 2
