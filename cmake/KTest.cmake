# k_add_test(<name> [OWN_MAIN] [NETWORK] [TIMEOUT <seconds>] SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; every test case is registered with CTest. Unless OWN_MAIN is given,
# the shared main (tests/ktest_main.cpp) runs the cases inside a QApplication on Qt's offscreen
# platform, so windows need no display. TIMEOUT bounds each case, for tests whose failure is a hang.
# NETWORK registers every case a second time (suffix ".http") with KNMCONBP_TEST_PROTOCOL=http:
# the fixture then puts a real network server between the module and its database.
include(GoogleTest)
function(k_add_test name)
  cmake_parse_arguments(KT "OWN_MAIN;NETWORK" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KT_SOURCES})
  target_link_libraries(${name} PRIVATE ${KT_LIBS} GTest::gtest GTest::gmock)
  if(NOT KT_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ktest_main)
  endif()
  target_compile_definitions(${name} PRIVATE KTEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                             KTEST_SRC_DIR="${CMAKE_SOURCE_DIR}")
  set(_timeout "")
  if(KT_TIMEOUT)
    set(_timeout TIMEOUT ${KT_TIMEOUT})
  endif()
  # NO_PRETTY_VALUES: a case is named by its suite's name generator alone; CMake would otherwise
  # append the printed parameter, a byte dump for a struct that changes from build to build.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    # The password cost: libsodium's smallest Argon2id limits, so that the many demo databases a
    # run creates do not each cost a standard hash per user.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KNMCONBP_PASSWORD_COST=1,8" ${_timeout}
    DISCOVERY_TIMEOUT 60)
  if(KT_NETWORK)
    gtest_discover_tests(${name}
      NO_PRETTY_VALUES
      TEST_SUFFIX ".http"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KNMCONBP_TEST_PROTOCOL=http" ${_timeout}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
