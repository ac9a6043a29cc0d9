# The learning section of scripts/bench: a person's habits replayed over the real catalogs of
# the relevance benchmark, with and without the history of choices and against fzf, and what a
# history costs a search. Sourced by scripts/bench, which defines BENCH_BUILD, machine_description
# and write_section.
# Environment: TYPS_LEARNING_CATALOGS  a folder of <name>.catalog and <name>.titles to replay
#                                      over, instead of those bench/quality/catalogs.py builds
#                                      (the manual pages and the editor's titles)
#              TYPS_LEARNING_SEARCHES  searches of each replay (default 3000)
#              TYPS_BENCH_CPUS         CPUs to pin the measured programs to (default 0-3)
# shellcheck shell=bash

LEARNING_COST_QUERIES=("bld" "rd" "arr" "wfc" "tcp" "qu" "nob" "st")

bench_learning() {
  local data="$BENCH_BUILD/bench-data" cpus="${TYPS_BENCH_CPUS:-0-3}"
  local searches="${TYPS_LEARNING_SEARCHES:-3000}" folder="${TYPS_LEARNING_CATALOGS:-}"
  mkdir -p "$data"
  if [ -z "$folder" ]; then
    # The relevance benchmark's catalogs, in its own data folder (built again, from its cache).
    folder="$BENCH_BUILD/quality"
    /usr/bin/python3 "$TYPS_ROOT/bench/quality/catalogs.py" build "$folder" >&2
  fi
  local table name catalog
  table="$(mktemp)"
  {
    echo "## Learning from choices"
    echo
    machine_description
    echo
    echo "\`bench/learning/learning_replay\`: a seeded user (seed 27) with 40 favourite entries of a real"
    echo "catalog (entries of two to five words, at most 40 characters, drawn at random), chosen with a"
    echo "Zipf frequency (the n-th favourite 1/n as often as the first), runs $searches searches inside a"
    echo "host. Each types the favourite's habitual query, the shortest of its initials (two, then three)"
    echo "and its first word's first two or three letters that no more frequent favourite uses, and"
    echo "chooses the entry, which is recorded. MRR: the mean reciprocal rank of the intended entry after"
    echo "the whole query (0 beyond the first 200 hits). Keystrokes: the letters typed until the entry is"
    echo "first, or the whole query and the arrows down to it among the first 20, or else the whole"
    echo "query and the title; and Enter. Without history and fzf (\`fzf --filter\` over the catalog's"
    echo "titles) rank by text alone. \"First, chosen 3+ times\": the searches for a favourite chosen"
    echo "three times or more before, in which it came first (their number in brackets). \"Never used\":"
    echo "the two-letter queries that neither the replay nor a prefix of it used, whose first 20 hits"
    echo "come in the same order with the final history as without."
    echo
    echo "| catalog | entries | favourites | searches | MRR without history | MRR with history | MRR fzf | first, chosen 3+ times | keystrokes without | with | fzf | never used, same order |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  } >"$table"
  for catalog in "$folder"/*.catalog; do
    name="$(basename "$catalog" .catalog)"
    [ "$name" = builtin ] && continue
    echo "learning: $name" >&2
    echo "| $name $(taskset -c "$cpus" "$BENCH_BUILD/bin/learning_replay" "$catalog" "$folder/$name.titles" 40 "$searches" 27)" >>"$table"
  done
  local million="$data/catalog-1000000.txt" cost
  [ -f "$million" ] || "$BENCH_BUILD/bin/catalog_generator" 1000000 "$million" "$data/titles-1000000.txt"
  cost="$(taskset -c "$cpus" "$BENCH_BUILD/bin/history_cost_bench" "$million" 10000 9 "${LEARNING_COST_QUERIES[@]}")"
  read -r without with ratio firstRatio first again record <<<"$cost"
  {
    echo
    echo "The cost of a history: \`bench/learning/history_cost_bench\`, in-host \`SyncSearch\` for 20 hits over"
    echo "the generated catalog of 1,000,000 entries, with a history of 10,000 choices (distinct entries;"
    echo "a tenth made for the measured queries or their prefixes) against none, interleaved, the median"
    echo "over ${#LEARNING_COST_QUERIES[@]} queries (${LEARNING_COST_QUERIES[*]}) of each one's median of 9 rounds."
    echo "Attaching the history reads the file and finds its entries in the catalog: the first time by a"
    echo "pass over the catalog, later among the entries it knows; recording a choice reads the file"
    echo "again under its lock, writes and flushes it, and finds the new history's entries likewise."
    echo "\"First search after\": the search right after an attach (the attach's allocations churn the heap"
    echo "the search then grows), against the same without history."
    echo
    echo "| without history | with 10,000 choices | ratio | first search after attaching, ratio | first attach | later attach | a choice recorded |"
    echo "|---|---|---|---|---|---|---|"
    awk -v a="$without" -v b="$with" -v r="$ratio" -v q="$firstRatio" -v f="$first" -v g="$again" -v c="$record" \
      'BEGIN { printf "| %.1f ms | %.1f ms | %.3fx | %.3fx | %.1f ms | %.1f ms | %.1f ms |\n", a / 1000, b / 1000, r, q, f / 1000, g / 1000, c / 1000 }'
  } >>"$table"
  cat "$table"
  write_section learning "$table"
  rm -f "$table"
}
