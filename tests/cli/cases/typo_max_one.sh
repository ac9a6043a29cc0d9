# A one-typo word is found with the first hit, not only once the other matches run out.
printf '%s\n' 'function | Catch Clear Exceptions | F/A | A' 'function | Chart Archive Checker | F/A | A' \
  'function | Clear Cache | F/A | A' | palette-search --catalog - --max 1 cahce
