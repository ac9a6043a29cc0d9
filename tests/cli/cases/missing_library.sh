PALETTE_SEARCH_LIB_DIR=/nonexistent palette-search add
