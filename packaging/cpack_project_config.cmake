# Read by cpack when it packs: the kit tools' package depends on the launchers' package of its own version, which
# a cpack run may set (-D CPACK_PACKAGE_VERSION=...).
set(CPACK_DEBIAN_DEB_KIT_PACKAGE_DEPENDS
    "${CPACK_PACKAGE_NAME} (= ${CPACK_PACKAGE_VERSION}), ${CPACK_LAUNCHER_KIT_DEPENDS}")
