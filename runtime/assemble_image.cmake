# Lays out a runtime image: the launcher's installation, our VM configuration and help text, the tool classes,
# and symbolic links to a real VM's libraries (a copied VM library could not find its class library).
#
# cmake -DIMAGE=dir -DLAUNCHER=file -DSTROV=file -DLIBJVM=file -DJVM_CFG=file -DXUSAGE=file -DTOOLS_JAR=file
#       -DCLASSES=dir -P assemble_image.cmake

get_filename_component(server_dir "${LIBJVM}" DIRECTORY)
get_filename_component(vm_lib_dir "${server_dir}" DIRECTORY)

file(REMOVE_RECURSE "${IMAGE}")
file(MAKE_DIRECTORY "${IMAGE}/bin" "${IMAGE}/lib/amd64/server" "${IMAGE}/lib/amd64/strov")
file(COPY "${LAUNCHER}" DESTINATION "${IMAGE}/bin")
file(CREATE_LINK launcher "${IMAGE}/bin/java" SYMBOLIC)
file(COPY "${STROV}" DESTINATION "${IMAGE}/lib/amd64/strov")
file(CREATE_LINK "${LIBJVM}" "${IMAGE}/lib/amd64/server/libjvm.so" SYMBOLIC)
file(CREATE_LINK "${vm_lib_dir}/libjava.so" "${IMAGE}/lib/amd64/libjava.so" SYMBOLIC)
if(EXISTS "${vm_lib_dir}/libsplashscreen.so")
  file(CREATE_LINK "${vm_lib_dir}/libsplashscreen.so" "${IMAGE}/lib/amd64/libsplashscreen.so" SYMBOLIC)
endif()
file(COPY "${JVM_CFG}" DESTINATION "${IMAGE}/lib/amd64")
file(COPY "${XUSAGE}" DESTINATION "${IMAGE}/lib/amd64/server")
file(COPY "${TOOLS_JAR}" DESTINATION "${IMAGE}/lib")
file(COPY "${CLASSES}" DESTINATION "${IMAGE}")
