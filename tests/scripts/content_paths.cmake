# Content paths the build cannot pass on as one argument (a ';', a line break) are
# refused when configuring, with one message naming the option.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME content_paths_refused
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/content_paths.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(content_paths_refused PROPERTIES TIMEOUT 120 LABELS content)
endif()
