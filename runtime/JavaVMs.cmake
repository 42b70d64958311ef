# The Java VMs of this machine, found by their VM library under the system's JVM directory, and the means to
# compile Java sources with one of them.
#
# Sets JAVA_VM_LIBS (real paths of each libjvm.so, oldest release first), JAVA_VM_RELEASES (their feature
# release numbers), JAVA_RELEASE_MIN (the oldest), and LAUNCHER_IMAGE_JVM (the VM library of the runtime image:
# the newest, or the one under $LAUNCHER_JAVA_HOME).

set(LAUNCHER_JVM_DIR "/usr/lib/jvm" CACHE PATH "Directory holding the machine's Java installations")

include("${CMAKE_CURRENT_LIST_DIR}/JavaHome.cmake")

file(GLOB_RECURSE found_libs FOLLOW_SYMLINKS "${LAUNCHER_JVM_DIR}/*/libjvm.so")
if(LAUNCHER_SANITIZED)
  set(found_libs)
  message(STATUS "Sanitized build: real Java VMs are left to the ordinary build")
endif()
set(pairs)
set(seen)
foreach(lib IN LISTS found_libs)
  file(REAL_PATH "${lib}" real)
  if(real IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${real}")
  java_release_of("${real}" release)
  if(release STREQUAL "")
    message(STATUS "Java VM ${real}: no release file, not used")
    continue()
  endif()
  string(LENGTH "${release}" width)
  string(REPEAT "0" "${width}" zeros)
  string(SUBSTRING "000${release}" ${width} 3 padded)
  list(APPEND pairs "${padded}|${release}|${real}")
endforeach()
list(SORT pairs)

set(JAVA_VM_LIBS)
set(JAVA_VM_RELEASES)
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" fields "${pair}")
  list(GET fields 1 release)
  list(GET fields 2 lib)
  list(APPEND JAVA_VM_RELEASES "${release}")
  list(APPEND JAVA_VM_LIBS "${lib}")
  message(STATUS "Java VM ${release}: ${lib}")
endforeach()

set(JAVA_RELEASE_MIN "")
set(LAUNCHER_IMAGE_JVM "")
if(JAVA_VM_LIBS)
  list(GET JAVA_VM_RELEASES 0 JAVA_RELEASE_MIN)
  list(GET JAVA_VM_LIBS -1 LAUNCHER_IMAGE_JVM)
  if(DEFINED ENV{LAUNCHER_JAVA_HOME})
    file(GLOB_RECURSE chosen FOLLOW_SYMLINKS "$ENV{LAUNCHER_JAVA_HOME}/*/server/libjvm.so")
    if(NOT chosen)
      message(FATAL_ERROR "LAUNCHER_JAVA_HOME=$ENV{LAUNCHER_JAVA_HOME} holds no server/libjvm.so")
    endif()
    list(GET chosen 0 LAUNCHER_IMAGE_JVM)
    file(REAL_PATH "${LAUNCHER_IMAGE_JVM}" LAUNCHER_IMAGE_JVM)
  endif()
  message(STATUS "Runtime image VM: ${LAUNCHER_IMAGE_JVM}")
elseif(NOT LAUNCHER_SANITIZED)
  message(WARNING "No Java VM found under ${LAUNCHER_JVM_DIR}: no runtime image, and real-VM tests are skipped")
endif()

# compile_java(<output dir> <stamp target name> SOURCES <files...>)
# Compiles the sources into the output dir with the compiler of the newest VM, for the oldest VM's release.
function(compile_java out_dir target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  list(GET JAVA_VM_LIBS -1 compiler_vm)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${out_dir}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND compile-java "${compiler_vm}" -nowarn --release ${JAVA_RELEASE_MIN} -encoding UTF-8 -d "${out_dir}"
            ${ARG_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS compile-java ${ARG_SOURCES}
    COMMENT "Compiling Java classes into ${out_dir}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${stamp}")
endfunction()
