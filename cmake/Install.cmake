# What `cmake --install` puts where, and the Debian packages `cpack -G DEB` makes of it: "pemmet" (the
# pet with his audio module, desktop entry, icons, metainfo and manual) and "pemmet-relay" (the relay
# server, its manual and its systemd unit).

install(TARGETS pemmet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
# Found from the program's folder through PEMMET_AUDIO_RELATIVE_DIR.
install(TARGETS pemmet_audio LIBRARY DESTINATION ${PEMMET_PRIVATE_LIBDIR} COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/resources/install/${PEMMET_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/resources/install/${PEMMET_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT app)

foreach(page pemmet pemmet-relay)
    configure_file(${CMAKE_SOURCE_DIR}/resources/install/${page}.1.in ${CMAKE_BINARY_DIR}/install/${page}.1 @ONLY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/install/pemmet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)

if(TARGET pemmet-relay)
    install(TARGETS pemmet-relay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT relay)
    install(FILES ${CMAKE_BINARY_DIR}/install/pemmet-relay.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT relay)
    # The unit names the program by its installed path, known only when installing (a package installs
    # under /usr whatever this build was configured with).
    install(CODE "
        set(PEMMET_RELAY_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pemmet-relay\")
        configure_file(\"${CMAKE_SOURCE_DIR}/resources/install/pemmet-relay.service.in\"
                       \"${CMAKE_BINARY_DIR}/install/pemmet-relay.service\" @ONLY)"
        COMPONENT relay)
    # systemd reads units under /usr/local/lib as well as /usr/lib.
    install(FILES ${CMAKE_BINARY_DIR}/install/pemmet-relay.service DESTINATION lib/systemd/system
            COMPONENT relay)
endif()

set(CPACK_PACKAGE_NAME pemmet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pemmet developers <pemmet@invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app relay)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link to are found by dpkg-shlibdeps; the rest are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME pemmet)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION games)
# The first line of a description is the package's synopsis.
set(CPACK_COMPONENT_APP_DESCRIPTION "grumpy pixel-art creature who lives above your windows
Pemmet is a small, horned, orange creature who lives in a transparent, click-through layer above
every window of an X11 desktop (or of XWayland in a Wayland session). He walks the panel, rides
window title edges, is grabbed and thrown, gets hungry and bored, earns points from typing, talks,
plays with things from his shop and visits pets on other computers.")
# The X11 platform plugin, the fonts he draws his words in, his menu's emoji.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-comic-neue, fonts-dejavu-core, fonts-liberation2, fonts-noto-color-emoji")
# Visits on the local network, the session bus, opening folders.
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "avahi-daemon, dbus, xdg-utils")
# The film studio's encoder, for the developer switch --film.
set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "ffmpeg")

set(CPACK_DEBIAN_RELAY_PACKAGE_NAME pemmet-relay)
set(CPACK_DEBIAN_RELAY_PACKAGE_SECTION net)
set(CPACK_COMPONENT_RELAY_DESCRIPTION "relay server for Pemmet's visits over the internet
pemmet-relay lets pets on different computers visit each other over the internet: installs
connect to it, swap friend codes, link their owner's other computers and carry visits. A systemd
unit (not enabled) runs it on loopback behind a TLS proxy, as a user of its own.")
# The SQLite driver is loaded at run time.
set(CPACK_DEBIAN_RELAY_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_RELAY_PACKAGE_SUGGESTS "libqt6sql6-psql")

include(CPack)
