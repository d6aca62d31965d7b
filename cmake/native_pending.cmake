# The tests a native-engine build leaves out of its ctest run until the
# native engine passes them: tests/native_pending.txt, one ctest test a line,
# alone (the whole test is disabled) or followed by a GoogleTest case name or
# pattern (that case is filtered out). scripts/native_pending.py keeps the
# file current. -DTVX_NATIVE_PENDING=OFF runs everything.
option(TVX_NATIVE_PENDING "Leave the tests listed in tests/native_pending.txt out of a native-engine build's run" ON)
set(TVX_NATIVE_PENDING_FILE ${CMAKE_CURRENT_LIST_DIR}/../tests/native_pending.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TVX_NATIVE_PENDING_FILE})

# Applies the file's entries for `test` (called where the test is added).
function(tvx_native_pending test)
  if(NOT TVX_ENGINE STREQUAL "native" OR NOT TVX_NATIVE_PENDING OR NOT EXISTS ${TVX_NATIVE_PENDING_FILE})
    return()
  endif()
  file(STRINGS ${TVX_NATIVE_PENDING_FILE} lines)
  set(cases "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    separate_arguments(words UNIX_COMMAND "${line}")
    list(LENGTH words count)
    if(count EQUAL 0)
      continue()
    endif()
    list(GET words 0 name)
    if(NOT name STREQUAL test)
      continue()
    endif()
    if(count EQUAL 1)
      set_tests_properties(${test} PROPERTIES DISABLED TRUE)
      return()
    endif()
    list(GET words 1 case)
    list(APPEND cases ${case})
  endforeach()
  if(cases)
    list(JOIN cases ":" filter)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${filter}")
  endif()
endfunction()
