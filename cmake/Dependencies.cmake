# Every third-party library comes from a Debian package (scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4-c++)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(glm REQUIRED)

# glad 2: the OpenGL 4.1 core loader, generated once at configure time from
# the Khronos XML shipped in the package (--reproducible: no network).
set(QEL_GLAD_DIR "${CMAKE_BINARY_DIR}/glad")
if(NOT EXISTS "${QEL_GLAD_DIR}/src/gl.c")
  execute_process(
    COMMAND /usr/bin/python3 -m glad --quiet --reproducible --api gl:core=4.1 --extensions= --out-path "${QEL_GLAD_DIR}" c
    RESULT_VARIABLE glad_result ERROR_QUIET OUTPUT_QUIET)
  if(NOT glad_result EQUAL 0 OR NOT EXISTS "${QEL_GLAD_DIR}/src/gl.c")
    message(FATAL_ERROR "glad could not generate the OpenGL loader (is python3-glad installed?)")
  endif()
endif()
add_library(qel_glad STATIC "${QEL_GLAD_DIR}/src/gl.c")
target_compile_options(qel_glad PRIVATE -Wno-error)
target_include_directories(qel_glad SYSTEM PUBLIC "${QEL_GLAD_DIR}/include")

# Dear ImGui 1.86 with its GLFW and OpenGL 3 backends, from libimgui-dev.
add_library(qel_imgui INTERFACE)
target_include_directories(qel_imgui SYSTEM INTERFACE /usr/include/imgui /usr/include/imgui/backends)
target_link_libraries(qel_imgui INTERFACE imgui stb PkgConfig::GLFW ${CMAKE_DL_LIBS})

# What the engine core needs; both programs link it.
add_library(qel_core_deps INTERFACE)
target_include_directories(qel_core_deps SYSTEM INTERFACE /usr/include/stb)
target_compile_definitions(qel_core_deps INTERFACE GLFW_INCLUDE_NONE)
target_link_libraries(qel_core_deps INTERFACE
  qel_glad qel_imgui PkgConfig::GLFW X11::X11 OpenGL::GL glm::glm stb Threads::Threads)
