# Sanitizer builds. ZUL_SANITIZE instruments every target of the project (the asan and tsan
# presets); ZUL_FUZZ builds the libFuzzer targets of tests/fuzz, with the code under test
# instrumented for coverage and for ASan and UBSan (clang only). The asan preset uses clang too:
# its runtime writes UBSan's reports to log_path as well (GCC's separate libubsan writes them to
# stderr only, where those of a child such as zul-appserver go unseen).
set(ZUL_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
option(ZUL_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(ZUL_SANITIZE AND ZUL_FUZZ)
  message(FATAL_ERROR "ZUL_SANITIZE and ZUL_FUZZ are separate builds; set one of them")
endif()

# Any finding stops the process, so that a test or fuzz run cannot pass over it.
set(ZUL_SANITIZER_FLAGS -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(ZUL_SANITIZE)
  add_compile_options(-fsanitize=${ZUL_SANITIZE} ${ZUL_SANITIZER_FLAGS})
  add_link_options(-fsanitize=${ZUL_SANITIZE})
endif()

if(ZUL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZUL_FUZZ needs clang (libFuzzer); configure with the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined ${ZUL_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# Reports go to files here (the test presets' log_path), so that those of child processes such as
# zul-appserver are seen too; scripts/test.sh fails the run when any is left.
if(ZUL_SANITIZE)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sanitizer-reports)
endif()
