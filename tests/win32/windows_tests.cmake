# The test suite for the Windows build, run under Wine by scripts/windows-test.sh.
# GoogleTest is built from source; tests that check Linux-only facts (the ELF
# symbol table, /proc, fork and spawn, dlopen by name, inotify, LD_PRELOAD,
# /dev/full, '/'-separated path rules, the .so logger names) stay out, and the Windows tests in
# tests/win32 take their place.
set(TVX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TVX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

set(TVX_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(TVX_LINUX_ONLY_TESTS
  exports_test tool_cli_test cxx_wrapper_test
  threads_logging_test logger_file_test logging_dispatch_test sax_reader_test xp_document_test
  platform_paths_test soak_flat_test soak_traverser_test logging_lookup_cache_test loaded_name_test
  encoding_save_test)

# The capture logger, named like the real one and placed next to the tests.
add_library(tvx_capture_logger SHARED capture_logger/capture_logger.cpp win32/capture_logger.def)
set_target_properties(tvx_capture_logger PROPERTIES
  OUTPUT_NAME zyrkalLogger PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_library(tvx_test_support STATIC support/capture.cpp)
target_include_directories(tvx_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tvx_test_support PUBLIC tvx_capture_logger tvx_platform GTest::gtest)

# The tests that link zyrkaltarvex.dll find it beside them, as the loader
# looks there first.
add_custom_target(tvx_windows_test_dll
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zyrkaltarvex> ${TVX_TEST_DIR}/
  DEPENDS zyrkaltarvex)
add_custom_target(tvx_windows_tests)
add_dependencies(tvx_windows_tests zyrkaltarvex zyrkalLogger tvx_capture_logger tvx_windows_test_dll)

# One executable per test file, as on Linux. `kind` is "unit" (linked with
# the static libraries) or "dll" (linked with zyrkaltarvex.dll, as a caller).
function(tvx_windows_test src kind)
  get_filename_component(name ${src} NAME_WE)
  if(name IN_LIST TVX_LINUX_ONLY_TESTS)
    return()
  endif()
  add_executable(${name} ${src})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TVX_TEST_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/win32/include)
  target_compile_options(${name} PRIVATE
    -include ${CMAKE_CURRENT_SOURCE_DIR}/win32/include/posix_env.h)
  if(kind STREQUAL "dll")
    target_link_libraries(${name} PRIVATE zyrkaltarvex tvx_test_support GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
      TVX_LIBRARY_PATH="$<TARGET_FILE:zyrkaltarvex>"
      TVX_LIBRARY_DIR="$<TARGET_FILE_DIR:zyrkaltarvex>")
  else()
    target_link_libraries(${name} PRIVATE tvx_api tvx_test_support GTest::gtest_main)
    if(TARGET tvx_engine_test_hooks)
      target_link_libraries(${name} PRIVATE tvx_engine_test_hooks)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${TVX_TEST_DIR})
  add_dependencies(tvx_windows_tests ${name})
endfunction()

file(GLOB TVX_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/*_test.cpp)
foreach(src ${TVX_UNIT_TESTS})
  tvx_windows_test(${src} unit)
endforeach()
file(GLOB TVX_SO_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/so/*_test.cpp)
foreach(src ${TVX_SO_TESTS})
  tvx_windows_test(${src} dll)
endforeach()
file(GLOB TVX_WIN32_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/unit/*_test.cpp)
foreach(src ${TVX_WIN32_UNIT_TESTS})
  tvx_windows_test(${src} unit)
endforeach()
file(GLOB TVX_WIN32_DLL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/dll/*_test.cpp)
foreach(src ${TVX_WIN32_DLL_TESTS})
  tvx_windows_test(${src} dll)
  # Built as an outside caller sees the header: TVCHAR is wchar_t.
  get_filename_component(name ${src} NAME_WE)
  target_compile_options(${name} PRIVATE -UTVX_INTERNAL_BUILD)
endforeach()
