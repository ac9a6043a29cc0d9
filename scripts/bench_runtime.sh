# The runtime section of scripts/bench: the reference host run-time over generated catalogs,
# end to end against fzy and fzf, and inside a host. Sourced by scripts/bench, which defines
# BENCH_BUILD, machine_description and write_section.
# Environment: TYPS_BENCH_CPUS    CPUs to pin every measured program to (default 0-3)
#              TYPS_BENCH_SIZES   catalog sizes (default 10000 100000 280000 1000000)
#              TYPS_BENCH_ROUNDS  runs of each query per program (default 3)
#              TYPS_BENCH_SUBJECT a build folder whose bin/palette-search and lib/ are measured
#                                 instead of build-release's (to compare two versions)
# shellcheck shell=bash


# timed COMMAND: "<microseconds> <peak KiB>" of one pinned run; a failing command still counts.
runtime_timed() { taskset -c "$BENCH_CPUS" "$BENCH_BUILD/bin/run_timed" "$1" || true; }

# median: the median of the numbers on standard input.
runtime_median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

runtime_ms() { awk -v us="$1" 'BEGIN { printf (us >= 100000 ? "%.0f ms" : "%.1f ms"), us / 1000 }'; }
runtime_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

# ---- runtime: the reference host run-time over generated catalogs, against fzy and fzf ----
RUNTIME_QUERIES=("bld arr" "rd txt" "build array" "arr bld" "waveform chart" "nob" "rray"
  "biuld array" "read from text file" "offnen" "strasse" "queue" "tcp")

bench_runtime() {
  BENCH_DATA="$BENCH_BUILD/bench-data"
  BENCH_CPUS="${TYPS_BENCH_CPUS:-0-3}"
  BENCH_ROUNDS="${TYPS_BENCH_ROUNDS:-3}"
  BENCH_SUBJECT="${TYPS_BENCH_SUBJECT:-$BENCH_BUILD}"
  mkdir -p "$BENCH_DATA"
  local sizes="${TYPS_BENCH_SIZES:-10000 100000 280000 1000000}" n tool out table
  local ps="$BENCH_SUBJECT/bin/palette-search"
  table="$(mktemp)"
  {
    echo "## Host run-time at scale"
    echo
    machine_description
    echo "Every measured program pinned to CPUs $BENCH_CPUS (taskset); fzy $(fzy -v 2>/dev/null | awk '{print $2}'), fzf $(fzf --version | awk '{print $1}')."
    echo
    echo "End to end, one process a search: \`palette-search --catalog F --max 10 QUERY\` against"
    echo "\`fzy -e QUERY -j1 < titles | head -10\`, \`fzy -e QUERY\` (all threads) and \`fzf --filter QUERY\`"
    echo "over the same titles (catalogs from \`bench/hostruntime/catalog_generator\`). Each cell is the"
    echo "median over ${#RUNTIME_QUERIES[@]} queries of each query's median of $BENCH_ROUNDS interleaved runs;"
    echo "memory is the peak resident size of the tool. In-host: the catalog loaded once, then one"
    echo "\`SyncSearch\` for 20 hits, and the time \`AsyncSearch\` keeps its caller."
    echo
    echo "| entries | catalog | palette-search | fzy -j1 | fzy | fzf --filter | vs fzy -j1 | vs fzy | peak memory (x file) | fzy -j1 memory | in-host SyncSearch (vs fzy -j1) | AsyncSearch returns after | catalog load |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  } >"$table"
  for n in $sizes; do
    local catalog="$BENCH_DATA/catalog-$n.txt" titles="$BENCH_DATA/titles-$n.txt"
    [ -f "$catalog" ] || "$BENCH_BUILD/bin/catalog_generator" "$n" "$catalog" "$titles"
    local -A times=() rss=()
    local query q round refused=""
    refused="$("$ps" --catalog "$catalog" --max 1 x 2>&1 >/dev/null || true)"
    for ((q = 0; q < ${#RUNTIME_QUERIES[@]}; q++)); do
      query="${RUNTIME_QUERIES[$q]}"
      for ((round = 0; round < BENCH_ROUNDS; round++)); do
        for tool in ps fzy1 fzy fzf; do
          case "$tool" in
            ps) out="$(runtime_timed "'$ps' --catalog '$catalog' --max 10 '$query'")" ;;
            fzy1) out="$(runtime_timed "fzy -e '$query' -j1 < '$titles' | head -10")" ;;
            fzy) out="$(runtime_timed "fzy -e '$query' < '$titles' | head -10")" ;;
            fzf) out="$(runtime_timed "fzf --filter '$query' < '$titles' | head -10")" ;;
          esac
          times[$tool.$q]+="${out% *} "
          rss[$tool]+="${out#* } "
        done
      done
    done
    local -A med=()
    for tool in ps fzy1 fzy fzf; do
      med[$tool]="$(for ((q = 0; q < ${#RUNTIME_QUERIES[@]}; q++)); do
        tr ' ' '\n' <<<"${times[$tool.$q]}" | grep . | runtime_median
      done | runtime_median)"
    done
    local psRss fzyRss size host
    psRss="$(tr ' ' '\n' <<<"${rss[ps]}" | grep . | sort -n | tail -1)"
    fzyRss="$(tr ' ' '\n' <<<"${rss[fzy1]}" | grep . | sort -n | tail -1)"
    size="$(stat -c %s "$catalog")"
    host="$(LD_LIBRARY_PATH="$BENCH_SUBJECT/lib" taskset -c "$BENCH_CPUS" \
      "$BENCH_BUILD/bin/host_search_bench" "$catalog" "$BENCH_ROUNDS" "${RUNTIME_QUERIES[@]}" ||
      echo "0 0 0 0")"
    read -r loadUs syncUs asyncUs _ <<<"$host"
    printf '| %s | %s MB | %s | %s | %s | %s | %s | %s | %s MB (%s) | %s MB | %s (%s) | %s | %s |\n' \
      "$(printf "%'d" "$n")" "$(awk -v b="$size" 'BEGIN { printf "%.1f", b / 1e6 }')" \
      "$(runtime_ms "${med[ps]}")" "$(runtime_ms "${med[fzy1]}")" "$(runtime_ms "${med[fzy]}")" "$(runtime_ms "${med[fzf]}")" \
      "$(runtime_ratio "${med[ps]}" "${med[fzy1]}")" "$(runtime_ratio "${med[ps]}" "${med[fzy]}")" \
      "$(awk -v k="$psRss" 'BEGIN { printf "%.0f", k * 1024 / 1e6 }')" \
      "$(awk -v k="$psRss" -v b="$size" 'BEGIN { printf "%.2fx", k * 1024 / b }')" \
      "$(awk -v k="$fzyRss" 'BEGIN { printf "%.0f", k * 1024 / 1e6 }')" \
      "$(runtime_ms "$syncUs")" "$(runtime_ratio "$syncUs" "${med[fzy1]}")" "$(runtime_ms "$asyncUs")" "$(runtime_ms "$loadUs")" >>"$table"
    if [ -n "$refused" ]; then  # the figures are those of the refusal
      sed -i '$ s/^| \([^|]*\) | \([^|]*\) | [^|]* |/| \1 | \2 | refused: '"$(sed 's/[\/&|]/\\&/g' <<<"${refused##*: }")"' |/' "$table"
    fi
    unset times rss med
  done
  # A localized catalog, one word in three beyond ASCII: nearly every title is folded as it is
  # read, which the generated catalogs above, at one word in a hundred, hardly show.
  local localized="$BENCH_DATA/catalog-localized-100000.txt"
  local localizedTitles="$BENCH_DATA/titles-localized-100000.txt"
  [ -f "$localized" ] || "$BENCH_BUILD/bin/catalog_generator" 100000 "$localized" "$localizedTitles" localized
  local -A locTimes=()
  local locRss=""
  for ((q = 0; q < ${#RUNTIME_QUERIES[@]}; q++)); do
    query="${RUNTIME_QUERIES[$q]}"
    for ((round = 0; round < BENCH_ROUNDS; round++)); do
      out="$(runtime_timed "'$ps' --catalog '$localized' --max 10 '$query'")"
      locTimes[ps.$q]+="${out% *} "
      locRss+="${out#* } "
      out="$(runtime_timed "fzy -e '$query' -j1 < '$localizedTitles' | head -10")"
      locTimes[fzy1.$q]+="${out% *} "
    done
  done
  local -A locMed=()
  for tool in ps fzy1; do
    locMed[$tool]="$(for ((q = 0; q < ${#RUNTIME_QUERIES[@]}; q++)); do
      tr ' ' '\n' <<<"${locTimes[$tool.$q]}" | grep . | runtime_median
    done | runtime_median)"
  done
  local locHost locLoad locPeak locSize
  locHost="$(LD_LIBRARY_PATH="$BENCH_SUBJECT/lib" taskset -c "$BENCH_CPUS" \
    "$BENCH_BUILD/bin/host_search_bench" "$localized" "$BENCH_ROUNDS" "${RUNTIME_QUERIES[@]}" ||
    echo "0 0 0 0")"
  read -r locLoad _ <<<"$locHost"
  locPeak="$(tr ' ' '\n' <<<"$locRss" | grep . | sort -n | tail -1)"
  locSize="$(stat -c %s "$localized")"
  {
    echo
    echo "Localized catalog (\`catalog_generator 100000 ... localized\`: one word in three beyond ASCII, $(LC_ALL=C grep -c -P '^[^|]*\|[^|]*[\x80-\xff]' "$localized") titles of 100,000 with such a word, $(awk -v b="$locSize" 'BEGIN { printf "%.1f", b / 1e6 }') MB):" \
      "end to end $(runtime_ms "${locMed[ps]}") against fzy -j1's $(runtime_ms "${locMed[fzy1]}") ($(runtime_ratio "${locMed[ps]}" "${locMed[fzy1]}")), peak memory" \
      "$(awk -v k="$locPeak" -v b="$locSize" 'BEGIN { printf "%.0f MB (%.2fx)", k * 1024 / 1e6, k * 1024 / b }'), catalog load in a host $(runtime_ms "$locLoad")."
  } >>"$table"

  # The built-in catalog: the everyday case, one short query.
  local addTimes=() i
  for ((i = 0; i < 15; i++)); do addTimes+=("$(runtime_timed "'$ps' add")"); done
  {
    echo
    echo "Built-in catalog, \`palette-search add\`: $(runtime_ms "$(printf '%s\n' "${addTimes[@]}" | awk '{print $1}' | runtime_median)") (median of 15 runs)."
    echo
    echo "Queries: $(printf '"%s" ' "${RUNTIME_QUERIES[@]}")"
  } >>"$table"
  cat "$table"
  write_section runtime "$table"
  rm -f "$table"
}

