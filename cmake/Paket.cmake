# Installs the module as a desktop program and builds its Debian package.
#
#   /opt/ostra-empfang/               the program directory: the module, the companion
#                                     telephone system, the icon, the help files (kol_*.hlp,
#                                     put there by the administrator), the settings defaults
#   /opt/ostra-empfang/kunde      ->  /var/opt/ostra-empfang/kunde        settings, debug log
#   /opt/ostra-empfang/dosdevices ->  /var/opt/ostra-empfang/dosdevices   comN -> the device
#
# The module finds everything below the directory of its executable, so the parts that
# change live under /var/opt and are reached through the two links; /opt stays as the
# package shipped it. The package's postinst gives the /var/opt directories to the dialout
# group and fills in missing settings files; it never replaces one.
#
#   cmake --install <build>           installs onto this machine (the prefix defaults to /)
#                                     and runs the same set-up as the package
#   cmake --install <build> --prefix <dir>, or DESTDIR=<dir>
#                                     stages the tree for / below <dir>; the links and the
#                                     desktop entries name the final paths
#   cpack --config <build>/CPackConfig.cmake
#                                     the package ostra-empfang_<version>_<arch>.deb

set(OSTRA_PROGRAMM opt/ostra-empfang)

# The answer to --version takes the project's version, the one the package carries.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/startup/aufruf.cpp DIRECTORY ${PROJECT_SOURCE_DIR}/src
                            PROPERTIES COMPILE_DEFINITIONS OSTRA_VERSION="${PROJECT_VERSION}")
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
  install(TARGETS ostra-tk-anlage RUNTIME DESTINATION ${OSTRA_PROGRAMM})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/src/window/ostra.png DESTINATION ${OSTRA_PROGRAMM})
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
# The icon goes into the theme under its real size, read from the PNG header, so that the
# menu never scales an icon that claims a size it does not have.
file(READ ${PROJECT_SOURCE_DIR}/src/window/ostra.png _ostra_kopf OFFSET 16 LIMIT 4 HEX)
math(EXPR _ostra_breite "0x${_ostra_kopf}")
install(FILES ${PROJECT_SOURCE_DIR}/src/window/ostra.png
        DESTINATION usr/share/icons/hicolor/${_ostra_breite}x${_ostra_breite}/apps RENAME ostra-empfang.png)
install(FILES ${OSTRA_PAKETTEIL}/ostra-empfang.desktop DESTINATION usr/share/applications)
install(FILES ${OSTRA_PAKETTEIL}/ostra-empfang-autostart.desktop
        DESTINATION etc/xdg/autostart RENAME ostra-empfang.desktop)

# --- documentation -------------------------------------------------------------------------
string(TIMESTAMP OSTRA_PAKET_DATUM "%a, %d %b %Y %H:%M:%S +0000" UTC)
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
install(FILES ${OSTRA_PAKETTEIL}/lintian-overrides
        DESTINATION usr/share/lintian/overrides RENAME ostra-empfang)

# --- straight onto this machine ------------------------------------------------------------
# An install into / without staging does what the package's postinst does, so that a
# machine set up with `cmake --install` has the same groups, modes and settings files.
install(CODE "
  # The install script drops the prefix's closing slash: the root arrives as an empty prefix.
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND \"\${CMAKE_INSTALL_PREFIX}\" MATCHES \"^/?\$\")
    message(STATUS \"Setting up /${OSTRA_DATEN} for the dialout group\")
    execute_process(COMMAND sh ${OSTRA_PAKETTEIL}/postinst configure RESULT_VARIABLE _ergebnis)
    if(NOT _ergebnis EQUAL 0)
      message(FATAL_ERROR \"The set-up of /${OSTRA_DATEN} failed (\${_ergebnis})\")
    endif()
  endif()
")

# --- the Debian package --------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostra-empfang)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kolmar)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reception module of the Kolmar call-charge system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ostra Empfangsmodul holds the serial link to the office telephone system
for the Kolmar call-charge system: it opens and configures the port, keeps
the handshake the telephone system expects, resets the link on request and
every night, sends command lines and asks before anything ends it.
.
The package installs the module into /opt/ostra-empfang with a menu entry
and a start with every desktop session. Settings and the debug log live in
/var/opt/ostra-empfang, writable for the dialout group. The companion
program ostra-tk-anlage plays the telephone system on a pseudo-terminal,
for trying the module without hardware.")
set(CPACK_DEBIAN_PACKAGE_NAME ostra-empfang)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTRA_PAKET_BETREUER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${OSTRA_PAKETTEIL}/postinst ${OSTRA_PAKETTEIL}/postrm ${OSTRA_PAKETTEIL}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
