# kadrion_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# Builds a Qt Test executable and registers it with CTest. Each test runs offscreen, with its own
# cache and config folders so that it never reads or writes the developer's files.
function(kadrion_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(home "${CMAKE_CURRENT_BINARY_DIR}/${name}.home")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CACHE_HOME=${home}/cache;XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home}/run;KADRION_BINARY_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 300)
  # A runtime folder must be private to the user, or the program will not put its lock there.
  file(MAKE_DIRECTORY "${home}/run")
  file(CHMOD "${home}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
