# k_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test case is registered with CTest and runs under Qt's
# offscreen platform so that windows need no display.
function(k_add_test name)
  cmake_parse_arguments(KT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KT_SOURCES})
  target_link_libraries(${name} PRIVATE ${KT_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE KTEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                             KTEST_SRC_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
include(GoogleTest)
