# vorlix_rooms(<layer> ROOMS <lowest> ... ALLOWED <layer> ...): the build
# fails when a file of the layer's folder includes a room above its own, or
# a layer outside ALLOWED; checked again whenever one of its files changes.
function(vorlix_rooms layer)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "ROOMS;ALLOWED")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${layer}-rooms.checked)
  # Parted by commas: a list's semicolons do not survive a command line.
  string(REPLACE ";" "," rooms "${ARG_ROOMS}")
  string(REPLACE ";" "," allowed "${ARG_ALLOWED}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} -DDIR=${CMAKE_CURRENT_SOURCE_DIR} "-DROOMS=${rooms}"
            "-DALLOWED=${allowed}" -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckRooms.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckRooms.cmake
    COMMENT "Checking that the rooms of ${layer} include only downward"
    VERBATIM)
  add_custom_target(${layer}_rooms ALL DEPENDS ${stamp})
endfunction()
