# KavrenGame's start-up end to end: the real program under Xvfb in a
# demonstration folder, with the demonstration server online.
add_executable(kavren_e2e_startup_check startup_screen_check.cpp screen_grab.cpp)
target_link_libraries(kavren_e2e_startup_check PRIVATE test_support platform X11::X11)

if(XVFB)
  kavren_game_e2e(e2e_startup_server_chooser 600 startup_e2e.sh
                  $<TARGET_FILE:KavrenGame> $<TARGET_FILE:make_demo_folder> $<TARGET_FILE:demo_server>
                  $<TARGET_FILE:kavren_e2e_startup_check> $<TARGET_FILE:kavren_e2e_x_input>
                  ${CMAKE_CURRENT_BINARY_DIR}/startup_out)
endif()

# With a display no X server holds, the client and tools/run-client each say
# so in one line and end (no X server needed).
add_test(NAME e2e_no_display
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/no_display_e2e.sh $<TARGET_FILE:KavrenGame> ${CMAKE_SOURCE_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/no_display_out)
set_tests_properties(e2e_no_display PROPERTIES
  LABELS e2e TIMEOUT 600
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan_display.supp:print_suppressions=0")
