# Two ways to install the same programs:
#   component "folder": everything in one folder, as `./rentavo run` installs into ~/Rentavo (only
#   when asked for by name);
#   component "package": the Debian package's layout (programs in bin, the shipped settings in
#   share/rentavo, the desktop's entries, icons, metainfo and manual pages), which `./rentavo package`
#   builds with CPack into rentavo_<version>_amd64.deb.
include(GNUInstallDirs)

install(TARGETS Rentavo Squeezo RUNTIME DESTINATION . COMPONENT folder EXCLUDE_FROM_ALL)
install(FILES share/defaults.ini DESTINATION . COMPONENT folder EXCLUDE_FROM_ALL)
install(DIRECTORY share/manual DESTINATION . COMPONENT folder EXCLUDE_FROM_ALL PATTERN "*.sh" EXCLUDE)

install(TARGETS Rentavo Squeezo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT package)
install(FILES share/defaults.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/rentavo COMPONENT package)
install(DIRECTORY share/manual DESTINATION ${CMAKE_INSTALL_DATADIR}/rentavo COMPONENT package PATTERN "*.sh" EXCLUDE)
install(FILES share/org.rentavo.Rentavo.desktop share/org.rentavo.Squeezo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT package)
install(FILES share/icons/rentavo.svg share/icons/squeezo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT package)
configure_file(share/org.rentavo.Rentavo.metainfo.xml ${CMAKE_BINARY_DIR}/package/org.rentavo.Rentavo.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/org.rentavo.Rentavo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT package)

# The manual pages, English and Chinese, compressed as Debian keeps them.
set(MANUAL_PAGES)
foreach(language IN ITEMS "" zh_CN)
  foreach(program IN ITEMS Rentavo Squeezo)
    string(JOIN / folder ${language} man1)
    set(page ${CMAKE_BINARY_DIR}/package/man/${folder}/${program}.1)
    configure_file(share/man/${folder}/${program}.1 ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9 -n -k -f ${page} DEPENDS ${page} VERBATIM)
    list(APPEND MANUAL_PAGES ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${folder} COMPONENT package)
  endforeach()
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${MANUAL_PAGES})

# The machine-readable copyright and the changelog of a native package, whose latest entry must be
# of the version built.
file(STRINGS share/debian/changelog CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT CHANGELOG_TOP MATCHES "^rentavo \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "share/debian/changelog does not begin with version ${PROJECT_VERSION}: ${CHANGELOG_TOP}")
endif()
set(CHANGELOG ${CMAKE_BINARY_DIR}/package/changelog)
configure_file(share/debian/changelog ${CHANGELOG} COPYONLY)
add_custom_command(OUTPUT ${CHANGELOG}.gz COMMAND gzip -9 -n -k -f ${CHANGELOG} DEPENDS ${CHANGELOG} VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CHANGELOG}.gz)
install(FILES share/debian/copyright ${CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rentavo COMPONENT package)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rentavo)
set(CPACK_PACKAGE_VENDOR Rentavo)
set(CPACK_PACKAGE_CONTACT "Rentavo <rentavo@rentavo.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rental and sales for small book and video shops")
# Lines of at most 80 characters, as Debian wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Rentavo runs the counter of a small shop that rents out and sells books and
video discs: rent out, take back, sell, member cards, charges and
expenditures, stock and records. Its data lives in an encrypted data file, or
in PostgreSQL for several counters. Squeezo compacts the data file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link, with their versions, from dpkg-shlibdeps; besides them the pieces
# loaded at run time: Qt's PostgreSQL driver, Qt's own texts in Chinese (the buttons of every message
# box), a Chinese font (Noto, or one of the lighter WenQuanYi fonts) and the desktop's file opener.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-psql, qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, xdg-utils")
# The icons of the tool bars; pg_dump for backups on the server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-client")
include(CPack)
