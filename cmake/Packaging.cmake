# What a distribution needs beside the programs: the manual pages and the changelog (installed
# gzip-compressed, without a time stamp, so that the same tree gives the same package), the
# copyright file, the AppStream file that software centres list the window program from, and a
# Debian package of everything installed: `cpack -G DEB` in the build folder.

set(KAVEL_PACKAGE_NAME kavel-video-converter)
set(KAVEL_DOC_DIR share/doc/${KAVEL_PACKAGE_NAME})
set(packaging ${CMAKE_BINARY_DIR}/packaging)

# The changelog's newest entry is the release being built: its version must be the project's,
# and its date is the release date the AppStream file gives.
file(READ ${CMAKE_SOURCE_DIR}/data/changelog.in changelog)
if(NOT changelog MATCHES "^${KAVEL_PACKAGE_NAME} \\(([^)]+)\\)")
  message(FATAL_ERROR "data/changelog.in does not start with a \"${KAVEL_PACKAGE_NAME} (VERSION)\" entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL KAVEL_PACKAGE_VERSION)
  message(FATAL_ERROR "data/changelog.in's newest entry is ${CMAKE_MATCH_1}, the project is "
                      "${KAVEL_PACKAGE_VERSION}: add an entry for this version")
endif()
if(NOT changelog MATCHES "\n -- [^\n]+  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "data/changelog.in: the newest entry has no trailer line with a date")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
set(day ${CMAKE_MATCH_1})
if(day LESS 10)
  set(day 0${day})
endif()
set(KAVEL_RELEASE_DATE ${CMAKE_MATCH_3}-${month}-${day})
configure_file(data/changelog.in ${packaging}/changelog @ONLY)

# The AppStream id is the project page's host read backwards (kavel.example.org gives
# org.example.kavel.videoconverter), as software centres expect of an id.
string(REGEX MATCH "^https?://([^/:]+)" page_host ${KAVEL_PROJECT_PAGE})
string(TOLOWER ${CMAKE_MATCH_1} page_host)
string(REPLACE "-" "_" page_host ${page_host})
string(REPLACE "." ";" host_parts ${page_host})
list(REVERSE host_parts)
list(JOIN host_parts "." KAVEL_APPSTREAM_ID)
string(APPEND KAVEL_APPSTREAM_ID ".videoconverter")
set(KAVEL_PAGE_BASE ${KAVEL_PROJECT_PAGE})
if(NOT KAVEL_PAGE_BASE MATCHES "/$")
  string(APPEND KAVEL_PAGE_BASE "/")
endif()
set(KAVEL_METAINFO ${packaging}/${KAVEL_APPSTREAM_ID}.metainfo.xml)
configure_file(data/kavel-video-converter.metainfo.xml.in ${KAVEL_METAINFO} @ONLY)

find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(source data/man/kavel-convert.1 data/man/kavel-video-converter.1 ${packaging}/changelog)
  get_filename_component(name ${source} NAME)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${packaging}/gz/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${packaging}/gz/${name}
    COMMAND ${GZIP_PROGRAM} -9nf ${packaging}/gz/${name}
    DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${packaging}/gz/${name}.gz)
endforeach()
add_custom_target(kavel_package_docs ALL DEPENDS ${compressed})

if(TARGET kavel-video-converter)
  install(FILES ${KAVEL_METAINFO} DESTINATION share/metainfo)
  install(FILES ${packaging}/gz/kavel-video-converter.1.gz DESTINATION share/man/man1)
endif()
install(FILES ${packaging}/gz/kavel-convert.1.gz DESTINATION share/man/man1)
install(FILES ${packaging}/gz/changelog.gz data/copyright DESTINATION ${KAVEL_DOC_DIR})

# The licence files agree with KAVEL_LICENSE; the desktop entry, the AppStream file and the
# manual pages pass their validators (skipped when one is not installed).
if(BUILD_TESTING)
  add_test(NAME licence COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-licence ${KAVEL_LICENSE}
                                ${KAVEL_METAINFO})
  add_test(NAME metadata COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-metadata ${KAVEL_METAINFO})
  set_tests_properties(metadata PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The library dependencies are read from the programs themselves (dpkg-shlibdeps); the window
# program also needs Qt's platform plugins, which no library names.
set(CPACK_PACKAGE_NAME ${KAVEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Kavel")
set(CPACK_PACKAGE_CONTACT ${KAVEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# The extended description below the summary, as the package shows it: lines of at most 80
# characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Converts the checked files of a list with profiles for phones, players,
discs and the web, each file with its own trim, crop, watermark and colour
effects: a window program with a preview, and the command-line converter
kavel-convert, which can report its progress as JSON lines.")
set(CPACK_PACKAGE_VERSION ${KAVEL_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KAVEL_PROJECT_PAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts (its standard dialogs' buttons) in the user's language beside ours.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_RPM_PACKAGE_LICENSE ${KAVEL_LICENSE})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
include(CPack)
