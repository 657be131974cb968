# What `cmake --install` delivers: a tree that runs from wherever it is put.
#   lib/corvane/            corvane, libNorvTranslator.so, libNorvServer.so, libNorvUpload.so, libQuenlink.so,
#                           the transport modules qlrs232.so, qltcpip.so and the program's modules
#                           corvane_xlsx.so (and corvane_sound.so with Qt Multimedia), side by side
#                           (RUNPATH $ORIGIN); outside callers load the libraries from here
#   bin/corvane             relative link to the program
#   share/applications, share/icons, share/mime/packages, share/metainfo: desktop integration
#   lib/udev/rules.d/       the rule that opens the USB instrument to the users at the machine
set(CORVANE_DESKTOP_ID com.trevik.Corvane)
set(_desktop ${CMAKE_SOURCE_DIR}/tools/desktop)

install(TARGETS NorvTranslator NorvServer NorvUpload Quenlink qlrs232 qltcpip
        LIBRARY DESTINATION ${CORVANE_INSTALL_PKGLIBDIR})

if(CORVANE_BUILD_APP)
  install(TARGETS corvane RUNTIME DESTINATION ${CORVANE_INSTALL_PKGLIBDIR})
  if(TARGET corvane_sound)
    # The live stream's sound output, loaded from beside the program when first asked for.
    install(TARGETS corvane_sound LIBRARY DESTINATION ${CORVANE_INSTALL_PKGLIBDIR})
  endif()
  # The workbook writer, loaded from beside the program when a workbook is first written.
  install(TARGETS corvane_xlsx LIBRARY DESTINATION ${CORVANE_INSTALL_PKGLIBDIR})
  # The program finds its libraries, modules and data beside itself (the folder of
  # /proc/self/exe), so bin/ holds a link rather than a copy.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CORVANE_INSTALL_PKGLIBDIR}")
    # Folders fixed by the caller: the link names the program's full path.
    get_filename_component(_to_program ${CORVANE_INSTALL_PKGLIBDIR}/corvane ABSOLUTE BASE_DIR ${CMAKE_INSTALL_PREFIX})
  else()
    file(RELATIVE_PATH _to_program /${CMAKE_INSTALL_BINDIR} /${CORVANE_INSTALL_PKGLIBDIR}/corvane)
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ${_to_program} ${CMAKE_BINARY_DIR}/install-links/corvane SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/corvane DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${_desktop}/${CORVANE_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_desktop}/${CORVANE_DESKTOP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${_desktop}/${CORVANE_DESKTOP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME ${CORVANE_DESKTOP_ID}.xml)
  install(FILES ${_desktop}/${CORVANE_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/tools/udev/70-corvane-instrument.rules DESTINATION ${CORVANE_INSTALL_UDEVRULESDIR})

# The installed tree, checked from a fresh install into a temporary prefix.
if(CORVANE_BUILD_APP)
  add_test(NAME install_tree
           COMMAND bash ${_desktop}/check-install ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/install-test
                   ${CORVANE_INSTALL_PKGLIBDIR} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}
                   ${CORVANE_INSTALL_UDEVRULESDIR})
  set(_install_env "HOME=${CMAKE_BINARY_DIR}/install-test/home;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/install-test/home/.config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/install-test/home/.local/share")
  if(CORVANE_SANITIZE OR CORVANE_FUZZ)
    # The sanitizers' source locations name generated files by their build path.
    list(APPEND _install_env "CORVANE_CHECK_BUILD_NAMES=0")
  endif()
  set_tests_properties(install_tree PROPERTIES LABELS install TIMEOUT 300 ENVIRONMENT "${_install_env}")
endif()
