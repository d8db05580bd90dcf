# Warnings for our own code only; third-party headers are system includes.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports false positives on std::variant and std::optional moves at -O2.
    target_compile_options(project_warnings INTERFACE -Wno-maybe-uninitialized)
    # and at -O2 mistakes asio's coroutine-frame allocator for a mismatched new/delete pair.
    target_compile_options(project_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete>)
endif()

# The ctest properties of every GoogleTest program: where the sources and the build tree are.
set(VARNO_TEST_PROPERTIES
    ENVIRONMENT "VARNO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "VARNO_BINARY_DIR=set:${CMAKE_BINARY_DIR}")

# test_executable(name main sources libs): the GoogleTest program of add_unit_test and
# add_netns_test, from the sources (name.cpp beside the calling CMakeLists when none are given)
# with the libraries, main (GoogleTest's own when empty) and the warnings.
function(test_executable name main sources libs)
    if(NOT sources)
        set(sources ${name}.cpp)
    endif()
    if(NOT main)
        set(main GTest::gtest_main)
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${libs} ${main} GTest::gtest GTest::gmock project_warnings)
endfunction()

# add_unit_test(name [SOURCES files...] [MAIN target] LIBS libs... [PROPERTIES ctest properties...])
# Each ctest entry runs one test through a filter, and fails when its filter selects none (a test
# renamed or dropped).
function(add_unit_test name)
    cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    if(VARNO_FUZZ)
        return()
    endif()
    test_executable(${name} "${ARG_MAIN}" "${ARG_SOURCES}" "${ARG_LIBS}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ${VARNO_TEST_PROPERTIES}
        FAIL_REGULAR_EXPRESSION "Running 0 tests from 0 test suites"
        ${ARG_PROPERTIES})
endfunction()

# add_netns_test(name TEST_NAME ctest_name TOPOLOGY file [SOURCES files...] LIBS libs...)
# A gtest binary run as one ctest test inside the network namespaces of a topology
# (libs/qel_common/testing/netns): skipped ("needs root") without root.
function(add_netns_test name)
    cmake_parse_arguments(ARG "" "TOPOLOGY;TEST_NAME" "SOURCES;LIBS" ${ARGN})
    if(VARNO_FUZZ)
        return()
    endif()
    test_executable(${name} "" "${ARG_SOURCES}" "${ARG_LIBS}")
    get_filename_component(topology ${ARG_TOPOLOGY} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME ${ARG_TEST_NAME}
        COMMAND ${PROJECT_SOURCE_DIR}/libs/qel_common/testing/netns/netns_run ${topology} $<TARGET_FILE:${name}>)
    set_tests_properties(${ARG_TEST_NAME} PROPERTIES SKIP_RETURN_CODE 77 ${VARNO_TEST_PROPERTIES})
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

# check_not_linked(target forbidden...) fails the configuration when target reaches one of the
# forbidden libraries through its link libraries, directly or through others. Libraries are
# linked after they are defined, so callers defer it to the end of the configuration:
#   cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL check_not_linked App qel_common)
function(check_not_linked target)
    set(queue ${target})
    set(seen "")
    list(LENGTH queue left)
    while(left GREATER 0)
        list(POP_FRONT queue current)
        list(LENGTH queue left)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
            list(LENGTH queue left)
            continue()
        endif()
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(own ${current} LINK_LIBRARIES)
            if(own)
                list(APPEND links ${own})
            endif()
        endif()
        get_target_property(passed ${current} INTERFACE_LINK_LIBRARIES)
        if(passed)
            list(APPEND links ${passed})
        endif()
        foreach(link IN LISTS links)
            # A static library's private links pass on as $<LINK_ONLY:...>; links made from
            # another folder come wrapped in ::@(folder) markers.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link MATCHES "^::@" OR link MATCHES "\\$<")
                continue()
            endif()
            if(link IN_LIST ARGN)
                message(FATAL_ERROR "${target} links ${link} (through ${current}), which it must not")
            endif()
            list(APPEND queue ${link})
        endforeach()
        list(LENGTH queue left)
    endwhile()
endfunction()

# Fails the configuration when a shared library reaches GoogleTest: its archive would then be
# linked into the library and the test program both, and its globals built and freed twice.
# Test-support libraries are STATIC for that reason.
function(check_shared_libraries_not_testing)
    set(dirs ${CMAKE_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${children})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "SHARED_LIBRARY")
                check_not_linked(${target} GTest::gtest GTest::gmock GTest::gtest_main)
            endif()
        endforeach()
    endwhile()
endfunction()
