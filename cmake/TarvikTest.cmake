# tarvik_add_test(<name> SOURCES <files...> LIBS <targets...> [DATABASE])
# Every test runs offscreen and finds the demo schema and the template
# database through the environment, so each test process can copy its own.
# DATABASE: the test needs a Firebird database. The Windows build is tested under Wine, where
# there is no Firebird client: there such a test is only reported as skipped, and not built.
function(tarvik_add_test name)
    cmake_parse_arguments(ARG "DATABASE" "" "SOURCES;LIBS" ${ARGN})
    if(WIN32 AND ARG_DATABASE)
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
    else()
        add_executable(${name} ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    if(WIN32 AND ARG_DATABASE)
        add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo
            "${name} skipped: it needs a Firebird database, and the Windows tests run without one")
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION " skipped: ")
        return()
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARVIK_BUILD_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-firebird.supp:print_suppressions=0"
        TIMEOUT 600)
    if(WIN32)
        # The registry fixture writes the one real registry there: one test at a time.
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK windows-registry)
    endif()
endfunction()
