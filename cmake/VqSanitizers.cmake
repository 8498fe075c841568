# Instrumented builds, each in its own build folder:
#   -DVQ_SANITIZE=ON  the whole program and its tests with AddressSanitizer and
#                     UndefinedBehaviorSanitizer; any report ends the process (./vq test
#                     runs the suite so as well, in build-asan/).
#   -DVQ_FUZZ=ON      clang with libFuzzer: the fuzz targets of tests/fuzz, with both
#                     sanitizers (./vq fuzz TARGET MINUTES, in build-fuzz/).
option(VQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VQ_FUZZ "Build the fuzz targets with libFuzzer (needs clang)" OFF)

if(VQ_SANITIZE OR VQ_FUZZ)
  set(vq_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(VQ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "VQ_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    list(APPEND vq_san -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${vq_san})
  add_link_options(-fsanitize=address,undefined)
endif()
