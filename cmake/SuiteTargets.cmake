# Helpers that give every target of our own the same warnings and sanitizer flags.

set(SUITE_WARNING_FLAGS -Wall -Wextra -Werror -Wpedantic)

set(SUITE_SANITIZER_FLAGS "")
if(SUITE_SANITIZE)
    set(SUITE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    # GCC's flow analysis gives false "may be used uninitialized" warnings on instrumented
    # library code (std::function inside std::regex, for one); the plain build keeps them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND SUITE_WARNING_FLAGS -Wno-maybe-uninitialized)
    endif()
endif()

# suite_configure_target(<target>): warnings as errors and the sanitizer flags.
function(suite_configure_target target)
    target_compile_options(${target} PRIVATE ${SUITE_WARNING_FLAGS})
    if(SUITE_SANITIZER_FLAGS)
        target_compile_options(${target} PRIVATE ${SUITE_SANITIZER_FLAGS})
        target_link_options(${target} PRIVATE ${SUITE_SANITIZER_FLAGS})
    endif()
endfunction()

# suite_add_library(<name> SOURCES ... [DEPS ...]): one static library per source folder.
# The repository root is the include root, so headers are included as "core/store/Channel.h".
function(suite_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    suite_configure_target(${name})
endfunction()

# suite_add_test(<name> SOURCES ... DEPS ...): one GoogleTest executable, registered with CTest.
function(suite_add_test name)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        SUITE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
        SUITE_BUILD_DIR="${PROJECT_BINARY_DIR}")
    suite_configure_target(${name})
    # Test names carry the executable's name ("test_platform.ValueTest.Case"), so
    # `ctest -R platform` picks one library's tests.
    set(props PROPERTIES LABELS "${name}")
    if(ARG_ENVIRONMENT)
        list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}." ${props})
endfunction()
