# Warnings apply to the project's own targets through this interface library.
add_library(typs_warnings INTERFACE)
target_compile_options(typs_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(TYPS_WERROR)
  target_compile_options(typs_warnings INTERFACE -Werror)
endif()
