# A module without the export the tool binds: the search client put where the run-time belongs.
lib="$(dirname "$(command -v palette-search)")/../lib"
mkdir wrong
ln -s "$lib/libKRSearchClient.so" wrong/libtyrt.so
PALETTE_SEARCH_LIB_DIR=wrong palette-search add
