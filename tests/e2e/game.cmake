# From the chooser into the game end to end: the real program under Xvfb in a
# demonstration folder, against the demonstration server, driven through the
# X server.
add_executable(kavren_e2e_game_check game_screen_check.cpp screen_grab.cpp)
target_link_libraries(kavren_e2e_game_check PRIVATE test_support platform X11::X11)

if(XVFB_RUN)
  add_test(NAME e2e_title_window_into_the_game
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24"
                   sh ${CMAKE_CURRENT_SOURCE_DIR}/game_e2e.sh $<TARGET_FILE:KavrenGame>
                   $<TARGET_FILE:make_demo_folder> $<TARGET_FILE:demo_server>
                   $<TARGET_FILE:kavren_e2e_startup_check> $<TARGET_FILE:kavren_e2e_game_check>
                   $<TARGET_FILE:kavren_e2e_x_input> ${CMAKE_CURRENT_BINARY_DIR}/game_out)
  set_tests_properties(e2e_title_window_into_the_game PROPERTIES
    LABELS e2e TIMEOUT 240
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/startup_lsan.supp")
endif()
