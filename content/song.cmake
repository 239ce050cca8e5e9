# The show's song: songc compiles content/song/kdx_intro.song (samples synthesised
# from their recipes) into a module at build time; the packer picks it up through
# KDX_SONG_MOD. Included by content/CMakeLists.txt in its own scope.
set(song_source ${CMAKE_CURRENT_LIST_DIR}/song/kdx_intro.song)
set(KDX_SONG_MOD ${CMAKE_BINARY_DIR}/content/song.mod)
if(KDX_HOST_TOOLS_DIR)
  set(songc_cmd ${KDX_HOST_TOOLS_DIR}/songc)
  set(songc_dep ${KDX_HOST_TOOLS_DIR}/songc)
else()
  if(NOT KDX_BUILD_TOOLS AND NOT TARGET songc)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tools/songc ${PROJECT_BINARY_DIR}/tools/songc)
  endif()
  set(songc_cmd $<TARGET_FILE:songc>)
  set(songc_dep songc)
endif()
add_custom_command(OUTPUT ${KDX_SONG_MOD}
  COMMAND ${songc_cmd} ${song_source} ${KDX_SONG_MOD}
  DEPENDS ${song_source} ${songc_dep}
  COMMENT "Compiling the song" VERBATIM)
add_custom_target(kdx_song DEPENDS ${KDX_SONG_MOD})
