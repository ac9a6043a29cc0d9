# The help and the version are output like the hits: a write that fails is an error.
{
  palette-search --help >/dev/full
  echo "help to a full device: exit $?"
  palette-search --version >&-
  echo "version to closed output: exit $?"
} 2>&1
