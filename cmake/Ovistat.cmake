# A library target of the calling folder: its .cpp files (minus EXCLUDE), or SOURCES when given.
#
#   ovistat_library(NAME [SOURCES file...] [EXCLUDE regex...] [LINK dependency...])
#
# Its headers are included as "folder/name.h" (for tests/support: "tests/support/name.h"). A
# library sees its own include root and those of the libraries it links (LINK, passed on to
# whatever links it), nothing else: an include of a folder it does not link fails to compile,
# which keeps the arrows between the folders pointing down.
function(ovistat_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXCLUDE;LINK" ${ARGN})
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

  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${root}")
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}")
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
