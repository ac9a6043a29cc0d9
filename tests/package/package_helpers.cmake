# Helpers of the package tests, which run as `cmake -P` scripts.

# run(COMMAND...): runs the command, fails the test when it fails; its output in last_output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# expect_output(REGEX): fails the test unless the last run's output matches.
function(expect_output pattern)
  if(NOT last_output MATCHES "${pattern}")
    message(FATAL_ERROR "unexpected output: ${last_output}")
  endif()
endfunction()

# install_prefix(DIR): a fresh `cmake --install` of BUILD_DIR into DIR.
function(install_prefix dir)
  file(REMOVE_RECURSE ${dir})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${dir})
endfunction()
