# The maker page (build-web/maker/, scripts/build_web.sh) in headless Chromium
# (tests/scripts/maker_browser.mjs): refusals in the tools' words, then a release made
# in the page from a real module, a PNG logo and a changed texts file, whose programs
# are run: the Linux one under Xvfb draws the new logo and plays the module
# (show_e2e.sh's escape case, compared with the page's inputs), the exe under Wine plays
# the module as modrender renders it. Each skips (77) without the page, chromium, the
# modules or its helpers, unless CI is set.
find_program(KDX_NODE node)
set(maker_dir ${PROJECT_SOURCE_DIR}/build-web/maker)
set(maker_module ${KDX_TESTMODS}/The_Last_V8.mod)
set(maker_work ${CMAKE_CURRENT_BINARY_DIR}/maker)
if(KDX_NODE AND TARGET kdx_capture AND TARGET modrender AND TARGET kdx_remix AND NOT KDX_PLATFORM STREQUAL "win32")
  foreach(kind refusals make)
    add_test(NAME maker_${kind}
      COMMAND ${KDX_NODE} ${CMAKE_CURRENT_LIST_DIR}/maker_browser.mjs ${maker_dir} $<TARGET_FILE_DIR:kdx_remix>
              ${PROJECT_BINARY_DIR}/content/font.eimg ${maker_module} ${maker_work}_${kind} ${kind})
    set_tests_properties(maker_${kind} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS browser)
  endforeach()
  set_tests_properties(maker_make PROPERTIES FIXTURES_SETUP maker_release)
  add_test(NAME maker_linux_logo_and_sound
    COMMAND ${CMAKE_COMMAND} -E env KDX_E2E_ASSETS=${maker_work}_make/assets
            bash ${CMAKE_CURRENT_LIST_DIR}/show_e2e.sh escape ${maker_work}_make/release/kdx_intro
            $<TARGET_FILE:kdx_capture> $<TARGET_FILE:modrender>)
  add_test(NAME maker_wine_sound_equals_modrender
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/win32_show.sh sound ${maker_work}_make/release/kdx_intro.exe
            $<TARGET_FILE:modrender> ${maker_module})
  set_tests_properties(maker_linux_logo_and_sound maker_wine_sound_equals_modrender PROPERTIES
    FIXTURES_REQUIRED maker_release SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS browser)
endif()
