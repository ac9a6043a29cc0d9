palette-search $'bell\a'
