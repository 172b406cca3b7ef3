# The program as a desktop program: its icon in the sizes an icon theme
# expects (rendered from the SVG at build time), the menu entry, the
# AppStream metainfo, `cmake --install` to a prefix and a Debian package
# made by CPack (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

set(VZ_APP_ID cz.plechovky.vorna_zodidivivuzo)
set(VZ_ICON_SIZES 16 24 32 48 64 128 256)
find_package(Qt6 COMPONENTS Svg)
if(Qt6Svg_FOUND)
  add_executable(vz_render_icon desktop/render_icon.cpp)
  target_link_libraries(vz_render_icon PRIVATE Qt6::Gui Qt6::Svg)
  set(VZ_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(VZ_ICON_PNGS)
  foreach(size ${VZ_ICON_SIZES})
    list(APPEND VZ_ICON_PNGS ${VZ_ICON_DIR}/${size}x${size}/vorna_zodidivivuzo.png)
  endforeach()
  add_custom_command(OUTPUT ${VZ_ICON_PNGS}
    COMMAND vz_render_icon ${CMAKE_CURRENT_SOURCE_DIR}/desktop/vorna_zodidivivuzo.svg ${VZ_ICON_DIR} ${VZ_ICON_SIZES}
    DEPENDS vz_render_icon ${CMAKE_CURRENT_SOURCE_DIR}/desktop/vorna_zodidivivuzo.svg
    COMMENT "Rendering the program's icon")
  add_custom_target(vz_icons ALL DEPENDS ${VZ_ICON_PNGS})
  foreach(size ${VZ_ICON_SIZES})
    install(FILES ${VZ_ICON_DIR}/${size}x${size}/vorna_zodidivivuzo.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "Qt Svg not found: only the scalable icon is installed (scripts/deps.sh installs qt6-svg-dev)")
endif()

install(TARGETS vorna_zodidivivuzo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES desktop/vorna_zodidivivuzo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES desktop/${VZ_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES desktop/${VZ_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package. Libraries the program links are found by
# dpkg-shlibdeps; what it loads at run time is named here: Qt's MySQL
# driver, libarchive (loaded for backups), the SVG icon engine, Qt's Czech translations, a font that draws
# the buttons' symbols, and the database server the program starts for
# its private catalogue. Removing the package leaves the user's data alone
# (they live in the user's home, which no package touches).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorna-zodidivivuzo)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Správce sbírky <sbirka@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Katalog sbírky plechovek od energetických nápojů")
set(CPACK_PACKAGE_DESCRIPTION "Katalog soukromé sbírky plechovek se scany v databázi MariaDB: výpis, třídění, statistiky, seznam kusů na výměnu a předvyplnění záznamu z názvu scanu.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-mysql, libarchive13, qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, fonts-symbola, fonts-dejavu-core, mariadb-server, mariadb-client")
set(CPACK_STRIP_FILES ON)
include(CPack)
