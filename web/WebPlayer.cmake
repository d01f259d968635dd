# The web player page (included by the top-level CMakeLists when emscripten
# configures this tree): QelEngine's player compiled to WebAssembly, with Lua
# and Dear ImGui built from the Debian source packages that scripts/setup.sh
# unpacks, linked into one self-contained HTML file around web/shell.html.
set(QEL_WEB_SOURCES_DIR "" CACHE PATH "Lua and Dear ImGui source packages (scripts/setup.sh)")
set(lua_dir "${QEL_WEB_SOURCES_DIR}/lua/src")
set(imgui_dir "${QEL_WEB_SOURCES_DIR}/imgui")
if(NOT EXISTS "${lua_dir}/lua.h" OR NOT EXISTS "${imgui_dir}/imgui.h")
  message(FATAL_ERROR "The web player needs the Lua and Dear ImGui source packages (scripts/setup.sh)")
endif()

# Lua's own C++ exceptions (as the desktop's lua5.4-c++) and the same
# floating-point rules as the desktop, so procedural content matches.
add_compile_options(-fexceptions -ffp-contract=off)
add_link_options(-fexceptions)
# WebAssembly's first feature set only: sign extension, saturating
# float-to-int and bulk memory made the virtual machine no faster.

# Header-only Debian libraries, reached through a folder of links so the
# rest of /usr/include never mixes with emscripten's own system headers.
set(web_includes "${CMAKE_BINARY_DIR}/system-headers")
file(MAKE_DIRECTORY "${web_includes}")
foreach(lib glm nlohmann stb)
  file(CREATE_LINK "/usr/include/${lib}" "${web_includes}/${lib}" SYMBOLIC)
endforeach()

# ---- Lua 5.4 as C++ ---------------------------------------------------------------
# The virtual machine and the string library are built from patched copies
# (web/patch_lua_sources.py): a step count for the script budget, and the
# native game's pack sizes and %a.
set(lua_patched_dir "${CMAKE_BINARY_DIR}/lua-patched")
set(lua_patcher "${CMAKE_SOURCE_DIR}/web/patch_lua_sources.py")
set(lua_patched "${lua_patched_dir}/lvm.c" "${lua_patched_dir}/lstrlib.c")
add_custom_command(OUTPUT ${lua_patched}
  COMMAND /usr/bin/python3 "${lua_patcher}" "${lua_dir}" "${lua_patched_dir}"
  DEPENDS "${lua_patcher}" "${lua_dir}/lvm.c" "${lua_dir}/lstrlib.c"
  VERBATIM)
file(GLOB lua_sources "${lua_dir}/*.c")
list(FILTER lua_sources EXCLUDE REGEX "/(lua|luac|lvm|lstrlib)\\.c$")
list(APPEND lua_sources ${lua_patched})
set_source_files_properties(${lua_sources} PROPERTIES LANGUAGE CXX)
add_library(qel_web_lua STATIC ${lua_sources} web/LuaHexFloat.cpp)
target_compile_definitions(qel_web_lua PUBLIC LUA_COMPAT_5_3)
target_compile_options(qel_web_lua PRIVATE -w -Wno-error)
target_include_directories(qel_web_lua PRIVATE "${CMAKE_SOURCE_DIR}/web")
# The virtual machine's string conversions and comparisons, and long strings'
# equality, read whole strings inside one instruction: they go through
# counting stand-ins (web/LuaInterpreterWork.cpp) for the script budget.
# The virtual machine dispatches with its plain switch: WebAssembly has no
# computed goto, and the label table it stands in for is one more load from
# memory before every instruction.
set_source_files_properties("${lua_patched_dir}/lvm.c" PROPERTIES COMPILE_DEFINITIONS
  "luaO_str2num=QelCountedStr2Num;strcoll=QelCountedStrcoll;LUA_USE_JUMPTABLE=0")
set_source_files_properties("${lua_dir}/lstring.c" PROPERTIES COMPILE_DEFINITIONS "memcmp=QelCountedMemcmp")
# Debian's build writes this header of module search paths; the page loads
# no modules from disk.
file(WRITE "${CMAKE_BINARY_DIR}/lua-debian/lua5.4-deb-multiarch.h" "#define DEB_HOST_MULTIARCH \"wasm32-emscripten\"\n")
target_include_directories(qel_web_lua SYSTEM PUBLIC "${lua_dir}" "${CMAKE_BINARY_DIR}/lua-debian")

# ---- Dear ImGui 1.86 with its GLFW and OpenGL 3 (WebGL2) backends --------------------
add_library(qel_web_imgui STATIC
  "${imgui_dir}/imgui.cpp" "${imgui_dir}/imgui_draw.cpp" "${imgui_dir}/imgui_tables.cpp"
  "${imgui_dir}/imgui_widgets.cpp" "${imgui_dir}/imgui_demo.cpp"
  "${imgui_dir}/backends/imgui_impl_glfw.cpp" "${imgui_dir}/backends/imgui_impl_opengl3.cpp")
target_compile_options(qel_web_imgui PRIVATE -w -Wno-error)
target_include_directories(qel_web_imgui SYSTEM PUBLIC "${imgui_dir}" "${imgui_dir}/backends")

# ---- The engine, the level model and the player ------------------------------------
add_library(qel_web_deps INTERFACE)
target_include_directories(qel_web_deps SYSTEM INTERFACE "${CMAKE_SOURCE_DIR}/web/include" "${web_includes}"
  "${web_includes}/stb")
target_compile_definitions(qel_web_deps INTERFACE GLFW_INCLUDE_NONE)
target_link_libraries(qel_web_deps INTERFACE qel_web_lua qel_web_imgui)

# One engine library: the desktop's library per layer folder (which its
# build checks for the same sources) does not matter to the page.
file(GLOB_RECURSE QEL_CORE_SOURCES CONFIGURE_DEPENDS engine/*.cpp)
# The desktop's libsndfile reader; the page's loader decodes sounds instead.
list(FILTER QEL_CORE_SOURCES EXCLUDE REGEX ".*/engine/services/SoundReader\\.cpp$")
add_library(qel_core STATIC ${QEL_CORE_SOURCES} web/SoundReaderWeb.cpp web/StbImplementation.c)
target_include_directories(qel_core PUBLIC engine)
target_link_libraries(qel_core PUBLIC qel_web_deps)
target_compile_options(qel_core PRIVATE -Wall -Wextra)

# The player's share of editor/src: everything but the editor itself and
# model import with its Assimp file access (Assimp has no web build).
file(GLOB_RECURSE QEL_EDITOR_SOURCES CONFIGURE_DEPENDS editor/src/*.cpp)
list(FILTER QEL_EDITOR_SOURCES EXCLUDE REGEX ".*/editor/src/(main\\.cpp|editor/.*|content/(.*Import.*|ScenePlacement\\.cpp|RegularFileIO\\.cpp))$")
add_library(qel_editor STATIC ${QEL_EDITOR_SOURCES} web/LuaInterpreterWork.cpp web/LuaStepCount.cpp
  web/LuaWarmUp.cpp)
target_include_directories(qel_editor PUBLIC editor/src)
target_link_libraries(qel_editor PUBLIC qel_core)
target_compile_options(qel_editor PRIVATE -Wall -Wextra)

# No build-time assets folder: the page has only the embedded copies.
qel_embed_assets(qel_engine_assets
  ASSETS_DIR "${CMAKE_SOURCE_DIR}/assets" FOLDER_NAME assets BUILD_FOLDER ""
  FILES ${QEL_ENGINE_ASSET_FILES})

set(CMAKE_EXECUTABLE_SUFFIX ".html")
add_executable(qel_webplayer editor/src/main.cpp)
target_include_directories(qel_webplayer PRIVATE web)
target_compile_options(qel_webplayer PRIVATE -Wall -Wextra)
target_link_libraries(qel_webplayer PRIVATE qel_editor qel_engine_assets)
set(shell "${CMAKE_SOURCE_DIR}/web/shell.html")
target_link_options(qel_webplayer PRIVATE
  -sSINGLE_FILE=1 -sMINIFY_HTML=0 --shell-file "${shell}"
  -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -lopenal
  -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sINVOKE_RUN=0 -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=[FS,callMain]")
# The page checks its engine's script against a CRC-32 written in after the link.
set(stamp "${CMAKE_SOURCE_DIR}/web/stamp_engine_crc.py")
add_custom_command(TARGET qel_webplayer POST_BUILD
  COMMAND /usr/bin/python3 "${stamp}" "$<TARGET_FILE:qel_webplayer>"
  VERBATIM)
set_target_properties(qel_webplayer PROPERTIES LINK_DEPENDS "${shell};${stamp}")
