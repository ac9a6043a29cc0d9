# The quality section of scripts/bench: relevance on real catalogs, palette-search against fzf
# and fzy on the same seeded queries (bench/quality, docs/relevance.md). Sourced by
# scripts/bench, which defines BENCH_BUILD, machine_description and write_section.
# Environment: TYPS_BENCH_SUBJECT a build folder whose lib/ is measured instead of
#                                 build-release's (to compare two versions)
#              TYPS_QUALITY_SEED  the seed of the query model (default 1)
# shellcheck shell=bash

# Debian packages the catalogs are read from, and npm, which fetches the editor's language packs.
quality_packages() { /usr/bin/python3 "$TYPS_ROOT/bench/quality/catalogs.py" packages; }

bench_quality() {
  local data="$BENCH_BUILD/quality" subject="${TYPS_BENCH_SUBJECT:-$BENCH_BUILD}" table
  mkdir -p "$data"
  table="$(mktemp)"
  # The driver runs the tool's own search; the libraries it loads are the subject's.
  PALETTE_SEARCH_LIB_DIR="$subject/lib" /usr/bin/python3 "$TYPS_ROOT/bench/quality/evaluate.py" \
    --build "$BENCH_BUILD" --data "$data" --report "$table" --results "$data/results.json" \
    --seed "${TYPS_QUALITY_SEED:-1}" --jobs "${TYPS_JOBS:-4}" --machine "$(machine_description)" >/dev/null
  cat "$table"
  echo "Every query's ranks: $data/results.json" >&2
  write_section quality "$table"
  rm -f "$table"
}
