# Installation and the Debian package a school installs with
#   apt install ./kvarelon_1.36-1_amd64.deb
# built by `cmake --build build --target package`: the program, the teacher's
# tools, a desktop entry, an icon, AppStream metainfo, manual pages, the
# guides and the licence. Dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

set(KVARELON_PACKAGE_MAINTAINER "The Kvarelon developers <kvarelon@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(_app_id org.kvarelon.Kvarelon)
set(_packaging "${PROJECT_SOURCE_DIR}/packaging")

if(TARGET kvarelon)
  install(TARGETS kvarelon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${_packaging}/${_app_id}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${_packaging}/${_app_id}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES "${_packaging}/${_app_id}.svg"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
# The runner that kvarelon-author appends a teacher's test to: not a program
# to start by itself, so not on the path.
if(TARGET kvarelon-runner)
  install(TARGETS kvarelon-runner RUNTIME DESTINATION ${KVARELON_RUNNER_DIR})
endif()
# The teacher's tools, whichever this tree has.
foreach(tool kvarelon-config kvarelon-results kvarelon-author kvarelon-lab)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Manual pages, compressed as Debian wants them (no name or time stamp in
# the gzip header, so the package is reproducible).
find_program(KVARELON_GZIP gzip REQUIRED)
set(_man_pages)
foreach(page kvarelon kvarelon-config kvarelon-results kvarelon-author kvarelon-lab)
  set(_source "${_packaging}/man/${page}.1")
  if(EXISTS "${_source}" AND TARGET ${page})
    set(_gz "${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz")
    add_custom_command(OUTPUT "${_gz}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/man"
      COMMAND ${KVARELON_GZIP} -9 -n -c "${_source}" > "${_gz}"
      DEPENDS "${_source}" VERBATIM)
    list(APPEND _man_pages "${_gz}")
  endif()
endforeach()
set(_changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz")
add_custom_command(OUTPUT "${_changelog}"
  COMMAND ${KVARELON_GZIP} -9 -n -c "${_packaging}/changelog" > "${_changelog}"
  DEPENDS "${_packaging}/changelog" VERBATIM)
add_custom_target(kvarelon_package_files ALL DEPENDS ${_man_pages} "${_changelog}")
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Not uploaded to Debian, so no bug of its archive to close.
install(FILES "${_packaging}/lintian-overrides" DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kvarelon)

set(_doc ${CMAKE_INSTALL_DATADIR}/doc/kvarelon)
install(FILES "${_packaging}/copyright" "${_changelog}" DESTINATION ${_doc})
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/configuring.md"
  "${PROJECT_SOURCE_DIR}/docs/authoring.md" "${PROJECT_SOURCE_DIR}/docs/recovery.md"
  "${PROJECT_SOURCE_DIR}/docs/report.md" "${PROJECT_SOURCE_DIR}/docs/report.bg.md" "${PROJECT_SOURCE_DIR}/docs/lab.md"
  "${PROJECT_SOURCE_DIR}/docs/report.png"
  "${PROJECT_SOURCE_DIR}/docs/report-charts.png" "${PROJECT_SOURCE_DIR}/docs/examples/bulevi.toml" DESTINATION ${_doc})

# The reference test's folder, to start a test of one's own from.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/content/reference/" DESTINATION ${_doc}/examples/bulevi-test)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvarelon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KVARELON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multiple-choice test for one student on a classroom workstation")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVARELON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs speak Bulgarian only with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The body under the summary; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kvarelon runs one multiple-choice test for one student in a full-screen
window with Bulgarian texts: identification, questions one at a time,
explanations, hints, help texts and pictures as the teacher allows, time
limits and a minimum pace, and a results file for the teacher's
spreadsheet at the end.

The teacher switches how a run behaves with a configuration file written
by kvarelon-config, which this package also installs. With kvarelon-author
a teacher makes a program and a Debian package of her own test, without a
compiler; such packages install side by side with this one.")
include(CPack)
