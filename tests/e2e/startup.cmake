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
