# A library compiled in batches (OV_UNITY_BUILD) builds only while no two of its files declare the same
# file-local name, define the same macro or lean on an include of a neighbour. Which files share a batch
# follows the order of the source list, so such a fault stays hidden until a file is added or renamed.
#
# ov_check_batches(<target>) checks the target's sources in a second grouping: all of them that may share a
# batch (not those left out of batches or with compile settings of their own), in reverse order, as one unit.
# It is only parsed (-fsyntax-only), so it costs a fraction of the library's own build, and runs again only
# when one of the files it read changed. ov_check_all_batches() does it for every library of the build that is
# compiled in batches; the top-level CMakeLists.txt calls it once all folders are read.
function(ov_check_batches target)
  get_target_property(all_sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(FILTER all_sources INCLUDE REGEX "\\.cpp$")
  set(sources "")
  foreach(source IN LISTS all_sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    # A file with settings of its own is compiled alone, as CMake does with it.
    set(alone FALSE)
    foreach(property IN ITEMS SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS
                              INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} DIRECTORY ${source_dir} ${property})
      if(property STREQUAL "SKIP_UNITY_BUILD_INCLUSION")
        if(value)
          set(alone TRUE)
        endif()
      elseif(NOT "${value}" STREQUAL "" AND NOT "${value}" STREQUAL "NOTFOUND")
        set(alone TRUE)
      endif()
    endforeach()
    if(NOT alone)
      list(APPEND sources ${source})
    endif()
  endforeach()
  list(LENGTH sources count)
  if(count LESS 2)
    return()
  endif()
  list(REVERSE sources)
  set(unit_text "/* generated: ${target}'s sources as one unit, in reverse order */\n")
  foreach(source IN LISTS sources)
    string(APPEND unit_text "#include \"${source}\"\n")
  endforeach()
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_regrouped.cxx)
  file(CONFIGURE OUTPUT ${unit} CONTENT "${unit_text}")

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_regrouped.stamp)
  set(includes "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  # Qt's headers refuse code built without position-independent code.
  set(pic "$<$<BOOL:$<TARGET_PROPERTY:${target},POSITION_INDEPENDENT_CODE>>:-fPIC>")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++${CMAKE_CXX_STANDARD} -fsyntax-only ${pic}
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

# ov_check_batches for every static library compiled in batches in the folders (and the folders below them).
function(ov_check_all_batches)
  foreach(dir IN LISTS ARGN)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(batched ${target} UNITY_BUILD)
      if(type STREQUAL "STATIC_LIBRARY" AND batched)
        ov_check_batches(${target})
      endif()
    endforeach()
    get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(folders)
      ov_check_all_batches(${folders})
    endif()
  endforeach()
endfunction()
