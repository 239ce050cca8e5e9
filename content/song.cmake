# The show's song: songc compiles content/song/kdx_intro.song (samples synthesised
# from their recipes) into a module at build time; the packer picks it up through
# KDX_SONG_MOD. Included by content/CMakeLists.txt in its own scope.
set(song_source ${CMAKE_CURRENT_LIST_DIR}/song/kdx_intro.song)
set(KDX_SONG_MOD ${CMAKE_BINARY_DIR}/content/song.mod)
add_custom_command(OUTPUT ${KDX_SONG_MOD}
  COMMAND ${songc_cmd} ${song_source} ${KDX_SONG_MOD}
  DEPENDS ${song_source} ${songc_dep}
  COMMENT "Compiling the song" VERBATIM)
add_custom_target(kdx_song DEPENDS ${KDX_SONG_MOD})
