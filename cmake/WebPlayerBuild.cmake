# The web player page "qel_webplayer.html": a separate emscripten
# configuration of this same source tree (web/WebPlayer.cmake), built as a
# step of this build when emscripten and the Lua and Dear ImGui source
# packages (scripts/setup.sh) are there. Not in sanitizer builds: the page is
# the same whatever the desktop build's flags.
option(QEL_BUILD_WEB "Build the web player page when emscripten is installed" ON)
set(QEL_WEB_SOURCES_DIR "${CMAKE_SOURCE_DIR}/build/web-sources" CACHE PATH
    "Lua and Dear ImGui source packages for the web player (scripts/setup.sh)")
set(QEL_EMSCRIPTEN_TOOLCHAIN "/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake")

# The built page, beside QelEngine ("WebPlayer/"), where the export looks first.
set(QEL_WEB_PLAYER_PAGE "${CMAKE_BINARY_DIR}/WebPlayer/qel_webplayer.html")
set(QEL_HAVE_WEB_PLAYER OFF)

if(QEL_BUILD_WEB AND NOT QEL_SANITIZE AND EXISTS "${QEL_EMSCRIPTEN_TOOLCHAIN}"
   AND EXISTS "${QEL_WEB_SOURCES_DIR}/lua/src/lua.h" AND EXISTS "${QEL_WEB_SOURCES_DIR}/imgui/imgui.h")
  include(ExternalProject)
  # emcc's own settings: Debian's python (with the modules emcc needs) and
  # Debian's node modules for optimised links.
  set(em_env ${CMAKE_COMMAND} -E env EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs
             CMAKE_CXX_COMPILER_LAUNCHER= CMAKE_C_COMPILER_LAUNCHER=)
  set(page_copies COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/qel_webplayer.html "${QEL_WEB_PLAYER_PAGE}")
  # A development build also leaves it where the export's last lookup finds it.
  if(QEL_BUILD_ASSETS_DIR)
    get_filename_component(dev_root "${QEL_BUILD_ASSETS_DIR}" DIRECTORY)
    list(APPEND page_copies
      COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/qel_webplayer.html "${dev_root}/web/dist/qel_webplayer.html")
  endif()
  ExternalProject_Add(qel_web_player
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/web-player"
    CONFIGURE_COMMAND ${em_env} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
      -DCMAKE_TOOLCHAIN_FILE=${QEL_EMSCRIPTEN_TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
      -DQEL_WEB_SOURCES_DIR=${QEL_WEB_SOURCES_DIR} -DQEL_BUILD_TESTS=OFF -DQEL_WERROR=${QEL_WERROR}
    BUILD_COMMAND ${em_env} $(MAKE) -C <BINARY_DIR>
    INSTALL_COMMAND ${page_copies}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${QEL_WEB_PLAYER_PAGE}")
  add_dependencies(QelEngine qel_web_player)
  set(QEL_HAVE_WEB_PLAYER ON)
  install(FILES "${QEL_WEB_PLAYER_PAGE}" DESTINATION bin/WebPlayer)
else()
  message(STATUS "Web player page not built (needs emscripten and scripts/setup.sh's source packages)")
endif()
install(TARGETS QelEngine RUNTIME DESTINATION bin)
