# vp_layer(target dir...): a static library of every .cpp under src/<dir>/. The headers are
# listed too, so the moc step sees a header added later (a header-only Q_OBJECT class, or a
# header that appears after its .cpp) and the build re-globs when one is added.
function(vp_layer target)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp"
      "${CMAKE_SOURCE_DIR}/src/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX ".*/src/app/main\\.cpp$")
  set(units ${sources})
  list(FILTER units INCLUDE REGEX "\\.cpp$")
  if(NOT units)
    set(stub "${CMAKE_BINARY_DIR}/stubs/${target}_stub.cpp")
    file(WRITE "${stub}" "namespace { [[maybe_unused]] int ${target}_stub = 0; }\n")
    list(APPEND sources "${stub}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
endfunction()

# domain/ and data/ stay standard C++: a Qt include there fails the configure.
function(vp_check_no_qt_below_services)
  file(GLOB_RECURSE lower CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/src/domain/*.h" "${CMAKE_SOURCE_DIR}/src/domain/*.cpp"
    "${CMAKE_SOURCE_DIR}/src/data/*.h" "${CMAKE_SOURCE_DIR}/src/data/*.cpp")
  foreach(f IN LISTS lower)
    file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
    if(hits)
      message(FATAL_ERROR "Qt header included below the services layer: ${f}")
    endif()
  endforeach()
endfunction()

# vp_test_suite(name layer libs...): one GoogleTest binary of tests/<layer>/**/*_test.cpp.
# Its sources compile in unity batches like the libraries': file-local helpers take names of
# their own file (or live in a namespace of its own), since a batch shares its anonymous
# namespaces, and a using-directive at namespace scope reaches the later files of its batch.
function(vp_test_suite name layer)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*_test.cpp")
  # The cloud client's tests run against a real server: a suite of their own.
  if(layer STREQUAL "services")
    list(FILTER sources EXCLUDE REGEX ".*/tests/services/cloud/.*")
  endif()
  # So do the people screen's tests, which drive a team on the real server.
  if(layer STREQUAL "presentation")
    list(FILTER sources EXCLUDE REGEX ".*/tests/presentation/people/.*")
  endif()
  if(NOT sources)
    return()
  endif()
  file(GLOB_RECURSE support CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp")
  # The cloud fixture brings libpq and the cloud server: only suites that ask for it get it.
  list(FILTER support EXCLUDE REGEX ".*/support/cloud_fixture\\.cpp$")
  # The scripted live viewer needs Qt WebSockets and the services layer.
  list(FILTER support EXCLUDE REGEX ".*/support/live_viewer\\.cpp$")
  add_executable(${name} ${sources} ${support})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  # The crash report (support/crash_report.cpp) names the functions on the stack.
  target_link_options(${name} PRIVATE -rdynamic)
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  # Test units compile about a quarter faster at -O1 and run about as fast; the libraries
  # they test stay at -O2, so the benchmarks built beside them measure the real code.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${VP_UNITY_TEST_BATCH_SIZE})
  # VP_SOURCE_DIR and VP_TEST_FIXTURES in every unit; the paths reach one unit only (see
  # support/test_paths.h), so the others do not differ between checkouts.
  # The paths header rides in the precompiled header: a forced include ahead of it would
  # keep the compiler from using the precompiled one. GoogleTest and JSON (and Qt above the
  # data layer) were most of a test unit's compile.
  set(pch "${CMAKE_CURRENT_SOURCE_DIR}/support/test_paths.h"
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <string> <vector> <optional>)
  if(layer MATCHES "^services" OR layer STREQUAL "state" OR layer STREQUAL "server")
    list(APPEND pch <QtCore>)
  elseif(layer MATCHES "^presentation" OR layer STREQUAL "app")
    list(APPEND pch <QtWidgets> <QtTest>)
  endif()
  target_precompile_headers(${name} PRIVATE ${pch})
  if(layer STREQUAL "server" OR layer STREQUAL "services/cloud" OR layer STREQUAL "presentation/people")
    # Each process of these suites starts a PostgreSQL cluster of its own, so the whole
    # binary is one test rather than a cluster per case.
    # The app's cloud suite is the longest of all: its cases are dealt out to shards (each
    # its own process and cluster), so the run does not wait on one binary.
    set(shards 1)
    if(layer STREQUAL "services/cloud")
      set(shards 3)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      set(test_name ${name})
      if(shards GREATER 1)
        set(test_name ${name}_${index})
      endif()
      add_test(NAME ${test_name} COMMAND ${name})
      # They are the longest tests: a high cost starts them first, so a fresh checkout (with
      # no recorded test times) does not end on one of them with the other cores idle.
      set_tests_properties(${test_name} PROPERTIES TIMEOUT 900 COST 10000
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    # One test per suite, listed when the executable is linked (see ListTestSuites.cmake).
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND "${CMAKE_COMMAND}"
        -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
        -D "CTEST_FILE=${suites_file}"
        -D "TEST_ENVIRONMENT=QT_QPA_PLATFORM=offscreen|LC_ALL=C.UTF-8"
        -D "TEST_WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
        -P "${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake"
      BYPRODUCTS "${suites_file}"
      VERBATIM)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(WRITE "${include_file}"
      "if(EXISTS [==[${suites_file}]==])\n"
      "  include([==[${suites_file}]==])\n"
      "else()\n"
      "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
endfunction()
