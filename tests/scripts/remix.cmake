# kdx_remix end to end (tests/scripts/remix.sh): the release of scripts/build_compo.sh and
# the site of scripts/build_web.sh remixed with a shared test module, a 136-pixel logo and
# changed texts equal a build of the same content: the same content block, the same frames,
# the same sound under Xvfb, Wine and Chromium. One extra build of kdx_capture and modrender.
# Skips (77) without the release, the site or the test modules, unless CI is set.
if(TARGET kdx_remix AND TARGET kdx_capture AND NOT KDX_PLATFORM STREQUAL "win32" AND NOT CMAKE_CROSSCOMPILING
   AND NOT KDX_SANITIZE)
  add_test(NAME remix_equals_rebuild
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/remix.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${KDX_TESTMODS})
  set_tests_properties(remix_equals_rebuild PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1500 LABELS content
                       COST 300)  # the longest: started first, so that the others fill in beside it
endif()
