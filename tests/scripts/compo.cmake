# The competition release of scripts/build_compo.sh: the size rule. The end-to-end tests
# of the packed and plain programs are in show_e2e.cmake and win32.cmake.
set(KDX_COMPO_DIR ${PROJECT_SOURCE_DIR}/build-compo CACHE PATH "output folder of scripts/build_compo.sh")
add_test(NAME compo_size COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/compo_size.sh ${KDX_COMPO_DIR})
set_tests_properties(compo_size PROPERTIES SKIP_RETURN_CODE 77 LABELS compo)
