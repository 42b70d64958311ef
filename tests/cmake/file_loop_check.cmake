cmake_minimum_required(VERSION 3.25)
# Runs the check for loops between the files of a launcher part on a small folder, in script mode:
# cmake -DCASE=<name> -DDIR=<scratch folder> -P file_loop_check.cmake
# Each case is a folder's files, "<file>:<included header>,...", and the check prints what it found.
include(${CMAKE_CURRENT_LIST_DIR}/../../launcher/LauncherParts.cmake)

if(CASE STREQUAL "one_way")
  # A chain, a file that includes its own header, and headers of other parts, which are not the folder's.
  set(files "record.h:option_words.h" "record.cc:record.h,strov.h" "reader.h:record.h" "reader.cc:reader.h,report.h"
            "build.h:reader.h,record.h" "build.cc:build.h,reader.h")
elseif(CASE STREQUAL "loop_through_sources")
  # record uses the variable's reader, which uses the file's reader, which uses the record.
  set(files "record.h:" "record.cc:record.h,variable.h" "variable.h:record.h" "variable.cc:variable.h,file.h"
            "file.h:record.h" "file.cc:file.h")
elseif(CASE STREQUAL "loop_through_headers")
  set(files "home.h:environment.h" "home.cc:home.h" "environment.h:" "environment.cc:environment.h,home.h"
            "flavour.h:" "flavour.cc:flavour.h,environment.h")
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(entry IN LISTS files)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(LENGTH parts length)
  set(text "")
  if(length GREATER 1)
    list(GET parts 1 headers)
    string(REPLACE "," ";" headers "${headers}")
    foreach(header IN LISTS headers)
      string(APPEND text "#include \"${header}\"\n")
    endforeach()
  endif()
  file(WRITE "${DIR}/${name}" "${text}")
endforeach()
launcher_file_loop("${DIR}" loop)
if(loop)
  message(STATUS "loop: ${loop}")
else()
  message(STATUS "no loop")
endif()
