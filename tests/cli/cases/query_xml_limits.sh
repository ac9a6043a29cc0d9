# A query file is read up to the search client's limit of 1 MiB and one byte more, whatever it
# is: an endless device, a large file, a pipe. A directory is named as one.
timeout 10 palette-search --query-xml /dev/zero 2>&1
echo "/dev/zero: exit $?"
truncate -s 50M large.xml
timeout 10 palette-search --query-xml large.xml 2>&1
echo "50 MB file: exit $?"
head -c 1048577 /dev/zero | tr '\0' ' ' | timeout 10 palette-search --query-xml - 2>&1
echo "1 MiB and one byte from a pipe: exit $?"
mkdir folder
palette-search --query-xml folder 2>&1
echo "a directory: exit $?"
