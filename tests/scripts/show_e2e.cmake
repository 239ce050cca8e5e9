# The show end to end under a private Xvfb: picture, keys, exit codes and the sound it
# played (compared with modrender's rendering of the built-in song). Skips (77) when
# Xvfb or the X tools are missing.
if(TARGET kdx_intro AND TARGET kdx_capture AND TARGET modrender AND NOT KDX_PLATFORM STREQUAL "win32")
  foreach(case escape no_audio close_request alt_f4 right_button toggle)
    add_test(NAME show_e2e_${case}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/show_e2e.sh ${case}
              $<TARGET_FILE:kdx_intro> $<TARGET_FILE:kdx_capture> $<TARGET_FILE:modrender>)
    set_tests_properties(show_e2e_${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS e2e)
  endforeach()
endif()
