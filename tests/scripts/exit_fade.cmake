# The exit's sound: kdx_capture --escape-at T at several frame rates, its sound.wav against
# the same capture with a later Escape (the unfaded sound).
find_package(Python3 COMPONENTS Interpreter QUIET)
if(TARGET kdx_capture AND Python3_Interpreter_FOUND)
  add_test(NAME exit_sound_fade
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/exit_fade_check.py
                   $<TARGET_FILE:kdx_capture> ${CMAKE_CURRENT_BINARY_DIR}/exit_fade)
  set_tests_properties(exit_sound_fade PROPERTIES TIMEOUT 300 LABELS "sound")
endif()
