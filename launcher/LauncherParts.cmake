# The launcher's parts: each folder is a library of its own, with the parts it may use declared. Its headers are
# visible only to itself and to the parts that declare it, so an include in the wrong direction fails the build;
# and the configure step checks every quoted include of a part against the headers of its own folder and of the
# parts it declares, so that the mistake is named before anything compiles. The parts are object libraries: the
# start-up's static library holds them all, so that a launcher links one archive before the support library.
#
#   launcher_part(<target> DIR <folder> SOURCES <file>... [USES <part target>...] [LINKS <library>...])

# The headers each part target offers, for the check.
function(_launcher_part_headers target out)
  get_property(dir GLOBAL PROPERTY LAUNCHER_PART_DIR_${target})
  file(GLOB headers RELATIVE "${dir}" "${dir}/*.h")
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# Every part a part may reach: those it declares, and theirs.
function(_launcher_part_reach target out)
  set(reach ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_property(uses GLOBAL PROPERTY LAUNCHER_PART_USES_${current})
    foreach(used IN LISTS uses)
      if(NOT used IN_LIST reach)
        list(APPEND reach ${used})
        list(APPEND queue ${used})
      endif()
    endforeach()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# Stops the configure step when a file of the part includes a launcher header it may not use.
function(_launcher_check_includes target dir)
  _launcher_part_reach(${target} reach)
  set(allowed)
  foreach(part IN LISTS reach)
    _launcher_part_headers(${part} headers)
    list(APPEND allowed ${headers})
  endforeach()
  get_property(all_parts GLOBAL PROPERTY LAUNCHER_PARTS)
  set(foreign)
  foreach(part IN LISTS all_parts)
    _launcher_part_headers(${part} headers)
    foreach(header IN LISTS headers)
      if(NOT header IN_LIST allowed)
        list(APPEND foreign "${header}")
        set(owner_${header} ${part})
      endif()
    endforeach()
  endforeach()
  get_property(sources GLOBAL PROPERTY LAUNCHER_PART_SOURCES_${target})
  file(GLOB files RELATIVE "${dir}" "${dir}/*.h")
  foreach(file IN LISTS files sources)
    file(STRINGS "${dir}/${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*$" "\\1" header "${line}")
      if(header MATCHES "/")
        message(FATAL_ERROR "${dir}/${file}: #include \"${header}\": include a launcher header by its name; "
                            "the parts a part uses are declared in launcher/CMakeLists.txt")
      endif()
      if(header IN_LIST foreign)
        message(FATAL_ERROR "${dir}/${file}: #include \"${header}\": ${target} does not use "
                            "${owner_${header}}, whose header it is")
      endif()
    endforeach()
  endforeach()
endfunction()

function(launcher_part target)
  cmake_parse_arguments(PARSE_ARGV 1 PART "" "DIR" "SOURCES;USES;LINKS")
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${PART_DIR}")
  list(TRANSFORM PART_SOURCES PREPEND "${dir}/")
  add_library(${target} OBJECT ${PART_SOURCES})
  target_include_directories(${target} PUBLIC "${dir}")
  target_link_libraries(${target} PUBLIC ${PART_USES} ${PART_LINKS})
  # The launcher's own code throws nothing and asks no types at run time; code that uses it may.
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  set_property(GLOBAL PROPERTY LAUNCHER_PART_DIR_${target} "${dir}")
  list(TRANSFORM PART_SOURCES REPLACE "^.*/" "" OUTPUT_VARIABLE names)
  set_property(GLOBAL PROPERTY LAUNCHER_PART_SOURCES_${target} ${names})
  set_property(GLOBAL PROPERTY LAUNCHER_PART_USES_${target} ${PART_USES})
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_PARTS ${target})
endfunction()

# Checks every part once all are declared.
function(launcher_check_parts)
  get_property(parts GLOBAL PROPERTY LAUNCHER_PARTS)
  foreach(part IN LISTS parts)
    get_property(dir GLOBAL PROPERTY LAUNCHER_PART_DIR_${part})
    _launcher_check_includes(${part} "${dir}")
  endforeach()
endfunction()
