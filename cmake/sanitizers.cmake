# Builds for hostile input, each in a build directory of its own configured
# with CXX=clang++ (g++ takes KESTREL_SANITIZE too).
#
# KESTREL_SANITIZE: everything, the test suite included, under
# AddressSanitizer and UndefinedBehaviorSanitizer; the first fault aborts.
# KESTREL_FUZZ: also the libFuzzer targets of tests/fuzz, with the door's
# code instrumented for them; it implies KESTREL_SANITIZE.
option(KESTREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KESTREL_FUZZ "Build the libFuzzer targets (clang only; implies KESTREL_SANITIZE)" OFF)

if(KESTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTREL_FUZZ needs clang: configure with CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(KESTREL_SANITIZE OR KESTREL_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
