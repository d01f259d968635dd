# qel_embed_assets: an object library holding a program's embedded text table
# (the listed assets in that order), where it looks for its assets folder,
# the UI font and the window icon.
set(QEL_UI_FONT "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf")
set(QEL_WINDOW_ICON "${CMAKE_SOURCE_DIR}/assets/icon/qel_icon.png")

# qel_embed_assets(target ASSETS_DIR dir FOLDER_NAME name BUILD_FOLDER path
#                  [DEPENDS file...] FILES rel_path...)
# BUILD_FOLDER may be empty (no build-time folder).
function(qel_embed_assets target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ASSETS_DIR;FOLDER_NAME;BUILD_FOLDER" "DEPENDS;FILES")
  set(out "${CMAKE_BINARY_DIR}/generated/${target}.cpp")
  set(deps ${arg_DEPENDS})
  foreach(rel IN LISTS arg_FILES)
    list(APPEND deps "${arg_ASSETS_DIR}/${rel}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/scripts/embed_assets.py" "${out}"
            "${arg_ASSETS_DIR}" "${arg_FOLDER_NAME}" "${arg_BUILD_FOLDER}" "${QEL_UI_FONT}" "${QEL_WINDOW_ICON}"
            ${arg_FILES}
    DEPENDS ${deps} "${QEL_UI_FONT}" "${QEL_WINDOW_ICON}" "${CMAKE_SOURCE_DIR}/scripts/embed_assets.py"
    COMMENT "Embedding assets for ${target}"
    VERBATIM)
  # Objects, not an archive: the engine core refers to the table, so it
  # must be linked in whole, whatever the link order.
  add_library(${target} OBJECT "${out}")
  target_link_libraries(${target} PUBLIC qel_core)
endfunction()
