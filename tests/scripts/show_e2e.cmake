# The show end to end under a private Xvfb: picture, keys, exit codes and the sound it
# played (compared with modrender's rendering of the built-in song). Skips (77) when
# Xvfb or the X tools are missing, unless CI is set.
# The same cases run on the release of scripts/build_compo.sh, packed (show_e2e_packed_*)
# and unpacked (show_e2e_plain_*), and skip when it is not built.
set(KDX_COMPO_DIR ${PROJECT_SOURCE_DIR}/build-compo CACHE PATH "output folder of scripts/build_compo.sh")
if(TARGET kdx_intro AND TARGET kdx_capture AND TARGET modrender AND NOT KDX_PLATFORM STREQUAL "win32")
  foreach(case escape no_audio close_request alt_f4 right_button toggle huge_window no_display server_dies)
    foreach(variant "" plain_ packed_)
      if(variant STREQUAL "")
        set(intro $<TARGET_FILE:kdx_intro>)
      elseif(variant STREQUAL "plain_")
        set(intro ${KDX_COMPO_DIR}/plain/kdx_intro)
      else()
        set(intro ${KDX_COMPO_DIR}/kdx_intro)
      endif()
      add_test(NAME show_e2e_${variant}${case}
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/show_e2e.sh ${case}
                ${intro} $<TARGET_FILE:kdx_capture> $<TARGET_FILE:modrender>)
      set_tests_properties(show_e2e_${variant}${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS e2e)
    endforeach()
  endforeach()
endif()

# With CI set, a missing helper fails the end-to-end and Wine scripts instead of skipping
# them: both run here with nothing on PATH.
add_test(NAME e2e_ci_never_skips
  COMMAND bash -c "for s in show_e2e.sh win32_show.sh; do \
CI=1 PATH=/nonexistent /bin/bash ${CMAKE_CURRENT_LIST_DIR}/$s escape /bin/true x y >/dev/null; rc=$?; \
[ $rc -eq 1 ] || { echo \"$s: exit code $rc with CI set and no helpers, expected 1\"; exit 1; }; done")
set_tests_properties(e2e_ci_never_skips PROPERTIES LABELS e2e)
