# After `cmake --install` straight into a prefix, the desktop learns about the new entry and
# icons at once ("Open With" lists the program). A staged install (DESTDIR, a package being
# built) leaves that to the system the files end up on: a Debian package's triggers do it.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(QUENMOOR_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(QUENMOOR_UPDATE_DESKTOP_DATABASE AND EXISTS "${CMAKE_INSTALL_PREFIX}/share/applications")
      message(STATUS "Updating the desktop database in ${CMAKE_INSTALL_PREFIX}/share/applications")
      execute_process(COMMAND "${QUENMOOR_UPDATE_DESKTOP_DATABASE}" -q
                              "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
    find_program(QUENMOOR_UPDATE_ICON_CACHE gtk-update-icon-cache)
    if(QUENMOOR_UPDATE_ICON_CACHE AND EXISTS "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
      message(STATUS "Updating the icon cache in ${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
      # -t: a prefix of our own may have no index.theme.
      execute_process(COMMAND "${QUENMOOR_UPDATE_ICON_CACHE}" -q -t -f
                              "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
    endif()
  endif()
]])

# `cpack -G DEB` in the build folder makes quenmoor_VERSION_ARCH.deb: the programs, the decoder
# modules, the desktop entry, the metainfo, the icons and the man pages under /usr, with the
# dependencies that dpkg-shlibdeps finds from the libraries they link.
set(CPACK_PACKAGE_NAME quenmoor)
set(CPACK_PACKAGE_VENDOR "Tavrello")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "How large a photograph can be printed at high quality")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program and a command-line tool that tell a photographer the largest "
    "high-quality print a picture allows, its aspect ratio and its pixel dimensions.")
set(QUENMOOR_PACKAGE_MAINTAINER "Tavrello" CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${QUENMOOR_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# DESTDIR staging: the install step above sees it and leaves the system's caches alone.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUENMOOR_VENDOR_SITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop database and the icon cache are brought up to date by the packages that own them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
