# What `cmake --install` puts where: the game binary out of PATH, its data beside it, and a launcher, menu entry and icon for the desktop.
include(GNUInstallDirs)

set(CRAWLWAY_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/crawlway)
set(CRAWLWAY_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/crawlway)

install(TARGETS crawlway RUNTIME DESTINATION ${CRAWLWAY_PRIVATE_DIR})

# Named one by one so that a missing file fails the install instead of
# leaving a game that cannot start.
install(FILES
  data/Beetle.bmp data/Border1.bmp data/Border2.bmp data/Cursor.bmp
  data/Gauge.bmp data/Pause.bmp data/Tiles.bmp
  data/Gameover.wav data/NewLevel.wav data/Points.wav data/Rotate.wav data/Tunnel.wav
  data/arial.ttf data/arial.ttf.LICENSE
  DESTINATION ${CRAWLWAY_SHARE_DIR})

install(FILES packaging/crawlway.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/crawlway.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/crawlway-48.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME crawlway.png)

# The launcher is written at install time, not configure time, because
# `cmake --install --prefix` may choose another prefix than the one configured.
# Paths go into the script single-quoted, so spaces and other shell
# characters survive; a quote inside a path is closed, escaped and reopened.
install(CODE "
  set(crawlway_template [[${PROJECT_SOURCE_DIR}/packaging/crawlway.in]])
  set(crawlway_private_dir [[${CRAWLWAY_PRIVATE_DIR}]])
  set(crawlway_share_dir [[${CRAWLWAY_SHARE_DIR}]])
  set(crawlway_bin_dir [[${CMAKE_INSTALL_BINDIR}]])
")
install(CODE [[
  foreach(dir crawlway_private_dir crawlway_share_dir crawlway_bin_dir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  string(REPLACE "'" "'\\''" CRAWLWAY_DATA_DIR "${crawlway_share_dir}")
  string(REPLACE "'" "'\\''" CRAWLWAY_BINARY "${crawlway_private_dir}/crawlway")
  set(CRAWLWAY_DATA_DIR "'${CRAWLWAY_DATA_DIR}'")
  set(CRAWLWAY_BINARY "'${CRAWLWAY_BINARY}'")
  set(crawlway_launcher "$ENV{DESTDIR}${crawlway_bin_dir}/crawlway")
  message(STATUS "Installing: ${crawlway_launcher}")
  configure_file("${crawlway_template}" "${crawlway_launcher}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${crawlway_bin_dir}/crawlway")
]])

if(CRAWLWAY_TESTS AND NOT CRAWLWAY_HANDHELD)
  add_test(NAME install_and_launch
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-install.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
endif()
