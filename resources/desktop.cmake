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

# The desktop entry: as it is for an installed program, and a build-tree copy that
# starts this build's binary with its icon.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/sorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/resources/sorvel.desktop sorvel_desktop_entry)
string(REPLACE "Exec=sorvel " "Exec=\"${CMAKE_BINARY_DIR}/sorvel\" " sorvel_desktop_entry "${sorvel_desktop_entry}")
string(REPLACE "Icon=sorvel" "Icon=${CMAKE_BINARY_DIR}/icons/hicolor/128x128/apps/sorvel.png" sorvel_desktop_entry
       "${sorvel_desktop_entry}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/sorvel.desktop CONTENT "${sorvel_desktop_entry}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/sorvel.desktop)
