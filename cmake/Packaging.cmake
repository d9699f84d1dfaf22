# The Debian package and the files only an installed program needs: the man page, the
# AppStream metainfo and the bash completion. (The help book, icons, desktop entry and MIME
# types are in resources/desktop.cmake; the program, plug-ins, SDK header, demo and artwork are
# installed where they are built.)
#
#   cmake --build --preset release --target package
#
# makes build/release/sorvel_<version>_amd64.deb with CPack's DEB generator. Its dependencies
# are computed from the binaries by dpkg-shlibdeps. The package installs under the prefix the
# program was built for (CMAKE_INSTALL_PREFIX, /usr unless chosen), since the program finds its
# plug-ins, artwork and help there.
include(GNUInstallDirs)

set(SORVEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SORVEL_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# Paths the man page names, as installed.
set(SORVEL_PLUGIN_DIR ${CMAKE_INSTALL_PREFIX}/${SORVEL_INSTALL_PLUGIN_SUBDIR})
set(SORVEL_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/sorvel)
set(SORVEL_INCLUDE_DIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
set(SORVEL_VERSION ${PROJECT_VERSION})

# The man page, compressed as Debian keeps them (gzip -n: the same bytes on every build).
configure_file(${SORVEL_PACKAGING_DIR}/sorvel.1 ${SORVEL_PACKAGING_OUT}/sorvel.1 @ONLY)
add_custom_command(OUTPUT ${SORVEL_PACKAGING_OUT}/sorvel.1.gz
                   COMMAND gzip -9 -n -f -k ${SORVEL_PACKAGING_OUT}/sorvel.1
                   DEPENDS ${SORVEL_PACKAGING_OUT}/sorvel.1 VERBATIM)
add_custom_target(sorvel_man_page ALL DEPENDS ${SORVEL_PACKAGING_OUT}/sorvel.1.gz)
install(FILES ${SORVEL_PACKAGING_OUT}/sorvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(SORVEL_METAINFO io.github.sorvel.Sorvel.metainfo.xml)
configure_file(${SORVEL_PACKAGING_DIR}/${SORVEL_METAINFO} ${SORVEL_PACKAGING_OUT}/${SORVEL_METAINFO} @ONLY)
install(FILES ${SORVEL_PACKAGING_OUT}/${SORVEL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# bash-completion loads completions on demand from this folder, by the command's name.
install(FILES ${SORVEL_PACKAGING_DIR}/sorvel.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sorvel)

# The maintainer scripts rebuild the desktop's caches after install and removal.
configure_file(${SORVEL_PACKAGING_DIR}/update-caches.sh.in ${SORVEL_PACKAGING_OUT}/update-caches.sh @ONLY)
file(READ ${SORVEL_PACKAGING_OUT}/update-caches.sh SORVEL_CACHE_COMMANDS)
string(STRIP "${SORVEL_CACHE_COMMANDS}" SORVEL_CACHE_COMMANDS)
foreach(script postinst postrm)
  configure_file(${SORVEL_PACKAGING_DIR}/${script}.in ${SORVEL_PACKAGING_OUT}/deb/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvel)
set(CPACK_PACKAGE_VENDOR "Sorvel developers")
set(CPACK_PACKAGE_CONTACT "Sorvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for SNES sound dumps (SPC files, ZSNES states, RSN sets)")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvel plays the music of Super Nintendo games by emulating the console's sound unit.\n"
    "It opens SPC files, ZSNES save states and movies, and RSN/RAR song sets, in a small\n"
    "skinned window with a playlist and a tag editor, or from the command line, and renders\n"
    "songs and sets to WAV, FLAC, Ogg Vorbis, Opus or MP3 with their tags.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plug-in modules are loaded by the program, not linked: their libraries (libgme for the
# accurate core) are dependencies all the same, which dpkg-shlibdeps finds in them too.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${SORVEL_PACKAGING_OUT}/deb/postinst ${SORVEL_PACKAGING_OUT}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only the player's own files: nothing the tests or benchmarks might install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
