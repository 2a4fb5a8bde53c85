# One way to declare a test program, so every test gets the same flags and a tier label.
#   merrowind_test(NAME store_test SOURCES store_test.cpp LIBS merrowind_core LABEL unit)
find_package(GTest REQUIRED)
include(GoogleTest)

function(merrowind_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} merrowind_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS ${T_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()
