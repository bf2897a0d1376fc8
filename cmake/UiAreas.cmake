# The user-interface areas, each a static library that links only the areas below it. The order
# is the README's layout table; a build step per area also fails the build when one of its sources
# includes a header of an area that is not below it.

set(DUOSCOPE_UI_AREA_CHECK "${CMAKE_CURRENT_LIST_DIR}/CheckUiArea.cmake")

# duoscope_ui_area(TARGET AREA SOURCES ... [BELOW areas...] [LIBS ...])
# AREA is the folder under src/ui ("base" for the files at its root). BELOW lists the areas whose
# libraries it links and whose headers it may include.
function(duoscope_ui_area target area)
    cmake_parse_arguments(ARG "" "" "SOURCES;BELOW;LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set(below_targets)
    foreach(name IN LISTS ARG_BELOW)
        list(APPEND below_targets duoscope_ui_${name})
    endforeach()
    target_link_libraries(${target} PUBLIC duoscope_policy ${below_targets} ${ARG_LIBS})

    set(sources)
    foreach(source IN LISTS ARG_SOURCES)
        list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endforeach()
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND ${CMAKE_COMMAND} "-DAREA=${area}" "-DALLOWED=${ARG_BELOW}" "-DSOURCES=${sources}"
                "-DSTAMP=${stamp}" -P "${DUOSCOPE_UI_AREA_CHECK}"
        DEPENDS ${sources} "${DUOSCOPE_UI_AREA_CHECK}"
        COMMENT "Checking the includes of the ui area ${area}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_includes)
endfunction()
