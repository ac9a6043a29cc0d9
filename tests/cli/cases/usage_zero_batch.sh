palette-search --async --batch 0 add
