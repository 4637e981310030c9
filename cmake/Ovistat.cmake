# A library target of the calling folder: its .cpp files (minus EXCLUDE), or SOURCES when given.
#
#   ovistat_library(NAME [SOURCES file...] [EXCLUDE regex...] [LINK dependency...]
#                   [PRIVATE_LINK dependency...])
#
# Its headers are included as "folder/name.h" (for tests/support: "tests/support/name.h"). A
# library sees its own include root and those of the libraries it links (LINK, passed on to
# whatever links it), nothing else: an include of a folder it does not link fails to compile,
# which keeps the arrows between the folders pointing down. PRIVATE_LINK is for what its sources
# use and its headers never show (a third-party library behind a Qt-free interface): it is linked
# into the programs but not passed on to the includes of what links the library.
#
# The third-party libraries' headers live in the system's include folder, which every compile
# sees; so each library gets a private folder of stand-ins, one per third-party header it may not
# include, each an #error, found before the system's. A library may include a third-party header
# when it links that library itself (LINK or PRIVATE_LINK) or through a LINK of another of ours.
set(OVISTAT_THIRD_PARTY_HEADERS
  "SQLite::SQLite3|sqlite3.h"
  "PkgConfig::MOSQUITTO|mosquitto.h"
  "nlohmann_json::nlohmann_json|nlohmann/json.hpp"
  "QCustomPlotQt6::QCustomPlotQt6|qcustomplot.h")

# The third-party headers that `dependencies` bring: their own, and those our libraries among
# them pass on.
function(_ovistat_headers_of out)
  set(headers "")
  foreach(dependency IN LISTS ARGN)
    foreach(entry IN LISTS OVISTAT_THIRD_PARTY_HEADERS)
      string(REPLACE "|" ";" pair "${entry}")
      list(GET pair 0 target)
      list(GET pair 1 header)
      if(dependency STREQUAL target)
        list(APPEND headers "${header}")
      endif()
    endforeach()
    if(TARGET ${dependency})
      get_target_property(passed ${dependency} OVISTAT_PASSED_HEADERS)
      if(passed)
        list(APPEND headers ${passed})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

function(ovistat_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXCLUDE;LINK;PRIVATE_LINK" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(pattern IN LISTS ARG_EXCLUDE)
      list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
  endif()

  # The root holds one entry, a link to this folder under its path in the tree.
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(root "${PROJECT_BINARY_DIR}/include_roots/${name}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)

  _ovistat_headers_of(passed ${ARG_LINK})
  _ovistat_headers_of(allowed ${ARG_LINK} ${ARG_PRIVATE_LINK})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${root}")
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}")
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
  endif()
  set_target_properties(${name} PROPERTIES OVISTAT_PASSED_HEADERS "${passed}")

  set(refused "${PROJECT_BINARY_DIR}/refused_headers/${name}")
  file(REMOVE_RECURSE "${refused}")
  foreach(entry IN LISTS OVISTAT_THIRD_PARTY_HEADERS)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 target)
    list(GET pair 1 header)
    if(NOT header IN_LIST allowed)
      file(CONFIGURE OUTPUT "${refused}/${header}"
           CONTENT "#error \"${name} does not link ${target}: <${header}> is refused here\"\n")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${refused}")
  # The layering probes compile as the library's own sources do, stand-ins included.
  set_target_properties(${name} PROPERTIES OVISTAT_REFUSED_HEADERS "${refused}")
  if(sources)
    target_include_directories(${name} BEFORE PRIVATE "${refused}")
  endif()
endfunction()

# One GoogleTest program per call, registered with ctest test by test. Tests stand above every
# library, so they see the whole tree.
function(ovistat_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LINK;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  # SERIAL: the tests bound a loss in wall-clock time, which a machine busy with the other
  # tests can stretch; they run alone.
  set(properties RUN_SERIAL ${ARG_SERIAL})
  if(ARG_ENV)
    list(APPEND properties ENVIRONMENT "${ARG_ENV}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (wine) a start costs far more than a test: one ctest entry per program.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()
