# Ctrl-C stops an asynchronous search: the tool aborts it, closes the JSON array and exits 130.
# The search cannot end by itself first: its output is far larger than the pipe it writes to,
# and nothing reads the pipe until the signal has been sent.
set -m  # a background job of a shell without job control would ignore SIGINT
awk 'BEGIN { for (i = 1; i <= 20000; i++)
  printf "function | Add Item %d | Functions/Generated | Generated\n", i }' >big.catalog
mkfifo hits
palette-search --catalog big.catalog --max 0 --async --batch 1 --format json add >hits &
tool=$!
exec 3<hits
read -r first <&3  # the first hit is printed: the tool is waiting with its handler in place
echo "first line: $first"
kill -INT "$tool"
sleep 2  # time for the tool to see the signal and ask the library to abort
last=$(cat <&3 | tail -n 1)
echo "last line: $last"
wait "$tool"
