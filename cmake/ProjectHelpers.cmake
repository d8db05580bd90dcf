# Warnings for our own code only; third-party headers are system includes.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports false positives on std::variant and std::optional moves at -O2.
    target_compile_options(project_warnings INTERFACE -Wno-maybe-uninitialized)
    # and at -O2 mistakes asio's coroutine-frame allocator for a mismatched new/delete pair.
    target_compile_options(project_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete>)
endif()

# add_unit_test(name [SOURCES files...] LIBS libs...)
# The test source defaults to name.cpp beside the calling CMakeLists.
function(add_unit_test name)
    cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    if(VARNO_FUZZ)
        return()
    endif()
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES ${name}.cpp)
    endif()
    if(NOT ARG_MAIN)
        set(ARG_MAIN GTest::gtest_main)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${ARG_MAIN} GTest::gtest GTest::gmock project_warnings)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VARNO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        ENVIRONMENT_MODIFICATION "VARNO_BINARY_DIR=set:${CMAKE_BINARY_DIR}"
        ${ARG_PROPERTIES})
endfunction()

# add_bench(name [SOURCES files...] LIBS libs...)
# Built in every preset, run by `./test --bench` from the release tree.
function(add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(VARNO_FUZZ)
        return()
    endif()
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES ${name}.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} bench_support project_warnings)
    set_property(GLOBAL APPEND PROPERTY VARNO_BENCHES $<TARGET_FILE:${name}>)
endfunction()

# add_fuzz_target(name [SOURCES files...] LIBS libs...)
# In the fuzz preset a libFuzzer binary; elsewhere the same entry point linked with a replay
# driver and registered with ctest over name_corpus/, so committed inputs are regression tests.
function(add_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES ${name}.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} project_warnings)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${name}_corpus)
    if(VARNO_FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY VARNO_FUZZERS "$<TARGET_FILE:${name}>=${corpus}")
    else()
        target_link_libraries(${name} PRIVATE fuzz_replay_main)
        add_test(NAME ${name}_replay COMMAND ${name} ${corpus})
    endif()
endfunction()

# Writes the lists of benchmarks and fuzzers for ./test once every target is known.
function(write_run_lists)
    get_property(benches GLOBAL PROPERTY VARNO_BENCHES)
    get_property(fuzzers GLOBAL PROPERTY VARNO_FUZZERS)
    list(JOIN benches "\n" bench_lines)
    list(JOIN fuzzers "\n" fuzz_lines)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/benches.txt CONTENT "${bench_lines}\n")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${fuzz_lines}\n")
endfunction()
