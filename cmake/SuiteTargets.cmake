# Helpers that give every target of our own the same warnings and sanitizer flags.

set(SUITE_WARNING_FLAGS -Wall -Wextra -Wpedantic)
if(SUITE_WERROR)
    list(APPEND SUITE_WARNING_FLAGS -Werror)
endif()
# GCC 12 at -O3 (Release) reports overlapping copies inside <string> for "text" + std::string
# (GCC bugs 105329 and 105651, false positives in the library's inlined code); the other
# optimisation levels keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
        AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND SUITE_WARNING_FLAGS $<$<CONFIG:Release>:-Wno-restrict>)
endif()

set(SUITE_SANITIZER_FLAGS "")
if(SUITE_SANITIZE)
    # Instrumented code at -O1, as the sanitizers' authors advise: GCC's -O2 takes about twice as
    # long on it (a large test file: 104 s against 62 s) for little gain in a test-only build.
    set(SUITE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined -O1)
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

# Test code itself is compiled without optimisation, in every tree: it is mostly set-up and
# GoogleTest macros, which GCC spends most of its time optimising (a large test file: 30 s at -O2
# and 15 s at -O0, 104 s and 31 s instrumented). The libraries under test keep the tree's level;
# the benchmarks and fuzz targets keep theirs too. Position-independent throughout, as Qt asks of
# the code that links it, so one precompiled header (below) serves every test executable.
set(SUITE_TEST_CODE_FLAGS -O0 -fPIC)

# The definitions every test executable gets: where the fixtures and the build tree are.
set(SUITE_TEST_DEFINITIONS
    SUITE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    SUITE_BUILD_DIR="${PROJECT_BINARY_DIR}")

# suite_configure_test_target(<target>): as suite_configure_target, for a test executable.
function(suite_configure_test_target target)
    suite_configure_target(${target})
    target_compile_options(${target} PRIVATE ${SUITE_TEST_CODE_FLAGS})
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
    suite_enable_qt_tools(${name} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# suite_enable_qt_tools(<target> <deps>...): moc and rcc for targets that link Qt.
function(suite_enable_qt_tools target)
    foreach(dep IN LISTS ARGN)
        if(dep MATCHES "^Qt6::")
            set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
            return()
        endif()
    endforeach()
endfunction()

# The environment of every Qt test: no display, and Qt WebEngine without Chromium's sandbox
# (CI runs as root) and without a GPU. Set for tests only, never in the programs.
set(SUITE_QT_TEST_ENVIRONMENT
    QT_QPA_PLATFORM=offscreen
    QTWEBENGINE_DISABLE_SANDBOX=1
    QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu)

# suite_add_qt_test(<name> SOURCES ... DEPS ...): one QtTest executable (QTEST_MAIN), run by
# CTest on the offscreen platform.
function(suite_add_qt_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} suite_test_support Qt6::Test)
    target_compile_definitions(${name} PRIVATE ${SUITE_TEST_DEFINITIONS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    suite_configure_test_target(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${name}" ENVIRONMENT "${SUITE_QT_TEST_ENVIRONMENT}" TIMEOUT 300)
endfunction()

# The GoogleTest and GoogleMock headers, parsed once for all the GoogleTest executables: they
# take about 3.5 s of every test file's compile time otherwise. The host target is compiled with
# the test executables' options, so GCC accepts its precompiled header in each of them
# (-Winvalid-pch makes a mismatch an error rather than a silent slow build). ccache needs the
# sloppiness set in the top-level CMakeLists.txt to cache the compilations that use it.
function(suite_add_gtest_pch_host)
    if(TARGET suite_gtest_pch)
        return()
    endif()
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/suite_gtest_pch.cpp" CONTENT "")
    add_library(suite_gtest_pch OBJECT "${PROJECT_BINARY_DIR}/suite_gtest_pch.cpp")
    target_link_libraries(suite_gtest_pch PRIVATE GTest::gtest GTest::gmock)
    target_include_directories(suite_gtest_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(suite_gtest_pch PRIVATE ${SUITE_TEST_DEFINITIONS})
    target_precompile_headers(suite_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    suite_configure_test_target(suite_gtest_pch)
endfunction()

# suite_add_test(<name> SOURCES ... DEPS ...): one GoogleTest executable, registered with CTest.
# With QT_MAIN the executable runs its tests inside a QApplication on the offscreen platform
# (tests/support/qt/GTestQtMain.cpp), so real Qt event loops and widgets are available.
# Every one uses the shared precompiled GoogleTest header.
function(suite_add_test name)
    cmake_parse_arguments(ARG "QT_MAIN" "WORKING_DIRECTORY" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT_MAIN)
        set(main suite_gtest_qt_main)
        set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    else()
        set(main GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} suite_test_support GTest::gtest GTest::gmock
        ${main})
    target_compile_definitions(${name} PRIVATE ${SUITE_TEST_DEFINITIONS})
    suite_configure_test_target(${name})
    suite_add_gtest_pch_host()
    target_precompile_headers(${name} REUSE_FROM suite_gtest_pch)
    # Test names carry the executable's name ("test_platform.ValueTest.Case"), so
    # `ctest -R platform` picks one library's tests.
    set(props PROPERTIES LABELS "${name}")
    if(ARG_ENVIRONMENT)
        list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}." ${props})
endfunction()
