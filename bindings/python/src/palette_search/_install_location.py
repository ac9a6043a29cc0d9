# The folder of the installed libraries. The source tree knows none; `cmake --install` writes
# the prefix's library folder into the copy of the package it installs.
LIB_DIR = None
