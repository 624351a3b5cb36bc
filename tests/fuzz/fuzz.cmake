# Fuzz drivers: every tests/fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput
# and becomes the executable <name>_fuzz, seeded from tests/fuzz/corpus/<name>/.
# A new parser gets its driver by adding one such file and one seed folder.
#
# Engine: libFuzzer's runtime (Debian's libclang-rt-dev) when present. The
# code is built by GCC, whose trace-pc and trace-cmp hooks are bridged to
# libFuzzer's counters; without the runtime a deterministic mutation driver of
# our own runs the same inputs.
set(TESSANOR_FUZZ_RUNS 20000 CACHE STRING "Inputs each fuzz driver runs under ctest")
set(TESSANOR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

file(GLOB TESSANOR_LIBFUZZER_CANDIDATES
  /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a
  /usr/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
list(SORT TESSANOR_LIBFUZZER_CANDIDATES COMPARE NATURAL ORDER DESCENDING)
list(LENGTH TESSANOR_LIBFUZZER_CANDIDATES n_candidates)
if(n_candidates GREATER 0 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  list(GET TESSANOR_LIBFUZZER_CANDIDATES 0 TESSANOR_LIBFUZZER)
endif()

target_compile_options(tessanor_core PRIVATE -fsanitize-coverage=trace-pc,trace-cmp)

if(TESSANOR_LIBFUZZER)
  message(STATUS "Fuzz engine: libFuzzer (${TESSANOR_LIBFUZZER})")
  add_library(tessanor_fuzz_engine OBJECT ${TESSANOR_FUZZ_DIR}/engine/libfuzzer_coverage.cpp)
  # libFuzzer refuses GCC's trace-pc hook with a message; the bridge's
  # definition, linked first, takes its place.
  set(TESSANOR_FUZZ_ENGINE_LINK -Wl,--allow-multiple-definition ${TESSANOR_LIBFUZZER})
else()
  message(STATUS "Fuzz engine: tessanor's deterministic mutation driver (no libFuzzer runtime found)")
  add_library(tessanor_fuzz_engine OBJECT ${TESSANOR_FUZZ_DIR}/engine/standalone.cpp
    ${TESSANOR_FUZZ_DIR}/engine/coverage_off.cpp)
  set(TESSANOR_FUZZ_ENGINE_LINK "")
endif()

file(GLOB TESSANOR_FUZZ_SOURCES CONFIGURE_DEPENDS ${TESSANOR_FUZZ_DIR}/*_fuzz.cpp)
foreach(src ${TESSANOR_FUZZ_SOURCES})
  get_filename_component(driver ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" corpus ${driver})
  add_executable(${driver} ${src} $<TARGET_OBJECTS:tessanor_fuzz_engine>)
  target_include_directories(${driver} PRIVATE ${TESSANOR_FUZZ_DIR})
  target_link_libraries(${driver} PRIVATE ${TESSANOR_FUZZ_ENGINE_LINK} tessanor_core)
  add_test(NAME fuzz.${corpus}
    COMMAND ${TESSANOR_FUZZ_DIR}/run.sh --fresh $<TARGET_FILE:${driver}> ${TESSANOR_FUZZ_DIR}/corpus/${corpus}
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-ci/${corpus} -runs=${TESSANOR_FUZZ_RUNS})
endforeach()
