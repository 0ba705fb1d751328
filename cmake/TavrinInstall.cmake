# What `cmake --install <build> [--strip]` puts on a machine: the program keeps the layout it runs from
# (the executable with lib/ and data/ beside it) in <prefix>/lib/tavrin, <prefix>/bin/tavrin links to it,
# and the desktop entry and icon go to their XDG places under <prefix>/share. With --strip every
# executable and library loses its symbols and debug information.
include(GNUInstallDirs)

set(TAVRIN_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/tavrin")
get_property(platform_libs GLOBAL PROPERTY TAVRIN_PLATFORM_LIBS)
get_property(native_service_libs GLOBAL PROPERTY TAVRIN_NATIVE_SERVICE_LIBS)
install(TARGETS tavrin RUNTIME DESTINATION "${TAVRIN_INSTALL_DIR}")
install(TARGETS tavrin_host tavrin_engine tavrin_app_module ${platform_libs} ${native_service_libs} tavrin_net_curl
        LIBRARY DESTINATION "${TAVRIN_INSTALL_DIR}/lib")
# The assets the program reads at run time (fonts and the rest); the desktop entry and icon are installed
# below, where the desktop looks for them.
install(DIRECTORY "${TAVRIN_BIN_DIR}/data/" DESTINATION "${TAVRIN_INSTALL_DIR}/data"
        PATTERN "applications" EXCLUDE PATTERN "icons" EXCLUDE)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"../${TAVRIN_INSTALL_DIR}/tavrin\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrin\" SYMBOLIC)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrin\")")

# The desktop entry names the executable under the prefix the install goes to (also one given at install
# time with --prefix).
install(CODE "
  set(TAVRIN_APPLICATION_ID \"${TAVRIN_APPLICATION_ID}\")
  set(TAVRIN_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrin\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${TAVRIN_APPLICATION_ID}.desktop\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/desktop/application.desktop.in\" \"\${entry}\" @ONLY)
  message(STATUS \"Installing: \${entry}\")")
install(FILES "${CMAKE_SOURCE_DIR}/data/desktop/application_icon.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${TAVRIN_APPLICATION_ID}.svg")
