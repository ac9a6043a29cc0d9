# The text table counts terminal columns: CJK and emoji take two, a combining mark none, in any
# locale of the user's.
printf '%s\n' 'function | 加算 | Functions/数値 | 数値 | add' \
  'function | Add 😀 | Functions/Emoji | Emoji' \
  'function | Adde''́ | Functions/Marks | Marks' \
  'function | Add | Functions/Plain | Plain' >wide.catalog
palette-search --catalog wide.catalog --keywords --max 0 add
LC_ALL=C palette-search --catalog wide.catalog --keywords --max 0 add
