# A library compiled in batches (OV_UNITY_BUILD) builds only while no two of its files declare the same
# file-local name, define the same macro or lean on an include of a neighbour. Which files share a batch
# follows the order of the source list, so such a fault stays hidden until a file is added or renamed.
#
# ov_check_batches(<target>) checks the target's sources in a second grouping: all of them, in reverse order,
# as one unit. It is only parsed (-fsyntax-only), so it costs a fraction of the library's own build, and runs
# again only when one of the files it read changed.
function(ov_check_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(REVERSE sources)
  set(unit_text "/* generated: ${target}'s sources as one unit, in reverse order */\n")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    string(APPEND unit_text "#include \"${source}\"\n")
  endforeach()
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_regrouped.cxx)
  file(CONFIGURE OUTPUT ${unit} CONTENT "${unit_text}")

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_regrouped.stamp)
  set(includes "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++${CMAKE_CXX_STANDARD} -fsyntax-only
            "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
            "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
            -MD -MF ${stamp}.d -MT ${stamp} ${unit}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${unit} ${sources}
    DEPFILE ${stamp}.d
    COMMENT "Checking that ${target}'s files compile in any grouping"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target}_batch_check ALL DEPENDS ${stamp})
endfunction()
