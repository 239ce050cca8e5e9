# "Make your own intro": a real tracker module, a PNG logo from a paint program and a
# changed texts file build into a working show (one extra build of kdx_capture only).
# Skips (77) without the shared test modules or ImageMagick, unless CI is set.
if(TARGET kdx_capture AND TARGET eimgpack AND NOT KDX_PLATFORM STREQUAL "win32" AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME make_own_content
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_own.sh ${PROJECT_SOURCE_DIR} ${KDX_TESTMODS})
  set_tests_properties(make_own_content PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS content COST 100)
endif()
