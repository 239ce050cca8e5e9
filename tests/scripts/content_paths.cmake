# Content paths the build cannot pass on as one argument (a ';', a line break) are
# refused when configuring, with one message naming the option.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME content_paths_refused
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/content_paths.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(content_paths_refused PROPERTIES TIMEOUT 120 LABELS content)
endif()

# The content options where they are read, without a build: the scripts refuse another
# option, the release says at once that own content needs its texts, configure checks
# KDX_TEXTS, warns about a picture it does not read and names what it uses.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME content_options_checked
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/content_options_check.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(content_options_checked PROPERTIES TIMEOUT 180 LABELS content)
endif()
