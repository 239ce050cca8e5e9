# kdx_intro.exe under Wine on a private Xvfb (tests/scripts/win32_show.sh). The exe is
# the cross build of scripts/build_win32.sh in <repo>/build-win32; every test skips
# (exit code 77) when the exe, wine, Xvfb or a helper program is missing.
set(KDX_WIN32_DIR ${PROJECT_SOURCE_DIR}/build-win32 CACHE PATH "the cross build of scripts/build_win32.sh")
set(win32_exe ${KDX_WIN32_DIR}/shell/kdx_intro.exe)
set(win32_script ${CMAKE_CURRENT_LIST_DIR}/win32_show.sh)

# The song inside the exe is the module its own content pipeline built: the same path
# under build-win32 as this build's module under its binary directory.
# (The exe synthesises the built-in song's samples at start-up: its sound against
# modrender's rendering of songc's module shows that it made the same bytes.)
set(win32_module "")
if(KDX_SONG_MODULE)
  file(RELATIVE_PATH module_rel ${PROJECT_BINARY_DIR} ${KDX_SONG_MODULE})
  if(module_rel MATCHES "^\\.\\.")
    set(win32_module ${KDX_SONG_MODULE})
  else()
    set(win32_module ${KDX_WIN32_DIR}/${module_rel})
  endif()
endif()
if(TARGET modrender)
  set(win32_modrender $<TARGET_FILE:modrender>)
else()
  set(win32_modrender "")
endif()

# the exe of the cross build, then the packed release of scripts/build_compo.sh
set(KDX_COMPO_DIR ${PROJECT_SOURCE_DIR}/build-compo CACHE PATH "output folder of scripts/build_compo.sh")
foreach(variant "" packed_)
  set(exe ${win32_exe})
  if(variant STREQUAL "packed_")
    set(exe ${KDX_COMPO_DIR}/kdx_intro.exe)
  endif()
  add_test(NAME win32_${variant}draw_and_escape COMMAND ${win32_script} draw ${exe})
  add_test(NAME win32_${variant}no_sound_device COMMAND ${win32_script} nosound ${exe})
  add_test(NAME win32_${variant}sound_equals_modrender
    COMMAND ${win32_script} sound ${exe} "${win32_modrender}" "${win32_module}")
  set_tests_properties(win32_${variant}draw_and_escape win32_${variant}no_sound_device
    win32_${variant}sound_equals_modrender PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS win32)
endforeach()

# the packed exe damaged: its stub ends with exit code 1 before anything runs
add_test(NAME win32_packed_damaged COMMAND ${win32_script} damaged ${KDX_COMPO_DIR}/kdx_intro.exe)
set_tests_properties(win32_packed_damaged PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS win32)

# the start-up's synthesis of the built-in song, cross-built, against songc's module
add_test(NAME win32_song_synthesis
  COMMAND ${win32_script} song ${KDX_WIN32_DIR}/bin/win32_song_probe.exe "${win32_module}")
set_tests_properties(win32_song_synthesis PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS win32)

add_test(NAME win32_audio_fill_order
  COMMAND ${win32_script} audio ${KDX_WIN32_DIR}/platform/win32_audio_probe.exe)
set_tests_properties(win32_audio_fill_order PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS win32)
