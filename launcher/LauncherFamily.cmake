# The family of launchers built from one set of sources: each member is the same start-up code linked with a
# definition of its own (compiled-in launcher arguments, class-path entries, release text).
#
#   launcher_add_tool(<name>
#       JAVA_ARGS <word>...        arguments merged in front of the user's command line: a word beginning with
#                                  -J goes to the launcher (VM options), the first other word is the tool
#                                  class, the words after it are the tool's first arguments
#       CLASSPATH <entry>...       class-path entries, each beginning with '/' and appended to the installation
#                                  directory (the application home)
#       [LINKS <path>=<target>...] symbolic links the tool needs inside the installation, such as its JARs
#                                  where another package keeps them (path relative to the installation)
#       [RELEASE <text>]           the release text (default: LAUNCHER_RELEASE)
#       [CLASS_DATA_ARCHIVE]       keep a class-data archive of the tool in the user's cache directory, so
#                                  that later runs start faster (switched off again by -XXnoClassDataArchive)
#       [CLASS_DATA_ARCHIVES <n>]  keep at most <n> archives of the tool, one per set of VM options that shape
#                                  an archive, the least recently used removed first (default 4)
#       [NO_INSTALL])              built only, neither installed nor put into the runtime image
#
# adds the tool launcher <name> to the build and, unless NO_INSTALL, installs it as bin/<name>. All members
# share libstrov.so. launcher_add_general_launcher(<name> [RELEASE <text>] [CLASS_DATA_ARCHIVE]
# [CLASS_DATA_ARCHIVES <n>] [NO_INSTALL])
# adds a launcher with no compiled-in tool. launcher_add_file_tool_launcher(<name> [RELEASE <text>] [NO_INSTALL])
# adds the prebuilt tool launcher that reads its tool's definition, these keys written as lines, from
# lib/<tool>.tool of its installation when it runs under the tool's name (launcher/command_line/tool_definition.h).
# The global property LAUNCHER_FAMILY lists the installed members, LAUNCHER_FAMILY_LINKS their links,
# LAUNCHER_FAMILY_FILE_DEFINED the members that read their tool from a file.

# Stops the configure step with a message naming the launcher.
function(_launcher_definition_error name text)
  message(FATAL_ERROR "Launcher '${name}': ${text}")
endfunction()

# Checks one definition without creating anything, so that the checks also run in script mode (cmake -P).
# Arguments as launcher_add_tool, plus GENERAL for a launcher without a tool.
function(launcher_check_definition name)
  cmake_parse_arguments(PARSE_ARGV 1 DEF "GENERAL;FILE_DEFINED;NO_INSTALL;CLASS_DATA_ARCHIVE" "RELEASE;CLASS_DATA_ARCHIVES" "JAVA_ARGS;CLASSPATH;LINKS")
  if(NOT name MATCHES "^[A-Za-z0-9][A-Za-z0-9._+-]*$")
    _launcher_definition_error("${name}" "a launcher name is a file name of letters, digits, '.', '_', '+' and '-'")
  endif()
  if(DEF_UNPARSED_ARGUMENTS)
    _launcher_definition_error("${name}" "unknown arguments: ${DEF_UNPARSED_ARGUMENTS}")
  endif()
  get_property(names GLOBAL PROPERTY LAUNCHER_FAMILY_NAMES)
  if(name IN_LIST names)
    _launcher_definition_error("${name}" "defined twice: each launcher of the build needs a name of its own")
  endif()
  if(DEFINED DEF_CLASS_DATA_ARCHIVES AND NOT DEF_CLASS_DATA_ARCHIVES MATCHES "^[1-9][0-9]?$")
    _launcher_definition_error("${name}" "CLASS_DATA_ARCHIVES is a number of archives from 1 to 99")
  endif()
  if(DEF_FILE_DEFINED)
    if(DEF_JAVA_ARGS OR DEF_CLASSPATH OR DEF_LINKS OR DEF_CLASS_DATA_ARCHIVE OR DEFINED DEF_CLASS_DATA_ARCHIVES)
      _launcher_definition_error("${name}"
        "the tool-launcher takes its tool's words from a definition file, not from JAVA_ARGS, CLASSPATH, LINKS, CLASS_DATA_ARCHIVE or CLASS_DATA_ARCHIVES")
    endif()
  elseif(DEF_GENERAL)
    if(DEF_JAVA_ARGS OR DEF_CLASSPATH)
      _launcher_definition_error("${name}" "the general launcher takes no JAVA_ARGS or CLASSPATH")
    endif()
  else()
    set(tool_class "")
    foreach(word IN LISTS DEF_JAVA_ARGS)
      if(NOT word MATCHES "^-J")
        set(tool_class "${word}")
        break()
      endif()
    endforeach()
    if(tool_class STREQUAL "")
      _launcher_definition_error("${name}"
        "no tool class: JAVA_ARGS needs a word that does not begin with -J, the class whose main method runs")
    endif()
    if(NOT DEF_CLASSPATH)
      _launcher_definition_error("${name}" "CLASSPATH needs at least one entry")
    endif()
    foreach(entry IN LISTS DEF_CLASSPATH)
      if(NOT entry MATCHES "^/")
        _launcher_definition_error("${name}"
          "class-path entry '${entry}' does not begin with '/': entries are appended to the installation directory")
      endif()
    endforeach()
  endif()
  foreach(link IN LISTS DEF_LINKS)
    if(NOT link MATCHES "^([^/=][^=]*)=(/.*)$" OR link MATCHES "(^|/)\\.\\.(/|=)")
      _launcher_definition_error("${name}"
        "link '${link}' is not <path inside the installation>=<absolute target>")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_FAMILY_NAMES "${name}")
endfunction()

# The C++ text of a list of strings: each element quoted and escaped, followed by ", ".
function(_launcher_c_strings out)
  set(text "")
  foreach(value IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND text "\"${value}\", ")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_launcher_add_executable name)
  set(dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  cmake_parse_arguments(PARSE_ARGV 1 DEF "GENERAL;FILE_DEFINED;NO_INSTALL;CLASS_DATA_ARCHIVE" "RELEASE;CLASS_DATA_ARCHIVES" "JAVA_ARGS;CLASSPATH;LINKS")
  if(NOT DEFINED DEF_RELEASE)
    set(DEF_RELEASE "${LAUNCHER_RELEASE}")
  endif()
  set(LAUNCHER_NAME "${name}")
  _launcher_c_strings(LAUNCHER_RELEASE_C "${DEF_RELEASE}")
  string(REGEX REPLACE "^\"(.*)\", $" "\\1" LAUNCHER_RELEASE_C "${LAUNCHER_RELEASE_C}")
  _launcher_c_strings(LAUNCHER_JAVA_ARGS_C ${DEF_JAVA_ARGS})
  _launcher_c_strings(LAUNCHER_CLASSPATH_C ${DEF_CLASSPATH})
  list(LENGTH DEF_JAVA_ARGS LAUNCHER_JAVA_ARGS_COUNT)
  list(LENGTH DEF_CLASSPATH LAUNCHER_CLASSPATH_COUNT)
  if(DEF_GENERAL AND NOT DEF_FILE_DEFINED)
    set(LAUNCHER_TOOL_WRAPPER false)
  else()
    set(LAUNCHER_TOOL_WRAPPER true)
  endif()
  if(DEF_FILE_DEFINED)
    set(LAUNCHER_READS_TOOL_FILE true)
  else()
    set(LAUNCHER_READS_TOOL_FILE false)
  endif()
  if(DEF_CLASS_DATA_ARCHIVE)
    set(LAUNCHER_CLASS_DATA_ARCHIVE true)
  else()
    set(LAUNCHER_CLASS_DATA_ARCHIVE false)
  endif()
  set(LAUNCHER_CLASS_DATA_ARCHIVES 4)
  if(DEFINED DEF_CLASS_DATA_ARCHIVES)
    set(LAUNCHER_CLASS_DATA_ARCHIVES "${DEF_CLASS_DATA_ARCHIVES}")
  endif()
  set(source "${PROJECT_BINARY_DIR}/launcher/definitions/${name}.cc")
  configure_file("${dir}/launcher_definition.cc.in" "${source}" @ONLY)

  # The generated definition holds main, which hands it to the start-up.
  add_executable(${name} "${source}")
  target_link_libraries(${name} PRIVATE launcher_core strov)
  # Only JavaMain and _launcher_debug are visible to the libraries the launcher loads.
  target_link_options(${name} PRIVATE "-Wl,--dynamic-list=${dir}/launcher.dynlist")
  set_target_properties(${name} PROPERTIES
    LINK_DEPENDS "${dir}/launcher.dynlist"
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/launcher"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../lib/amd64/strov:$ORIGIN/../orva/lib/amd64/strov")

  if(DEF_NO_INSTALL)
    return()
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  foreach(link IN LISTS DEF_LINKS)
    string(REGEX REPLACE "=.*$" "" path "${link}")
    string(REGEX REPLACE "^[^=]*=" "" target "${link}")
    install(CODE "
      set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\")
      get_filename_component(dir \"\${link}\" DIRECTORY)
      file(MAKE_DIRECTORY \"\${dir}\")
      file(CREATE_LINK \"${target}\" \"\${link}\" SYMBOLIC)
      message(STATUS \"Installing link: \${link} -> ${target}\")")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_FAMILY ${name})
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_FAMILY_LINKS ${DEF_LINKS})
  if(DEF_FILE_DEFINED)
    set_property(GLOBAL APPEND PROPERTY LAUNCHER_FAMILY_FILE_DEFINED ${name})
  endif()
endfunction()

function(launcher_add_tool name)
  launcher_check_definition(${ARGV})
  _launcher_add_executable(${ARGV})
endfunction()

function(launcher_add_general_launcher name)
  launcher_check_definition(${ARGV} GENERAL)
  _launcher_add_executable(${ARGV} GENERAL)
endfunction()

function(launcher_add_file_tool_launcher name)
  launcher_check_definition(${ARGV} FILE_DEFINED)
  _launcher_add_executable(${ARGV} FILE_DEFINED)
endfunction()

# Writes a tool's definition as the tool-launcher reads it, lib/<name>.tool, from the arguments that
# launcher_add_tool takes (NO_INSTALL aside): a line per key and its words, a word in double quotes when it is
# empty or holds a blank, a line end or a quote.
#   launcher_write_tool_file(<file> JAVA_ARGS <word>... CLASSPATH <entry>... [LINKS ...] [RELEASE <text>]
#                            [CLASS_DATA_ARCHIVE] [CLASS_DATA_ARCHIVES <n>])
function(launcher_write_tool_file file)
  set(text "")
  foreach(word IN LISTS ARGN)
    if(word MATCHES "^(JAVA_ARGS|CLASSPATH|LINKS|RELEASE|CLASS_DATA_ARCHIVES?)$")
      if(NOT text STREQUAL "")
        string(APPEND text "\n")
      endif()
      string(APPEND text "${word}")
    elseif(NOT word STREQUAL "NO_INSTALL" AND NOT word MATCHES "^$|[ \t\r\n\"']")
      string(APPEND text " ${word}")
    elseif(NOT word STREQUAL "NO_INSTALL")
      string(REPLACE "\\" "\\\\" word "${word}")
      string(REPLACE "\"" "\\\"" word "${word}")
      string(APPEND text " \"${word}\"")
    endif()
  endforeach()
  file(WRITE "${file}" "${text}\n")
endfunction()
