# zul_add_qtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# Builds one QtTest executable and registers it with CTest, widgets on the offscreen platform.
# Each label also names a target, tests-<label>, that builds just the tests carrying it (so a
# sanitizer run of some labels builds nothing else).
function(zul_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS} zultestsupport zul_warnings)
  target_compile_definitions(${name} PRIVATE
    ZUL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZUL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(ZUL_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4") # instrumented code runs several times slower
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZUL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ZUL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    foreach(label ${T_LABELS})
      if(NOT TARGET tests-${label})
        add_custom_target(tests-${label})
      endif()
      add_dependencies(tests-${label} ${name})
    endforeach()
  endif()
endfunction()

# zul_add_bench(<name> SOURCES <files...> LIBS <targets...>)
function(zul_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} zultestsupport zul_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(${name} PRIVATE
    ZUL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZUL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# zul_require_listed(<target> <folder>...): every source file in the folders (relative to the
# current source folder) must be one of the target's sources, so that a new file left out of an
# explicit list stops the configure step instead of vanishing from the build.
function(zul_require_listed target)
  get_target_property(listed ${target} SOURCES)
  set(absolute "")
  foreach(f ${listed})
    get_filename_component(a ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND absolute ${a})
  endforeach()
  foreach(folder ${ARGN})
    file(GLOB present CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    foreach(f ${present})
      get_filename_component(f ${f} ABSOLUTE)
      get_filename_component(name ${f} NAME)
      if(NOT f IN_LIST absolute AND NOT name STREQUAL "main.cpp")
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
        message(FATAL_ERROR "${rel} is in no source list: add it to ${target} in ${CMAKE_CURRENT_LIST_FILE}")
      endif()
    endforeach()
  endforeach()
endfunction()

# zul_add_subdirs(<folder>...): adds the named subfolders, and stops the configure step when a
# subfolder with a CMakeLists.txt is not named, so that no test folder vanishes silently.
function(zul_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt AND NOT child IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${child} is not listed in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
  foreach(child ${ARGN})
    add_subdirectory(${child})
  endforeach()
endfunction()
