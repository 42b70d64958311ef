# Lays out a runtime image: the installation of the launchers, our VM configuration and help text, the tool
# classes, and symbolic links to a real VM's libraries; around a VM of release 9 or later, also links to the rest
# of its installation (JavaHome.cmake), which make the image a Java home.
#
# cmake -DIMAGE=dir -DLAUNCHERS=file|file... -DLINKS=path=target|... -DSTROV=file -DLIBJVM=file -DJVM_CFG=file
#       -DXUSAGE=file -DTOOLS_JAR=file -DCLASSES=dir -P assemble_image.cmake
#
# TOOLS_JAR, the stand-in tool's JAR, becomes lib/tools.jar around a VM before release 9 and is unpacked under
# classes/ around a later one (JavaHome.cmake says why).

get_filename_component(server_dir "${LIBJVM}" DIRECTORY)
get_filename_component(vm_lib_dir "${server_dir}" DIRECTORY)
get_filename_component(vm_home "${vm_lib_dir}" DIRECTORY)
include("${CMAKE_CURRENT_LIST_DIR}/JavaHome.cmake")

file(REMOVE_RECURSE "${IMAGE}")
file(MAKE_DIRECTORY "${IMAGE}/bin" "${IMAGE}/lib/amd64/server" "${IMAGE}/lib/amd64/strov")
string(REPLACE "|" ";" launchers "${LAUNCHERS}")
foreach(launcher IN LISTS launchers)
  file(COPY "${launcher}" DESTINATION "${IMAGE}/bin")
endforeach()
string(REPLACE "|" ";" links "${LINKS}")
foreach(link IN LISTS links)
  string(REGEX REPLACE "=.*$" "" path "${link}")
  string(REGEX REPLACE "^[^=]*=" "" target "${link}")
  get_filename_component(dir "${IMAGE}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(CREATE_LINK "${target}" "${IMAGE}/${path}" SYMBOLIC)
endforeach()
file(COPY "${STROV}" DESTINATION "${IMAGE}/lib/amd64/strov")
file(CREATE_LINK "${LIBJVM}" "${IMAGE}/lib/amd64/server/libjvm.so" SYMBOLIC)
file(CREATE_LINK "${vm_lib_dir}/libjava.so" "${IMAGE}/lib/amd64/libjava.so" SYMBOLIC)
if(EXISTS "${vm_lib_dir}/libsplashscreen.so")
  file(CREATE_LINK "${vm_lib_dir}/libsplashscreen.so" "${IMAGE}/lib/amd64/libsplashscreen.so" SYMBOLIC)
endif()
file(COPY "${JVM_CFG}" DESTINATION "${IMAGE}/lib/amd64")
file(COPY "${XUSAGE}" DESTINATION "${IMAGE}/lib/amd64/server")
file(COPY "${CLASSES}" DESTINATION "${IMAGE}")
java_home_keeps_tools_jar("${LIBJVM}" keeps_tools_jar)
if(keeps_tools_jar)
  file(COPY "${TOOLS_JAR}" DESTINATION "${IMAGE}/lib")
else()
  file(ARCHIVE_EXTRACT INPUT "${TOOLS_JAR}" DESTINATION "${IMAGE}/classes")
endif()

# Last, so that every name of our own layout is taken first.
java_home_entries("${vm_home}" entries)
foreach(entry IN LISTS entries)
  if(NOT EXISTS "${IMAGE}/${entry}" AND NOT IS_SYMLINK "${IMAGE}/${entry}")
    file(CREATE_LINK "${vm_home}/${entry}" "${IMAGE}/${entry}" SYMBOLIC)
  endif()
endforeach()
