# Installs the module as a desktop program and builds its Debian package.
#
#   /opt/ostra-empfang/               the program directory: the module, ostra-com, the
#                                     companion telephone system, the icon, the help files
#                                     (kol_*.hlp, put there by the administrator; the module's
#                                     own in hilfe/), the settings defaults; /usr/bin links to
#                                     the three programs
#   /opt/ostra-empfang/kunde      ->  /var/opt/ostra-empfang/kunde        settings, debug log
#   /opt/ostra-empfang/dosdevices ->  /var/opt/ostra-empfang/dosdevices   comN -> the device
#
# The module finds everything below the directory of its executable, so the parts that
# change live under /var/opt and are reached through the two links; /opt stays as the
# package shipped it. The package's postinst gives the /var/opt directories to the ostra
# group and fills in missing settings files; it never replaces one.
#
#   cmake --install <build>           installs onto this machine (the prefix defaults to /)
#                                     and runs the same set-up as the package
#   cmake --install <build> --prefix <dir>, or DESTDIR=<dir>
#                                     stages the tree for / below <dir>; the links and the
#                                     desktop entries name the final paths
#   cpack --config <build>/CPackConfig.cmake
#                                     the packages ostra-empfang_<version>_<arch>.deb (the
#                                     customer's) and ostra-empfang-werkzeuge_<version>_<arch>.deb
#                                     (tools for dealers and tests: the companion telephone
#                                     system, which takes a port's link over while it runs)
#
# Every install() below belongs to the customer's package (the component "modul") unless it
# names the component "werkzeuge".

set(OSTRA_PROGRAMM opt/ostra-empfang)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME modul)

set(OSTRA_DATEN var/opt/ostra-empfang)
set(OSTRA_PAKETTEIL ${PROJECT_SOURCE_DIR}/packaging)

# Everything is laid out from the root: under /usr/local the module would not be where its
# links and desktop entries say. A build directory made before this file existed still has
# that default in its cache, so it is replaced as well.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Root of the installation; the module goes to <prefix>/opt/ostra-empfang" FORCE)
endif()

set(OSTRA_PAKET_BETREUER "Kolmar Ostra-Team <ostra@kolmar.example>" CACHE STRING
    "Maintainer of the Debian package (name <address>)")

# Directories as dpkg and the postinst expect them, whatever the umask of the installing shell.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- the program directory ---------------------------------------------------------------
install(TARGETS ostra-empfang RUNTIME DESTINATION ${OSTRA_PROGRAMM})
if(TARGET ostra-tk-anlage)
  install(TARGETS ostra-tk-anlage RUNTIME DESTINATION ${OSTRA_PROGRAMM} COMPONENT werkzeuge)
endif()
if(TARGET ostra-com)
  install(TARGETS ostra-com RUNTIME DESTINATION ${OSTRA_PROGRAMM})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/src/window/ostra.png DESTINATION ${OSTRA_PROGRAMM})
# The module's own help, opened in the browser where no viewer for kol_*.hlp is set up.
install(FILES ${PROJECT_SOURCE_DIR}/src/window/hilfe/ostra-empfang.html DESTINATION ${OSTRA_PROGRAMM}/hilfe)
# The programs find their program directory from /proc/self/exe, so a link in /usr/bin
# starts them with /opt/ostra-empfang as their directory.
install(DIRECTORY DESTINATION usr/bin)
install(DIRECTORY DESTINATION usr/bin COMPONENT werkzeuge)
foreach(_teil "modul|ostra-empfang ostra-com" "werkzeuge|ostra-tk-anlage")
  string(REPLACE "|" ";" _teil "${_teil}")
  list(GET _teil 0 _komponente)
  list(GET _teil 1 _namen)
  install(CODE "
    foreach(_name ${_namen})
      set(_verweis \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/bin/\${_name}\")
      message(STATUS \"Installing: \${_verweis} -> /${OSTRA_PROGRAMM}/\${_name}\")
      file(CREATE_LINK /${OSTRA_PROGRAMM}/\${_name} \"\${_verweis}\" SYMBOLIC)
    endforeach()
  " COMPONENT ${_komponente})
endforeach()
install(FILES ${OSTRA_PAKETTEIL}/vorgaben/ostra_empf.ini ${OSTRA_PAKETTEIL}/vorgaben/kunde.ini
        DESTINATION ${OSTRA_PROGRAMM}/vorgaben)

# Links between top-level directories are absolute, as Debian wants them. The directories
# they point to are shipped empty, so dpkg knows them and removes them with the package.
install(DIRECTORY DESTINATION ${OSTRA_DATEN}/kunde/empfang)
install(DIRECTORY DESTINATION ${OSTRA_DATEN}/kunde/firmen)
install(DIRECTORY DESTINATION ${OSTRA_DATEN}/dosdevices)
install(CODE "
  set(_programm \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${OSTRA_PROGRAMM}\")
  foreach(_name kunde dosdevices)
    message(STATUS \"Installing: \${_programm}/\${_name} -> /${OSTRA_DATEN}/\${_name}\")
    file(CREATE_LINK /${OSTRA_DATEN}/\${_name} \"\${_programm}/\${_name}\" SYMBOLIC)
  endforeach()
")

# --- the desktop ---------------------------------------------------------------------------
# The icon is drawn once as SVG; every hicolor size is rendered from it at build time, so the
# menu never scales an icon. Without rsvg-convert only the module's own 128 px PNG goes in.
install(FILES ${OSTRA_PAKETTEIL}/icons/ostra-empfang.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
find_program(OSTRA_RSVG rsvg-convert)
if(OSTRA_RSVG)
  set(_ostra_bilder)
  foreach(_groesse 16 22 24 32 48 64 128 256)
    set(_bild ${PROJECT_BINARY_DIR}/paket/icons/${_groesse}/ostra-empfang.png)
    add_custom_command(OUTPUT ${_bild}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/paket/icons/${_groesse}
                       COMMAND ${OSTRA_RSVG} -w ${_groesse} -h ${_groesse} -o ${_bild}
                               ${OSTRA_PAKETTEIL}/icons/ostra-empfang.svg
                       DEPENDS ${OSTRA_PAKETTEIL}/icons/ostra-empfang.svg
                       VERBATIM)
    list(APPEND _ostra_bilder ${_bild})
    install(FILES ${_bild} DESTINATION usr/share/icons/hicolor/${_groesse}x${_groesse}/apps)
  endforeach()
  add_custom_target(ostra_paket_bilder ALL DEPENDS ${_ostra_bilder})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) missing: the package gets the 128 px icon only")
  install(FILES ${PROJECT_SOURCE_DIR}/src/window/ostra.png
          DESTINATION usr/share/icons/hicolor/128x128/apps RENAME ostra-empfang.png)
endif()
install(FILES ${OSTRA_PAKETTEIL}/ostra-empfang.desktop DESTINATION usr/share/applications)
install(FILES ${OSTRA_PAKETTEIL}/ostra-empfang-autostart.desktop
        DESTINATION etc/xdg/autostart RENAME ostra-empfang.desktop)

# --- documentation -------------------------------------------------------------------------
string(TIMESTAMP OSTRA_PAKET_DATUM "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP OSTRA_PAKET_TAG "%Y-%m-%d" UTC)
set(OSTRA_PAKET_VERSION ${PROJECT_VERSION})
configure_file(${OSTRA_PAKETTEIL}/changelog.in ${PROJECT_BINARY_DIR}/paket/changelog @ONLY)
# gzip -n: no name and no time stamp in the header, so the same changelog gives the same file.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/paket/changelog.gz
                   COMMAND sh -c "gzip -9nc changelog > changelog.gz"
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/paket
                   DEPENDS ${PROJECT_BINARY_DIR}/paket/changelog
                   VERBATIM)
add_custom_target(ostra_paket_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/paket/changelog.gz)
install(FILES ${OSTRA_PAKETTEIL}/copyright ${PROJECT_BINARY_DIR}/paket/changelog.gz
        DESTINATION usr/share/doc/ostra-empfang)
install(FILES ${OSTRA_PAKETTEIL}/copyright ${PROJECT_BINARY_DIR}/paket/changelog.gz
        DESTINATION usr/share/doc/ostra-empfang-werkzeuge COMPONENT werkzeuge)
# Manual pages: German beside English (English in man1, German in de/man1, where man finds it
# for a German locale), README.Debian in German; all compressed as gzip -n, like the changelog.
set(_ostra_gepackt)
foreach(_seite ostra-empfang ostra-com ostra-tk-anlage)
  foreach(_sprache de en)
    configure_file(${OSTRA_PAKETTEIL}/man/${_sprache}/${_seite}.1 ${PROJECT_BINARY_DIR}/paket/man/${_sprache}/${_seite}.1 @ONLY)
    list(APPEND _ostra_gepackt man/${_sprache}/${_seite}.1)
  endforeach()
  if(_seite STREQUAL "ostra-tk-anlage")
    set(_komponente werkzeuge)
  else()
    set(_komponente modul)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/paket/man/en/${_seite}.1.gz DESTINATION usr/share/man/man1
          COMPONENT ${_komponente})
  install(FILES ${PROJECT_BINARY_DIR}/paket/man/de/${_seite}.1.gz DESTINATION usr/share/man/de/man1
          COMPONENT ${_komponente})
endforeach()
configure_file(${OSTRA_PAKETTEIL}/README.Debian ${PROJECT_BINARY_DIR}/paket/README.Debian COPYONLY)
list(APPEND _ostra_gepackt README.Debian)
set(_ostra_gz)
foreach(_datei ${_ostra_gepackt})
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/paket/${_datei}.gz
                     COMMAND sh -c "gzip -9nc \"$1\" > \"$1.gz\"" sh ${_datei}
                     WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/paket
                     DEPENDS ${PROJECT_BINARY_DIR}/paket/${_datei}
                     VERBATIM)
  list(APPEND _ostra_gz ${PROJECT_BINARY_DIR}/paket/${_datei}.gz)
endforeach()
add_custom_target(ostra_paket_doku ALL DEPENDS ${_ostra_gz})
install(FILES ${PROJECT_BINARY_DIR}/paket/README.Debian.gz DESTINATION usr/share/doc/ostra-empfang)
# The form of the rule ostra-com writes for ModemManager, for an administrator who writes one by hand.
install(FILES ${OSTRA_PAKETTEIL}/70-ostra-empfang-comN.rules DESTINATION usr/share/doc/ostra-empfang/examples)

# AppStream: the software centre's entry and the menu entry are one application.
configure_file(${OSTRA_PAKETTEIL}/ostra-empfang.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/paket/example.kolmar.ostra_empfang.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/paket/example.kolmar.ostra_empfang.metainfo.xml DESTINATION usr/share/metainfo)

# --- the user service --------------------------------------------------------------------
# Enabled for every user by the package itself: the link in graphical-session.target.wants
# starts it with each graphical session; "systemctl --user mask" turns it off for one user.
install(FILES ${OSTRA_PAKETTEIL}/ostra-empfang.service DESTINATION usr/lib/systemd/user)
install(DIRECTORY DESTINATION usr/lib/systemd/user/graphical-session.target.wants)
install(CODE "
  set(_wants \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/lib/systemd/user/graphical-session.target.wants\")
  file(CREATE_LINK ../ostra-empfang.service \"\${_wants}/ostra-empfang.service\" SYMBOLIC)
")

install(FILES ${OSTRA_PAKETTEIL}/lintian-overrides
        DESTINATION usr/share/lintian/overrides RENAME ostra-empfang)
install(FILES ${OSTRA_PAKETTEIL}/lintian-overrides-werkzeuge
        DESTINATION usr/share/lintian/overrides RENAME ostra-empfang-werkzeuge COMPONENT werkzeuge)

# --- straight onto this machine ------------------------------------------------------------
# An install into / without staging does what the package's postinst does, so that a
# machine set up with `cmake --install` has the same groups, modes and settings files.
install(CODE "
  # The install script drops the prefix's closing slash: the root arrives as an empty prefix.
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND \"\${CMAKE_INSTALL_PREFIX}\" MATCHES \"^/?\$\")
    message(STATUS \"Setting up /${OSTRA_DATEN} for the ostra group\")
    execute_process(COMMAND sh ${OSTRA_PAKETTEIL}/postinst configure RESULT_VARIABLE _ergebnis)
    if(NOT _ergebnis EQUAL 0)
      message(FATAL_ERROR \"The set-up of /${OSTRA_DATEN} failed (\${_ergebnis})\")
    endif()
  endif()
")

# --- the Debian packages -------------------------------------------------------------------
# Two packages from the two components: the customer's, and the tools for dealers and tests.
# The summary of each is the first line of its description.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL modul werkzeuge)
set(CPACK_PACKAGE_NAME ostra-empfang)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kolmar)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME ostra-empfang)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTRA_PAKET_BETREUER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_MODUL_PACKAGE_NAME ostra-empfang)
set(CPACK_DEBIAN_MODUL_DESCRIPTION
    "reception module of the Kolmar call-charge system
Ostra Empfangsmodul holds the serial link to the office telephone system
for the Kolmar call-charge system: it opens and configures the port, keeps
the handshake the telephone system expects, resets the link on request and
every night, sends command lines and asks before anything ends it.
.
The package installs the module into /opt/ostra-empfang with a menu entry,
a systemd user service that starts it with every graphical session and
brings it back after a crash, and the command ostra-com, which lists the
serial devices and maps the module's COM ports to them. Settings and the
debug log live in /var/opt/ostra-empfang, writable for the module's group
ostra; the serial devices are opened through the dialout group.")
# xdg-open hands help and log to the desktop's programs; addgroup makes the group ostra;
# qt6-translations-l10n holds Qt's own texts in German (the standard buttons, context menus),
# which the module loads at its start. The libraries come from shlibdeps.
set(CPACK_DEBIAN_MODUL_PACKAGE_DEPENDS "xdg-utils, adduser, qt6-translations-l10n")
set(CPACK_DEBIAN_MODUL_PACKAGE_SUGGESTS "ostra-empfang-werkzeuge")
set(CPACK_DEBIAN_MODUL_PACKAGE_CONTROL_EXTRA
    ${OSTRA_PAKETTEIL}/postinst ${OSTRA_PAKETTEIL}/postrm ${OSTRA_PAKETTEIL}/conffiles)

set(CPACK_DEBIAN_WERKZEUGE_PACKAGE_NAME ostra-empfang-werkzeuge)
set(CPACK_DEBIAN_WERKZEUGE_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_WERKZEUGE_DESCRIPTION
    "tools for dealers and tests of the Ostra Empfangsmodul
The companion program ostra-tk-anlage plays the office telephone system on a
pseudo-terminal, for trying the Kolmar reception module without hardware and
for its tests: it links the pseudo-terminal as a COM port of a program
directory and shows every byte the module sends.
.
While it runs it stands in for that port's mapping; when it ends it puts
back the mapping it found. It is not needed on a customer's machine.")
set(CPACK_DEBIAN_WERKZEUGE_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_WERKZEUGE_PACKAGE_ENHANCES "ostra-empfang")
include(CPack)
