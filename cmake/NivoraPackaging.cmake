# The Debian packages, made by `cpack -G DEB` in the build folder (or by
# scripts/package.sh from a clean build):
#
#   nivora_<version>_<arch>.deb        the application and nivora-plan, for
#                                      every user: the desktop entry, the
#                                      AppStream metadata, the icons, the man
#                                      pages and the Quran data for nivora-plan
#   nivora-tools_<version>_<arch>.deb  the publisher's tools: nivora-content,
#                                      nivora-publish and nivora-serve
#
# Each install rule names its component ("nivora" or "tools"); `cmake
# --install` without --component installs both. The files made here (man
# pages, PNG icons, the copyright file, the changelog) are small and built
# with the project, so that an install never depends on a step that was
# skipped.

include(GNUInstallDirs)

set(NIVORA_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
set(nivora_packaging_outputs)

# The man pages, with the version filled in, compressed as Debian wants them.
find_program(NIVORA_GZIP gzip REQUIRED)
function(nivora_man_page name component)
  set(page ${NIVORA_PACKAGING_DIR}/man/${name}.1)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${name}.1 ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${NIVORA_GZIP} -9nkf ${page}
    DEPENDS ${page}
    COMMENT "Compressing the man page ${name}.1"
    VERBATIM)
  set(nivora_packaging_outputs ${nivora_packaging_outputs} ${page}.gz PARENT_SCOPE)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

nivora_man_page(nivora nivora)
if(TARGET nivora-plan)
  nivora_man_page(nivora-plan nivora)
endif()
if(NIVORA_BUILD_TOOLS)
  foreach(tool nivora-content nivora-publish nivora-serve)
    if(TARGET ${tool})
      nivora_man_page(${tool} tools)
    endif()
  endforeach()
endif()

# The icon at the sizes of the hicolor theme, drawn from the SVG (the scalable
# one is installed with the application in src/app).
set(NIVORA_ICON_SIZES 16 22 24 32 48 64 128 256 512)
find_program(NIVORA_RSVG_CONVERT rsvg-convert)
if(NIVORA_RSVG_CONVERT)
  foreach(size IN LISTS NIVORA_ICON_SIZES)
    set(icon ${NIVORA_PACKAGING_DIR}/icons/${size}x${size}/org.nivora.Nivora.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${NIVORA_PACKAGING_DIR}/icons/${size}x${size}
      COMMAND ${NIVORA_RSVG_CONVERT} --width ${size} --height ${size} --output ${icon}
              ${PROJECT_SOURCE_DIR}/src/app/desktop/org.nivora.Nivora.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/src/app/desktop/org.nivora.Nivora.svg
      COMMENT "Drawing the ${size} px icon"
      VERBATIM)
    list(APPEND nivora_packaging_outputs ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT nivora)
  endforeach()
else()
  message(STATUS "rsvg-convert not found (Debian package librsvg2-bin): the PNG icons are not installed")
endif()

# /usr/share/doc/<package>/copyright in Debian's machine-readable format. The
# licence texts are taken from the content package's own notices, so that the
# about box and the package say the same.
function(nivora_licence_section out file header_regex)
  file(READ ${PROJECT_SOURCE_DIR}/${file} text)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${file})
  string(REGEX MATCH "\n==== ${header_regex}[^\n]*====\n(.*)" found "${text}")
  if(NOT found)
    message(WARNING "No section \"${header_regex}\" in ${file}: its whole text goes into the copyright file")
    set(section "${text}")
  else()
    set(section "${CMAKE_MATCH_1}")
    string(FIND "${section}" "\n==== " next)
    if(next GREATER -1)
      string(SUBSTRING "${section}" 0 ${next} section)
    endif()
  endif()
  set(${out} "${section}" PARENT_SCOPE)
endfunction()

# A licence text as the continuation lines of a copyright paragraph.
function(nivora_copyright_indent out text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()

nivora_licence_section(cc_by_sa assets/licenses/QURAN_DATA_NOTICES.txt "Licence of quran-json")
nivora_copyright_indent(NIVORA_CC_BY_SA_TEXT "${cc_by_sa}")
nivora_licence_section(mit assets/licenses/QURAN_DATA_NOTICES.txt "Licence of quran-meta")
nivora_copyright_indent(NIVORA_MIT_TEXT "${mit}")
nivora_licence_section(kfgqpc assets/licenses/KFGQPC_FONT_EULA.txt "Licence agreement of the KFGQPC fonts \\(UthmanicHafs")
nivora_copyright_indent(NIVORA_KFGQPC_TEXT "${kfgqpc}")
# The OFL comes as the standalone paragraph of Amiri's Debian copyright file,
# already in the continuation-line form.
nivora_licence_section(amiri assets/licenses/UI_FONT_OFL.txt "Debian copyright file of fonts-hosny-amiri")
string(FIND "${amiri}" "\nLicense: OFL\n" ofl_at REVERSE)
if(ofl_at GREATER -1)
  math(EXPR ofl_at "${ofl_at} + 14")
  string(SUBSTRING "${amiri}" ${ofl_at} -1 ofl)
  string(REGEX REPLACE "[ \t\n]+$" "" NIVORA_OFL_TEXT "${ofl}")
else()
  message(WARNING "No OFL paragraph in assets/licenses/UI_FONT_OFL.txt: its whole text goes into the copyright file")
  nivora_copyright_indent(NIVORA_OFL_TEXT "${amiri}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${NIVORA_PACKAGING_DIR}/doc/copyright @ONLY)

# The changelog, as Debian's changelog format for a native package.
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${NIVORA_PACKAGING_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${NIVORA_PACKAGING_DIR}/doc/changelog.gz
  COMMAND ${NIVORA_GZIP} -9nkf ${NIVORA_PACKAGING_DIR}/doc/changelog
  DEPENDS ${NIVORA_PACKAGING_DIR}/doc/changelog
  VERBATIM)
list(APPEND nivora_packaging_outputs ${NIVORA_PACKAGING_DIR}/doc/changelog.gz)

foreach(package_component IN ITEMS nivora tools)
  set(package nivora)
  if(package_component STREQUAL "tools")
    set(package nivora-tools)
  endif()
  install(FILES ${NIVORA_PACKAGING_DIR}/doc/copyright ${NIVORA_PACKAGING_DIR}/doc/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package_component})
endforeach()

add_custom_target(nivora_packaging_files ALL DEPENDS ${nivora_packaging_outputs})

# The programs. nivora itself is installed by src/app; nivora-plan needs a
# content package folder, so the shipped Quran data go with it.
if(TARGET nivora-plan)
  install(TARGETS nivora-plan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT nivora)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/quran DESTINATION ${CMAKE_INSTALL_DATADIR}/nivora COMPONENT nivora)
endif()
foreach(tool nivora-content nivora-publish nivora-serve)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()

# CPack: one Debian package per component, dependencies computed from the
# binaries by dpkg-shlibdeps (Debian package dpkg-dev).
set(CPACK_PACKAGE_NAME nivora)
set(CPACK_PACKAGE_VENDOR "The Nivora developers")
set(CPACK_PACKAGE_CONTACT "The Nivora developers <maintainers@nivora.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://nivora.example.org/")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_NIVORA_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/NivoraPackageStrip.cmake)
set(CPACK_COMPONENTS_ALL nivora)
if(NIVORA_BUILD_TOOLS AND TARGET nivora-publish)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_COMPONENT_NIVORA_DISPLAY_NAME "Nivora")
set(CPACK_COMPONENT_TOOLS_DISPLAY_NAME "Nivora publisher's tools")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_NIVORA_PACKAGE_NAME nivora)
set(CPACK_DEBIAN_NIVORA_PACKAGE_SECTION education)
# Qt's own translations of its standard dialogs and buttons (Arabic, French).
set(CPACK_DEBIAN_NIVORA_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_NIVORA_DESCRIPTION "Quran reader and reading planner
Nivora shows the Quran by mushaf page, by surah and by the traditional
divisions of the mushaf, and divides the whole Quran, or a range of it,
into a hierarchy of balanced sections (for example 30 x 2 x 8) whose ends
fall where a passage ends: complete readings over a number of days,
readings in the night prayer, and progress marked section by section.
Its interface is in Arabic, English and French.
.
The package also holds nivora-plan, which runs the division engine from
the command line on the Quran data installed in /usr/share/nivora/quran.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME nivora-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "publisher's tools for Nivora content updates and narrations
The tools with which a publisher serves content-data updates and narration
add-ons to Nivora:
 - nivora-content builds the content package from its pinned sources;
 - nivora-publish makes the Ed25519 signing key and signs content releases
   and the narration catalog;
 - nivora-serve serves a published site over HTTPS on the loopback address,
   for rehearsals.
Readers of the Quran need only the package nivora.")

include(CPack)
