# Shared helpers of the build: one static library per folder of src/, one
# GoogleTest program per folder of tests/, one benchmark program per file set.

# Unity builds: each target's sources compile in batches, one translation unit
# per batch, so the Qt, nlohmann::json and standard headers that nearly every
# file includes are parsed once per batch rather than once per file; parsing
# them is most of the time a file takes. A batch is small enough that touching
# one file recompiles only a few of its neighbours. Two file-local helpers of
# one name in the same batch are a plain compile error: make them one shared
# helper when they do the same thing, else give them names that say what they
# are. Switch it off to check that every file compiles on its own.
option(QUILLMAR_UNITY_BUILD "Compile each target's sources in batches" ON)
set(QUILLMAR_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Sources per translation unit of a unity build")
set(CMAKE_UNITY_BUILD ${QUILLMAR_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUILLMAR_UNITY_BUILD_BATCH_SIZE})

# Warnings apply to our own targets only, never to the libraries we use.
function(quillmar_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    # GCC takes every file a unity batch includes for a header, and so warns
    # about file-local types that a class of the same file uses (a test
    # fixture in an anonymous namespace, say); in a source file they are fine.
    if(QUILLMAR_UNITY_BUILD)
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# quillmar_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# The library's folder is its include root: code includes "platform/core/Range.h".
function(quillmar_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    quillmar_warnings(${name})
endfunction()

# A program's time limit only stops one that hangs. A machine busy with other
# builds runs the largest programs several times slower than a quiet one, so
# the limit is far above their quiet run time.
function(quillmar_test_timeout name)
    set_tests_properties(${name} PROPERTIES TIMEOUT 3600)
endfunction()

# quillmar_test(<name> SOURCES ... LIBS ... [GUI] [SHARDS <count>])
# One test program, registered with CTest as one test that runs in a private
# session of its own (scripts/test-session.sh). GUI programs start a
# QApplication (offscreen there), the others a QCoreApplication. A program
# whose window tests take minutes is split into SHARDS tests, <name>.1 to
# <name>.<count>, each running its share of the cases (GoogleTest's sharding)
# in a session of its own, so CTest runs the shares side by side instead of
# waiting on one long program at the end of the suite.
function(quillmar_test name)
    cmake_parse_arguments(ARG "GUI" "SHARDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        set(main quillmar_test_main_gui)
    else()
        set(main quillmar_test_main_core)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${main} quillmar_test_support GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        QUILLMAR_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        QUILLMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QUILLMAR_BINARY_DIR="${PROJECT_BINARY_DIR}")
    quillmar_warnings(${name})
    set(command ${PROJECT_SOURCE_DIR}/scripts/test-session.sh $<TARGET_FILE:${name}>)
    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${name} COMMAND ${command})
        quillmar_test_timeout(${name})
        return()
    endif()
    foreach(shard RANGE 1 ${ARG_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${name}.${shard} COMMAND ${command})
        set_tests_properties(${name}.${shard} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
        quillmar_test_timeout(${name}.${shard})
    endforeach()
endfunction()

# quillmar_benchmark(<name> SOURCES ... LIBS ...)
# Every benchmark links bench/support, which writes its summary lines.
function(quillmar_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quillmar_bench_support benchmark::benchmark)
    quillmar_warnings(${name})
    set_property(GLOBAL APPEND PROPERTY QUILLMAR_BENCHMARKS ${name})
endfunction()

# Adds every listed subfolder that has a CMakeLists.txt, in the given order,
# so a library's folder joins the build as soon as its first code lands.
function(quillmar_add_subdirectories)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# The sources of the folder that calls it (headers and .cpp files, not below
# subfolders that are libraries of their own), so that several people can add
# files to one library without editing the same list.
function(quillmar_glob_sources out)
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(${out} ${sources} PARENT_SCOPE)
endfunction()
