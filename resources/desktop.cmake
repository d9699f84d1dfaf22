# The files a desktop needs besides the program: the help book, the desktop entry
# and the program icon. In the build tree they sit beside the binary (help/,
# icons/, sorvel.desktop with absolute paths, for trying the build from a menu);
# install puts them in their usual places.
include(GNUInstallDirs)

# The help book, copied beside the binary where the player looks for it.
file(GLOB sorvel_help_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/help/*)
set(sorvel_help_outputs)
foreach(source ${sorvel_help_sources})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/help/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${CMAKE_BINARY_DIR}/help/${name}
                     DEPENDS ${source} VERBATIM)
  list(APPEND sorvel_help_outputs ${CMAKE_BINARY_DIR}/help/${name})
endforeach()
add_custom_target(sorvel_help ALL DEPENDS ${sorvel_help_outputs})
install(FILES ${sorvel_help_sources} DESTINATION ${CMAKE_INSTALL_DATADIR}/sorvel/help)

# The icon, drawn by a small program at each size of the hicolor theme.
set(SORVEL_ICON_SIZES 16 24 32 48 64 128)
add_executable(sorvel_icon_gen ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/sorvel_icon_gen.cpp)
set(sorvel_icon_outputs)
foreach(size ${SORVEL_ICON_SIZES})
  list(APPEND sorvel_icon_outputs ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/sorvel.png)
  install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/sorvel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${sorvel_icon_outputs}
                   COMMAND sorvel_icon_gen ${CMAKE_BINARY_DIR}/icons
                   DEPENDS sorvel_icon_gen
                   COMMENT "Drawing the program icon" VERBATIM)
add_custom_target(sorvel_icons ALL DEPENDS ${sorvel_icon_outputs})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/sorvel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop entry and the shared-mime-info package of our file types, written by a small
# program from the code that registers the same types for one user (Options, "Register File
# Types"), so the two never differ: the installed pair names the program as "sorvel" and the
# theme icon; a build-tree entry starts this build's binary with its icon.
add_executable(sorvel_desktop_files_gen ${CMAKE_CURRENT_SOURCE_DIR}/packaging/desktop_files_gen.cpp)
target_link_libraries(sorvel_desktop_files_gen PRIVATE sorvel_extras sorvel_files sorvel_warnings)
set(SORVEL_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/packaging/sorvel.desktop)
set(SORVEL_MIME_PACKAGE ${CMAKE_BINARY_DIR}/packaging/sorvel.xml)
add_custom_command(OUTPUT ${SORVEL_DESKTOP_ENTRY} ${SORVEL_MIME_PACKAGE} ${CMAKE_BINARY_DIR}/sorvel.desktop
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND sorvel_desktop_files_gen ${SORVEL_MIME_PACKAGE} ${SORVEL_DESKTOP_ENTRY}
                   COMMAND sorvel_desktop_files_gen ${CMAKE_BINARY_DIR}/packaging/build-tree.xml
                           ${CMAKE_BINARY_DIR}/sorvel.desktop ${CMAKE_BINARY_DIR}/sorvel
                           ${CMAKE_BINARY_DIR}/icons/hicolor/128x128/apps/sorvel.png
                   DEPENDS sorvel_desktop_files_gen
                   COMMENT "Writing the desktop entry and the MIME types" VERBATIM)
add_custom_target(sorvel_desktop_files ALL DEPENDS ${SORVEL_DESKTOP_ENTRY} ${SORVEL_MIME_PACKAGE})
install(FILES ${SORVEL_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SORVEL_MIME_PACKAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
