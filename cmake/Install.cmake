# Installation and the Debian package: `cmake --install build --prefix /usr`
# puts pava, pavacli and splitan under bin/, their desktop files under
# share/applications/, the application icon under share/icons/ and the help
# page under share/pava/help/ (where pava looks for it beside itself).
# `cpack -G DEB` in the build folder makes pava_<version>_<arch>.deb.
include(GNUInstallDirs)

if(TARGET pavacli)
  install(TARGETS pavacli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET pava)
  install(TARGETS pava RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/app/pava.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/pava.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/help/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/pava/help)
endif()

set(CPACK_PACKAGE_NAME pava)
set(CPACK_PACKAGE_VENDOR "Pavatinto project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Colour-reduction tool with a Japanese user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Pavatinto reduces a picture (BMP, PNG, JPEG, GIF) to 2 to 256 colours with an optimised \
palette and saves it as an indexed BMP, PNG or GIF. The desktop program pava shows the \
original and the reduced picture side by side with tools to refine the result. pavacli is \
its command-line face, splitan splits animated GIFs into frame files.")
set(CPACK_PACKAGE_CONTACT "Pavatinto project <pavatinto@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries pava links come from dpkg-shlibdeps; the Qt plug-ins it loads
# at run time (SVG icons) are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6 (>= 6.4), libqt6svg6 (>= 6.4), libpng16-16, zlib1g")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, qt6-translations-l10n, xdg-utils")
# A source package holds the sources only.
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/out/")
include(CPack)
