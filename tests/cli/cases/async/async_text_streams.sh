# An asynchronous text search prints each batch's rows as the batch arrives: the header with the
# first, and later rows widen a column only from where they stand.
printf 'function | Add | F | C\nfunction | Add Elements Of A Long Title | F | C\n' >two.catalog
palette-search --catalog two.catalog --async --batch 1 add
