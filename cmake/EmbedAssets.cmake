# qel_embed_assets(target rel_path...): an object library holding the embedded
# text table of those assets (in that order), the UI font and the window icon.
set(QEL_UI_FONT "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf")
set(QEL_WINDOW_ICON "${CMAKE_SOURCE_DIR}/assets/icon/qel_icon.png")

function(qel_embed_assets target)
  set(out "${CMAKE_BINARY_DIR}/generated/${target}.cpp")
  set(deps)
  foreach(rel IN LISTS ARGN)
    list(APPEND deps "${CMAKE_SOURCE_DIR}/assets/${rel}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/scripts/embed_assets.py" "${out}"
            "${CMAKE_SOURCE_DIR}/assets" "${QEL_UI_FONT}" "${QEL_WINDOW_ICON}" ${ARGN}
    DEPENDS ${deps} "${QEL_UI_FONT}" "${QEL_WINDOW_ICON}" "${CMAKE_SOURCE_DIR}/scripts/embed_assets.py"
    COMMENT "Embedding assets for ${target}"
    VERBATIM)
  # Objects, not an archive: the engine library refers to the table, so it
  # must be linked in whole, whatever the link order.
  add_library(${target} OBJECT "${out}")
  target_link_libraries(${target} PUBLIC qel_engine)
endfunction()
