# tarvik_no_widgets(<target>)
# The core and the logic libraries must not use Qt Gui or Qt Widgets: the guard folder comes
# first on their include path and stops any such header with an error.
function(tarvik_no_widgets target)
    target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/core-guard)
endfunction()
