# The web build in headless Chromium (tests/scripts/web_browser.mjs): pictures of the
# stepped show against kdx_capture, the page's sound against modrender, the start,
# Escape and restart by input, the page's failures and refusals; and the site within 65,536 bytes. The site is scripts/build_web.sh's <repo>/build-web/site;
# every test skips (exit code 77) when the site or chromium is missing, unless CI is set.
find_program(KDX_NODE node)
# the site's server: requests it cannot map to a file, a busy or bad port (node alone)
if(KDX_NODE)
  add_test(NAME serve_web_requests
    COMMAND ${KDX_NODE} ${CMAKE_CURRENT_LIST_DIR}/serve_web_test.mjs ${CMAKE_CURRENT_BINARY_DIR}/serve_web)
  set_tests_properties(serve_web_requests PROPERTIES TIMEOUT 120 LABELS browser)
endif()
if(KDX_NODE AND TARGET kdx_capture AND TARGET modrender AND NOT KDX_PLATFORM STREQUAL "win32")
  foreach(kind pictures sound input failures size)
    add_test(NAME web_${kind}
      COMMAND ${KDX_NODE} ${CMAKE_CURRENT_LIST_DIR}/web_browser.mjs ${PROJECT_SOURCE_DIR}/build-web/site
              $<TARGET_FILE:kdx_capture> $<TARGET_FILE:modrender> ${CMAKE_CURRENT_BINARY_DIR}/web_${kind} ${kind})
    set_tests_properties(web_${kind} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS browser)
  endforeach()
  # a site older than the build it is compared with is called stale (a fake one: no browser needed)
  add_test(NAME web_stale_site
    COMMAND bash -c "w=${CMAKE_CURRENT_BINARY_DIR}/web_stale; rm -rf $w && mkdir -p $w/site && \
echo page >$w/site/index.html && echo module >$w/site/kdx.bin && touch -d 2000-01-01 $w/site/* && \
out=$(${KDX_NODE} ${CMAKE_CURRENT_LIST_DIR}/web_browser.mjs $w/site $<TARGET_FILE:kdx_capture> \
$<TARGET_FILE:modrender> $w/work pictures); rc=$?; echo \"$out\"; \
[ $rc -eq 1 ] && echo \"$out\" | grep -q '^FAIL  stale site: .* is older than .*kdx_capture; run scripts/build_web.sh$'")
  set_tests_properties(web_stale_site PROPERTIES LABELS browser)
  # with CI set, a missing site fails (exit code 1) instead of skipping (77)
  add_test(NAME web_ci_never_skips
    COMMAND bash -c "CI=1 ${KDX_NODE} ${CMAKE_CURRENT_LIST_DIR}/web_browser.mjs ${CMAKE_CURRENT_BINARY_DIR}/no_site \
x y ${CMAKE_CURRENT_BINARY_DIR}/web_ci size >/dev/null; rc=$?; [ $rc -eq 1 ] || { echo \"exit code $rc, expected 1\"; exit 1; }")
  set_tests_properties(web_ci_never_skips PROPERTIES LABELS browser)
endif()
