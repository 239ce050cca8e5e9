# The layer check (scripts/check_layers.py) on scratch trees with each kind of violation,
# and on the tree itself.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME layers_check
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/layers_check.py
                   ${PROJECT_SOURCE_DIR}/scripts/check_layers.py ${PROJECT_SOURCE_DIR})
  set_tests_properties(layers_check PROPERTIES TIMEOUT 120 LABELS scripts)
endif()
