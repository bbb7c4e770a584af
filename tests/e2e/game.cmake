# From the chooser into the game end to end: the real program under Xvfb in a
# demonstration folder, against the demonstration server, driven through the
# X server.
add_executable(kavren_e2e_game_check game_screen_check.cpp screen_grab.cpp)
target_link_libraries(kavren_e2e_game_check PRIVATE test_support platform X11::X11)

if(XVFB_RUN)
  kavren_game_e2e(e2e_title_window_into_the_game 240 game_e2e.sh
                  $<TARGET_FILE:KavrenGame> $<TARGET_FILE:make_demo_folder> $<TARGET_FILE:demo_server>
                  $<TARGET_FILE:kavren_e2e_startup_check> $<TARGET_FILE:kavren_e2e_game_check>
                  $<TARGET_FILE:kavren_e2e_x_input> ${CMAKE_CURRENT_BINARY_DIR}/game_out)
endif()
