# What `cmake --install` puts where: the game binary out of PATH, its data beside it, and a launcher, menu entry, icons, manual page and AppStream metadata for the desktop.
include(GNUInstallDirs)

# The defaults suit `make install PREFIX=...`; a distribution chooses its own
# (Debian's games layout is set in debian/rules).
set(CRAWLWAY_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING
  "Where the crawlway command goes, relative to the prefix")
set(CRAWLWAY_INSTALL_LIBEXECDIR "${CMAKE_INSTALL_LIBEXECDIR}/crawlway" CACHE STRING
  "Where the game binary goes, relative to the prefix")
set(CRAWLWAY_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/crawlway" CACHE STRING
  "Where the pictures, sounds and font go, relative to the prefix")
set(CRAWLWAY_SYSTEM_FONT "" CACHE FILEPATH
  "A Liberation Sans file of the system to link to as arial.ttf instead of installing data/'s copy")

set(CRAWLWAY_PRIVATE_DIR ${CRAWLWAY_INSTALL_LIBEXECDIR})
set(CRAWLWAY_SHARE_DIR ${CRAWLWAY_INSTALL_DATADIR})

install(TARGETS crawlway RUNTIME DESTINATION ${CRAWLWAY_PRIVATE_DIR})

# Named one by one so that a missing file fails the install instead of
# leaving a game that cannot start.
install(FILES
  data/Beetle.bmp data/Border1.bmp data/Border2.bmp data/Cursor.bmp
  data/Gauge.bmp data/Pause.bmp data/Tiles.bmp
  data/Gameover.wav data/NewLevel.wav data/Points.wav data/Rotate.wav data/Tunnel.wav
  DESTINATION ${CRAWLWAY_SHARE_DIR})
if(CRAWLWAY_SYSTEM_FONT)
  install(CODE "
    set(crawlway_font [[${CRAWLWAY_SYSTEM_FONT}]])
    set(crawlway_share_dir [[${CRAWLWAY_SHARE_DIR}]])
  ")
  install(CODE [[
    if(NOT IS_ABSOLUTE "${crawlway_share_dir}")
      set(crawlway_share_dir "${CMAKE_INSTALL_PREFIX}/${crawlway_share_dir}")
    endif()
    message(STATUS "Installing: $ENV{DESTDIR}${crawlway_share_dir}/arial.ttf -> ${crawlway_font}")
    file(CREATE_LINK "${crawlway_font}" "$ENV{DESTDIR}${crawlway_share_dir}/arial.ttf" SYMBOLIC)
  ]])
else()
  install(FILES data/arial.ttf data/arial.ttf.LICENSE DESTINATION ${CRAWLWAY_SHARE_DIR})
endif()

install(FILES packaging/crawlway.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/io.github.crawlway.crawlway.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/icons/crawlway.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES packaging/icons/crawlway-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME crawlway.png)
endforeach()

# The manual page gets its control tables from the README at build time and
# its paths at install time, like the launcher below.
find_program(CRAWLWAY_AWK NAMES awk mawk gawk REQUIRED)
add_custom_command(OUTPUT crawlway.6.in
  COMMAND ${CRAWLWAY_AWK} -f ${PROJECT_SOURCE_DIR}/packaging/man-tables.awk
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/crawlway.6.in > crawlway.6.in
  DEPENDS README.md packaging/crawlway.6.in packaging/man-tables.awk
  VERBATIM)
add_custom_target(manpage ALL DEPENDS crawlway.6.in)

# The launcher and the manual page are written at install time, not configure
# time, because `cmake --install --prefix` may choose another prefix than the
# one configured. Paths go into the script single-quoted, so spaces and other
# shell characters survive; a quote inside a path is closed, escaped and
# reopened.
install(CODE "
  set(crawlway_template [[${PROJECT_SOURCE_DIR}/packaging/crawlway.in]])
  set(crawlway_man_template [[${CMAKE_BINARY_DIR}/crawlway.6.in]])
  set(crawlway_private_dir [[${CRAWLWAY_PRIVATE_DIR}]])
  set(crawlway_share_dir [[${CRAWLWAY_SHARE_DIR}]])
  set(crawlway_bin_dir [[${CRAWLWAY_INSTALL_BINDIR}]])
  set(crawlway_man_dir [[${CMAKE_INSTALL_MANDIR}/man6]])
")
install(CODE [[
  foreach(dir crawlway_private_dir crawlway_share_dir crawlway_bin_dir crawlway_man_dir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()

  # The page names the paths as they are, with roff's own characters escaped.
  string(REPLACE "\\" "\\e" CRAWLWAY_DATA_DIR "${crawlway_share_dir}")
  string(REPLACE "\\" "\\e" CRAWLWAY_BINARY "${crawlway_private_dir}/crawlway")
  set(crawlway_page "$ENV{DESTDIR}${crawlway_man_dir}/crawlway.6")
  message(STATUS "Installing: ${crawlway_page}")
  configure_file("${crawlway_man_template}" "${crawlway_page}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${crawlway_man_dir}/crawlway.6")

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

if(CRAWLWAY_TESTS AND NOT CRAWLWAY_HANDHELD AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install_and_launch
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-install.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND}
            ${CRAWLWAY_INSTALL_BINDIR} ${CRAWLWAY_INSTALL_DATADIR})
  # The committed icons are what the icon program makes, byte for byte.
  add_test(NAME icons_are_current
    COMMAND sh -c "rm -rf icons-now && \"$1\" icons-now && diff -r \"$2\" icons-now" sh
            $<TARGET_FILE:makeicons> ${PROJECT_SOURCE_DIR}/packaging/icons)
endif()

# The board's server goes on PATH, and finds the game's data where it is installed.
if(TARGET crawlway-board)
  install(TARGETS crawlway-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(board_data ${CRAWLWAY_SHARE_DIR})
  if(NOT IS_ABSOLUTE ${board_data})
    set(board_data ${CMAKE_INSTALL_PREFIX}/${board_data})
  endif()
  target_compile_definitions(crawlway-board PRIVATE CRAWLWAY_BOARD_DATA="${board_data}")
endif()
