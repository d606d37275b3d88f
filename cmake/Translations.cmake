# The window program's texts in other languages: translations/kavel_<language>.ts, kept in the
# tree and brought up to date with scripts/update-translations, are compiled by Qt's lrelease
# into bin/translations/ (where the program finds them in the build tree) and installed into
# share/kavel/translations. The ctest "translations" fails when a text of the sources has no
# finished entry in a shipped translation, or when an entry drops a placeholder or a mnemonic.

# Qt's language tools live in Qt's own program folder (Debian: qt6-l10n-tools).
set(qt_tool_folders)
foreach(prefix ${QT6_INSTALL_PREFIX} /usr)
  list(APPEND qt_tool_folders ${prefix}/${QT6_INSTALL_BINS})
endforeach()
find_program(KAVEL_LRELEASE lrelease HINTS ${qt_tool_folders} NO_DEFAULT_PATH REQUIRED)
find_program(KAVEL_LUPDATE lupdate HINTS ${qt_tool_folders} NO_DEFAULT_PATH REQUIRED)

file(GLOB KAVEL_TRANSLATIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/kavel_*.ts)
set(compiled)
foreach(source IN LISTS KAVEL_TRANSLATIONS)
  get_filename_component(name ${source} NAME_WE)
  set(target ${CMAKE_BINARY_DIR}/bin/translations/${name}.qm)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/translations
    COMMAND ${KAVEL_LRELEASE} -silent ${source} -qm ${target}
    DEPENDS ${source} VERBATIM)
  list(APPEND compiled ${target})
endforeach()
add_custom_target(kavel_translations ALL DEPENDS ${compiled})
if(TARGET kavel-video-converter)
  install(FILES ${compiled} DESTINATION share/kavel/translations)
endif()
