# The sustained and refused sections of scripts/bench: idle memory under sustained load, and a
# large catalog file refused at its first line. Sourced by scripts/bench, which provides
# BENCH_BUILD, write_section and machine_description.
# shellcheck shell=bash

# TYPS_SUSTAINED_PERIODS periods of TYPS_SUSTAINED_SECONDS each (default 5 of 60: five minutes;
# a smoke run takes fewer and shorter), from TYPS_SUSTAINED_THREADS host threads (default 64).
SUSTAINED_PERIODS="${TYPS_SUSTAINED_PERIODS:-5}"
SUSTAINED_SECONDS="${TYPS_SUSTAINED_SECONDS:-60}"
SUSTAINED_THREADS="${TYPS_SUSTAINED_THREADS:-64}"

bench_sustained() {
  local work table
  work="$(mktemp -d)"
  table="$(mktemp)"
  "$BENCH_BUILD/bin/catalog_generator" 100000 "$work/catalog.txt" "$work/titles.txt" >/dev/null
  if ! "$BENCH_BUILD/bin/sustained_load" "$work/catalog.txt" "$SUSTAINED_PERIODS" \
    "$SUSTAINED_SECONDS" "$SUSTAINED_THREADS" >"$work/out.txt"; then
    cat "$work/out.txt" >&2
    rm -rf "$work" "$table"
    return 1
  fi
  {
    echo "## Idle memory under sustained load"
    echo
    machine_description
    echo
    echo "\`bench/async/sustained_load\`: $SUSTAINED_THREADS host threads, each on a session of its own, run"
    echo "mixed searches without a pause over a generated catalog of 100,000 entries (synchronous ones,"
    echo "asynchronous ones waited for, aborted at once or after their first batch, and left running"
    echo "while their session is finished; hit limits and batch sizes up to thousands). After each"
    echo "period of $SUSTAINED_SECONDS s every thread stops between searches, the ended workers are swept,"
    echo "\`malloc_trim(0)\` runs, and the process's resident memory is read: what a host sees of the"
    echo "library when nothing searches. The goal: after the last period, within 1.5x of the first."
    echo
    echo "| period | searches so far | idle resident MiB | heap in use MiB | over the first period |"
    echo "|---|---|---|---|---|"
    awk '/^period/ {
      for (i = 1; i < NF; i++) v[$i] = $(i + 1)
      if (!first) first = v["rss_MiB"]
      printf "| %s | %s | %.0f | %.0f | %.2f |\n", v["period"], v["searches"], v["rss_MiB"], v["heap_in_use_MiB"], v["rss_MiB"] / first
      last = v["rss_MiB"] / first
    }
    END { printf "\nThe last period over the first: %.2f (goal <=1.5: %s).\n", last, last <= 1.5 ? "holds" : "does not hold" }' "$work/out.txt"
  } >"$table"
  cat "$table"
  write_section sustained "$table"
  rm -rf "$work" "$table"
}

bench_refused() {
  local work table times
  work="$(mktemp -d)"
  table="$(mktemp)"
  # Just below the largest file a catalog may be: a bad first line, then valid lines (written by
  # awk, as yes would end on SIGPIPE, which pipefail counts as a failure).
  {
    echo "this is no catalog line"
    awk 'BEGIN { line = "function | Build Array Of Things | Functions/Array | Array | build, array"
      for (n = (2 ^ 30 - 100) / (length(line) + 1); n >= 1; n--) print line }'
  } >"$work/refused.txt"
  if ! times="$("$BENCH_BUILD/bin/refused_load" "$work/refused.txt" 5)"; then
    rm -rf "$work" "$table"
    return 1
  fi
  rm -rf "$work"
  {
    echo "## A large catalog file refused at its first line"
    echo
    machine_description
    echo
    echo "\`bench/hostruntime/refused_load\`: \`TYRT_LoadCatalog\` of a 1 GiB file whose first line is"
    echo "refused, read as a file (by several threads) and through a pipe (by one), median of 5."
    echo
    read -r file pipe <<<"$times"
    echo "| read | ms |"
    echo "|---|---|"
    echo "| as a file | $file |"
    echo "| through a pipe | $pipe |"
    echo
    awk -v f="$file" -v p="$pipe" 'BEGIN { printf "As a file over through a pipe: %.1fx (the first block of each thread and their start).\n", f / p }'
  } >"$table"
  cat "$table"
  write_section refused "$table"
  rm -f "$table"
}
