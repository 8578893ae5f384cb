# tarvik_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Every test runs offscreen and finds the demo schema and the template
# database through the environment, so each test process can copy its own.
function(tarvik_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARVIK_BUILD_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-firebird.supp:print_suppressions=0"
        TIMEOUT 600)
endfunction()
