# Picture checks of the text pages, the scroller and the pattern view: the effects
# drawn alone through OSMesa, and frames of the whole show from kdx_capture.
# Left out when kdx_capture (headless backend and libpng) is not built.
if(TARGET kdx_capture AND TARGET platform_headless)
  find_package(PNG QUIET)
  if(PNG_FOUND)
    add_executable(fx2_pictures_check ${CMAKE_CURRENT_LIST_DIR}/fx2_pictures_check.cpp)
    target_link_libraries(fx2_pictures_check PRIVATE show fx gfx assets sound player voicechip platform_headless PNG::PNG)
    add_test(NAME fx2_pictures
             COMMAND fx2_pictures_check $<TARGET_FILE:kdx_capture> ${CMAKE_CURRENT_BINARY_DIR}/fx2_pictures)
    set_tests_properties(fx2_pictures PROPERTIES LABELS "fx;pictures" TIMEOUT 300)
  endif()
endif()
