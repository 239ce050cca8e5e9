# Backdrop, splash and scopes checked by pixel on frames of the real show
# (kdx_capture on the headless backend). Skipped when the capture tool is absent.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(TARGET kdx_capture AND TARGET picture_dump AND Python3_Interpreter_FOUND)
  add_test(NAME fx1_pictures
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/fx1_pictures.py
                   $<TARGET_FILE:kdx_capture> $<TARGET_FILE:picture_dump> ${CMAKE_CURRENT_BINARY_DIR}/fx1_pictures)
  set_tests_properties(fx1_pictures PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS "fx;pictures")
endif()
