# The install (program, desktop entry, icons, AppStream file, both validators) and the
# resources of the released (packed) Win32 exe (tests/scripts/package_check.sh).
if(TARGET kdx_intro AND TARGET kdx_icons AND NOT KDX_PLATFORM STREQUAL "win32")
  add_test(NAME package_install
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_check.sh install ${PROJECT_BINARY_DIR})
  set_tests_properties(package_install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS package)
endif()
add_test(NAME win32_resources
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_check.sh win32 ${KDX_COMPO_DIR}/kdx_intro.exe)
set_tests_properties(win32_resources PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60 LABELS win32)
