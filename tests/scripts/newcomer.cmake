# A newcomer's first steps on a fresh copy of the tree: ./run.sh without a display and with
# no sound device, and `cmake --install` after it (tests/scripts/newcomer.sh). It builds
# the show and the tools once more in its copy, with 4 jobs.
if(TARGET kdx_intro AND TARGET kdx_capture AND NOT KDX_PLATFORM STREQUAL "win32" AND NOT KDX_SANITIZE)
  add_test(NAME newcomer_path COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/newcomer.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(newcomer_path PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800 PROCESSORS 4 LABELS newcomer
                       ENVIRONMENT KDX_JOBS=4)
endif()
