# The library section of scripts/bench: the hit path, the host module search and the first batch,
# each measure as a ratio against its baseline measured in the same process. Sourced by
# scripts/bench, which provides BENCH_BUILD, write_section and machine_description.
# shellcheck shell=bash

LIBRARY_REPETITIONS="${TYPS_BENCH_REPETITIONS:-7}"
# TYPS_BENCH_CPUS: a taskset CPU list (say 8-14) that every program of this section runs on, so
# that benchmarks of others on the remaining CPUs do not share its CPUs; the one-CPU measure takes
# the list's first CPU. Unset: the programs run wherever the scheduler puts them, the one-CPU
# measure on CPU 0.
LIBRARY_CPUS="${TYPS_BENCH_CPUS:-}"
LIBRARY_ONE_CPU="${LIBRARY_CPUS:+${LIBRARY_CPUS%%[-,]*}}"
LIBRARY_ONE_CPU="${LIBRARY_ONE_CPU:-0}"

# library_run OUT PROGRAM [ARGS...]: the program's every repetition as CSV, interleaved at random;
# run under LIBRARY_PIN (a command prefix) when set, else on LIBRARY_CPUS when set.
library_run() {
  local out="$1" program="$2"
  shift 2
  local pin="${LIBRARY_PIN:-${LIBRARY_CPUS:+taskset -c $LIBRARY_CPUS}}"
  # shellcheck disable=SC2086 # a command prefix of words
  $pin "$BENCH_BUILD/bin/$program" --benchmark_repetitions="$LIBRARY_REPETITIONS" \
    --benchmark_enable_random_interleaving=true --benchmark_format=csv "$@" >"$out" 2>/dev/null
}

# library_column CSV NAME COLUMN: the column's value in each repetition row of benchmark NAME.
library_column() {
  awk -F, -v name="\"$2\"" -v column="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == column) at = i; next }
    $1 == name && at { print $at }' "$1"
}

# library_ratio A B [invert]: pairs the i-th values of two lists (files) and prints
# "median min max" of A/B (B/A with invert).
library_ratio() {
  paste "$1" "$2" | awk -v invert="${3:-}" '
    NF == 2 && $1 > 0 && $2 > 0 { r[++n] = invert ? $2 / $1 : $1 / $2 }
    END {
      if (n == 0) { print "n/a n/a n/a"; exit }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
      m = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
      printf "%.3g %.3g %.3g\n", m, r[1], r[n]
    }'
}

# library_row LABEL "MEDIAN MIN MAX" GOAL: one table row; GOAL is ">=x", "<=x" or "-" (none).
library_row() {
  local label="$1" median min max goal="$3" holds
  read -r median min max <<<"$2"
  holds="$(awk -v m="$median" -v g="$goal" 'BEGIN {
    v = substr(g, 3) + 0
    if (m == "n/a") print "not measured"
    else if (g == "-") print "-"
    else if (substr(g, 1, 2) == ">=") print (m >= v ? "yes" : "no")
    else print (m <= v ? "yes" : "no") }')"
  printf '| %s | %s (%s to %s) | %s | %s |\n' "$label" "$median" "$min" "$max" "$goal" "$holds"
}

bench_library() {
  local work table
  work="$(mktemp -d)"
  table="$(mktemp)"
  library_run "$work/library.csv" library_bench
  LIBRARY_PIN="taskset -c $LIBRARY_ONE_CPU" library_run "$work/library-one-cpu.csv" library_bench \
    --benchmark_filter=AsyncFirstBatch
  library_run "$work/hostlink.csv" hostlink_bench --benchmark_filter='Direct|Slot|StoredModule|FullSearch$|Threads'
  library_run "$work/fallback.csv" hostlink_bench --benchmark_filter=Fallback
  library_run "$work/fetch.csv" session_fetch_bench
  : >"$work/memory.csv"
  local i
  for ((i = 0; i < 3; i++)); do
    # shellcheck disable=SC2086 # a command prefix of words
    ${LIBRARY_CPUS:+taskset -c $LIBRARY_CPUS} "$BENCH_BUILD/bin/library_memory_bench" --benchmark_format=csv 2>/dev/null | sed 1d >>"$work/memory.csv" || true
  done
  sed -i '1i name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message,peak_over_payload,xml_bytes_per_hit' "$work/memory.csv"

  local c="$work/library.csv" h="$work/hostlink.csv" f="$work/fallback.csv" o="$work/library-one-cpu.csv"
  col() { library_column "$1" "$2" "$3" >"$work/$4"; }
  col "$c" BM_SyncSearch real_time sync
  col "$c" BM_SyncSearchHandLoop real_time hand
  col "$c" BM_SyncSearchPugixmlDom real_time dom
  col "$c" BM_SyncSearch100 real_time sync100
  col "$c" BM_SyncSearch100HandLoop real_time hand100
  col "$c" BM_AsyncFirstBatch/manual_time real_time async
  col "$c" BM_AsyncFirstBatchBaseline/manual_time real_time asyncBase
  col "$o" BM_AsyncFirstBatch/manual_time real_time async1
  col "$o" BM_AsyncFirstBatchBaseline/manual_time real_time asyncBase1
  col "$h" BM_DirectCall real_time direct
  col "$h" BM_StubWithSlotModule real_time slot
  col "$h" BM_StubWithStoredModule real_time stored
  col "$h" BM_StubWithFullSearch real_time probe
  col "$h" BM_StubWithFullSearchThreads/real_time/threads:1 items_per_second one
  col "$h" BM_StubWithFullSearchThreads/real_time/threads:8 items_per_second eight
  col "$h" BM_StubWithStoredModuleThreads/real_time/threads:1 items_per_second storedOne
  col "$h" BM_StubWithStoredModuleThreads/real_time/threads:8 items_per_second storedEight
  col "$f" BM_StubWithFullSearchToFallback real_time fallback
  col "$f" BM_StubWithStoredFallbackModule real_time storedFallback
  col "$work/fetch.csv" BM_FetchThroughSession real_time fetch
  col "$work/fetch.csv" BM_FetchDirect real_time fetchDirect
  library_column "$work/memory.csv" BM_SyncSearchMemory/iterations:1 peak_over_payload >"$work/peak"
  library_column "$work/memory.csv" BM_SyncSearchMemory/iterations:1 xml_bytes_per_hit >"$work/bytes"
  awk '{ print 1 }' "$work/peak" >"$work/ones"

  {
    echo "## The library: hit path, host module search, first batch"
    echo
    machine_description
    echo
    echo "Google Benchmark programs of bench/library and bench/hostlink, over a fake host whose"
    echo "\`PaletteSearchGetNext\` copies preallocated strings. Each ratio pairs a measure with its"
    echo "baseline measured in the same process, $LIBRARY_REPETITIONS repetitions interleaved at random:"
    echo "median, with min to max. Speed ratios are the baseline's time over the measure's."
    if [ -n "$LIBRARY_CPUS" ]; then
      echo "Every program ran on CPUs $LIBRARY_CPUS (taskset), the one-CPU measure on CPU $LIBRARY_ONE_CPU."
    fi
    echo
    echo "| measure | ratio (median, min to max) | goal | holds |"
    echo "|---|---|---|---|"
    library_row "\`SyncSearch\` over 1,000,000 entries, \`maxHits\` 0, end to end, speed against a hand-written loop writing the same XML" \
      "$(library_ratio "$work/sync" "$work/hand" invert)" ">=0.5"
    library_row "the same, against building and saving a pugixml DOM of the same hits" \
      "$(library_ratio "$work/sync" "$work/dom" invert)" ">=2"
    library_row "peak memory of that search (heap and mapped blocks), net of the output text, over the payload (UTF-16 of the five values and the score)" \
      "$(library_ratio "$work/peak" "$work/ones")" "<=1.5"
    library_row "bytes of hit-list XML per hit (format kept)" \
      "$(library_ratio "$work/bytes" "$work/ones")" "<=304"
    library_row "a host call with no module named, \`libtyrt.so\` loaded, over a call through the stored module" \
      "$(library_ratio "$work/probe" "$work/stored")" "<=20"
    library_row "the same with only \`libtyffrt.so\` loaded, over that module stored" \
      "$(library_ratio "$work/fallback" "$work/storedFallback")" "<=20"
    library_row "8 threads on that search at once, calls per second over one thread's" \
      "$(library_ratio "$work/eight" "$work/one")" ">=4"
    library_row "(for comparison) 8 threads calling with the module named by \`SetTYRTModule\`, over one thread" \
      "$(library_ratio "$work/storedEight" "$work/storedOne")" ">=4"
    library_row "\`AsyncSearch\` to the first \`kSearchHitsAvailable\` of 100 hits, over a thread start, the same 100 hits written by hand and a condition-variable hand-off" \
      "$(library_ratio "$work/async" "$work/asyncBase")" "<=2"
    library_row "the same, everything on one CPU (taskset)" \
      "$(library_ratio "$work/async1" "$work/asyncBase1")" "<=2"
    library_row "(for comparison) the work of that batch on a warm thread: \`SyncSearch\` over 100 entries, over the hand-written loop over the same 100 (time)" \
      "$(library_ratio "$work/sync100" "$work/hand100")" "-"
    library_row "a host call through the stored module, over a direct call" \
      "$(library_ratio "$work/stored" "$work/direct")" "<=2"
    library_row "a host call through the host's slot, over a direct call" \
      "$(library_ratio "$work/slot" "$work/direct")" "<=2"
    library_row "the fetch loop of a search over 200,000 entries through the stored module (the session's lock, the abort poll, the stub), over direct calls" \
      "$(library_ratio "$work/fetch" "$work/fetchDirect")" "<=2"
    cat "$(dirname "${BASH_SOURCE[0]}")/bench_library_notes.md"
  } >"$table"
  cat "$table"
  write_section library "$table"
  rm -rf "$work" "$table"
}
