# The picture tools build without the content: broken art of one's own (a logo the build
# refuses) still leaves picture_dump, iconrender and eimgpack to look at it with.
if(TARGET picture_dump AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME picture_tools_without_content
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/picture_tools_build.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(picture_tools_without_content PROPERTIES TIMEOUT 600 LABELS content)
endif()
