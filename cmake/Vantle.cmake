# Shared build rules: warnings, sanitizers, one static library and one test
# binary per layer, and static linking of the shipped executables.

set(VANTLE_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wcast-qual -Wformat=2 -Wundef)
if(VANTLE_WERROR)
  list(APPEND VANTLE_WARNINGS -Werror)
endif()

if(VANTLE_SANITIZE)
  add_compile_options(-fsanitize=${VANTLE_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VANTLE_SANITIZE})
else()
  # One section per function and object: the shipped executables drop what
  # nothing reaches and place the warm road's code together.
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# Applies the project's warnings to one target.
function(vantle_warnings target)
  target_compile_options(${target} PRIVATE ${VANTLE_WARNINGS})
endfunction()

# vantle_layer(NAME SOURCES ... [TESTS ...] [DEPS ...] [TEST_DEPS ...])
# Declares the static library of one layer and, when TESTS are given, its one
# GoogleTest binary NAME_test, whose cases CTest discovers.
function(vantle_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;TESTS;DEPS;TEST_DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  vantle_warnings(${name})
  if(L_TESTS)
    add_executable(${name}_test ${L_TESTS})
    target_link_libraries(${name}_test PRIVATE ${name} testsupport ${L_TEST_DEPS}
                          GTest::gmock GTest::gtest)
    vantle_warnings(${name}_test)
    gtest_discover_tests(${name}_test
      DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${name} TIMEOUT 300)
  endif()
endfunction()

# Links an executable so that at run time it needs only the C library:
# libstdc++ and libgcc go in statically.
function(vantle_static_executable target)
  if(NOT VANTLE_SANITIZE)
    # The static libstdc++ calls fegetround/fesetround, which glibc keeps in
    # libm: those two are taken from the static libm, and --as-needed then
    # drops the shared libm the driver adds.
    # Relative relocations packed (DT_RELR): the loader reads a few KiB
    # instead of a table of hundreds.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed
                        -Wl,--undefined=fegetround,--undefined=fesetround
                        -Wl,-z,pack-relative-relocs -Wl,--gc-sections)
    find_library(VANTLE_STATIC_libm NAMES libm.a)
    if(VANTLE_STATIC_libm)
      target_link_libraries(${target} PRIVATE "${VANTLE_STATIC_libm}")
    endif()
  endif()
  vantle_warnings(${target})
endfunction()
