# scripts/release.sh on a full disk (tests/scripts/release_full_disk.sh). It runs the
# release's own builds, which rewrite build-compo/ and build-web/site/ that other tests
# run from: it runs alone.
if(TARGET kdx_capture AND TARGET modrender AND NOT KDX_PLATFORM STREQUAL "win32" AND NOT KDX_SANITIZE)
  add_test(NAME release_full_disk COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/release_full_disk.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(release_full_disk PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE LABELS release)
endif()
