# The layers of ARCHITECTURE.md's table, held by the build.
#
# Every source names a header of another layer as "layer/Name.h". Instead of
# one include folder for the whole of src/, each layer gets a folder of its own
# in the build tree that holds only a link to its sources, and a target sees it
# only by linking that layer's library (PUBLIC below): so a header of a layer
# that a target may not use is not found, and the build stops there. Qt's
# headers come the same way, only with a Qt target, which wire and server never
# link.

# mrv_layer_headers(target layer): `target` publishes the headers of `layer`.
function(mrv_layer_headers target layer)
  set(dir ${CMAKE_BINARY_DIR}/layers/${layer})
  if(NOT EXISTS ${dir}/${layer})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${dir}/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
