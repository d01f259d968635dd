# qel_layer_includes: a layer library's include folder in the build tree,
# holding its own headers only (layer_includes/<name>/<name>/X.h); the lower
# layers' folders come with the link, so a library's include path never
# reaches a higher layer. The folders are real and only the headers are
# links: a linked folder would resolve ".." where it points, and
# "world/../editor/X.h" would climb from world's link into the source tree.

# qel_layer_includes(target folder): folder relative to the source tree.
function(qel_layer_includes target folder)
  get_filename_component(name "${folder}" NAME)
  set(include_dir "${CMAKE_BINARY_DIR}/layer_includes/${name}")
  # Made afresh at every configure, so a removed header leaves no link.
  file(REMOVE_RECURSE "${include_dir}")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/${folder}" "${folder}/*.h")
  foreach(header IN LISTS headers)
    get_filename_component(link_dir "${include_dir}/${name}/${header}" DIRECTORY)
    file(MAKE_DIRECTORY "${link_dir}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}/${header}" "${include_dir}/${name}/${header}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "${include_dir}")
endfunction()
