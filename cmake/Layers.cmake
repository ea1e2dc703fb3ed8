# The layers and the framework's rooms of docs/architecture.md, held by the build.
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

# The framework is one shared library built from rooms, each an object library
# with a header folder of its own ("framework/<room>/Name.h"), seen only by the
# targets that link the room's headers: a room links the rooms below it, so an
# include that climbs is not found and the build stops there, as between layers.
#
# mrv_framework_room(room [OWN_LIBRARY] SOURCES ... [ROOMS lower...] [LIBS ...] [PRIVATE_LIBS ...])
# makes mrv_fw_<room> (the objects) and mrv_fw_<room>_headers (what a user of
# the room sees: its headers, those of the rooms it names, and their libraries).
# An OWN_LIBRARY room's objects stay out of the framework library: the room
# builds a library of its own, which the framework loads on first use.
function(mrv_framework_room room)
  cmake_parse_arguments(R "OWN_LIBRARY" "" "SOURCES;ROOMS;LIBS;PRIVATE_LIBS" ${ARGN})
  set(headers mrv_fw_${room}_headers)
  add_library(${headers} INTERFACE)
  set(dir ${CMAKE_BINARY_DIR}/layers/framework-${room})
  if(NOT EXISTS ${dir}/framework/${room})
    file(MAKE_DIRECTORY ${dir}/framework)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${dir}/framework/${room} SYMBOLIC)
  endif()
  target_include_directories(${headers} INTERFACE ${dir})
  set(lower)
  foreach(r ${R_ROOMS})
    list(APPEND lower mrv_fw_${r}_headers)
  endforeach()
  target_link_libraries(${headers} INTERFACE ${lower} ${R_LIBS})

  add_library(mrv_fw_${room} OBJECT ${R_SOURCES})
  # The framework library exports every symbol: the host and its modules link it.
  set_target_properties(mrv_fw_${room} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  target_link_libraries(mrv_fw_${room} PUBLIC ${headers} PRIVATE ${R_PRIVATE_LIBS})
  if(R_OWN_LIBRARY)
    set_target_properties(mrv_fw_${room} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    set_property(GLOBAL APPEND PROPERTY MRV_FRAMEWORK_ROOMS ${room})
  endif()
endfunction()
