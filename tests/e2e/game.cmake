# From the chooser into the game end to end: the real program under Xvfb in a
# demonstration folder, against the demonstration server, driven through the
# X server.
add_executable(kavren_e2e_game_check game_screen_check.cpp screen_grab.cpp)
target_link_libraries(kavren_e2e_game_check PRIVATE test_support platform X11::X11)

# Their time bounds only catch a run that hangs: every step waits for what
# it needs, and on a machine loaded to several times its cores a run takes
# minutes (the world's about three at a load of 35 on eight cores).
if(XVFB)
  kavren_game_e2e(e2e_title_window_into_the_game 1200 game_e2e.sh
                  $<TARGET_FILE:KavrenGame> $<TARGET_FILE:make_demo_folder> $<TARGET_FILE:demo_server>
                  $<TARGET_FILE:kavren_e2e_startup_check> $<TARGET_FILE:kavren_e2e_game_check>
                  $<TARGET_FILE:kavren_e2e_x_input> ${CMAKE_CURRENT_BINARY_DIR}/game_out)
endif()

# The demonstration world end to end: the demonstration's own pictures, on
# a screen that holds the whole 960 x 900 game window.
add_executable(kavren_e2e_demo_check demo_world_check.cpp screen_grab.cpp)
target_link_libraries(kavren_e2e_demo_check PRIVATE demo_art platform X11::X11)

# kavren_demo_e2e(NAME TIMEOUT SCRIPT OUTPUT [ARGS...]): SCRIPT plays the
# demonstration world on a screen that holds the whole game window, with the
# demonstration's server, folder maker and screen check, and x_input; its
# pictures and logs go to OUTPUT in the build folder. ARGS follow.
function(kavren_demo_e2e name timeout script output)
  kavren_e2e_on_screen(${name} ${timeout} 1280x1024x24 ${script}
                       $<TARGET_FILE:KavrenGame> $<TARGET_FILE:make_demo_folder> $<TARGET_FILE:demo_server>
                       $<TARGET_FILE:kavren_e2e_demo_check> $<TARGET_FILE:kavren_e2e_x_input>
                       ${CMAKE_CURRENT_BINARY_DIR}/${output} ${ARGN})
endfunction()

# The client started through refuse_links, which refuses its links as a
# confinement profile or a file system without hard links does.
add_executable(kavren_e2e_refuse_links refuse_links.cpp)
target_include_directories(kavren_e2e_refuse_links PRIVATE ${CMAKE_SOURCE_DIR}/tests)

if(XVFB)
  kavren_demo_e2e(e2e_demonstration_world 1800 demo_world_e2e.sh demo_world_out)
  # Selecting, typing over and the clipboard in the title window's and the
  # game window's text boxes, through the X server.
  kavren_demo_e2e(e2e_text_editing 1200 text_edit_e2e.sh text_edit_out)
  # The keys that play, pressed while the player types or reads the chat
  # (running in the chat line, Enter after a paste, a paste after a click
  # elsewhere, the history's view while he walks), through the X server.
  kavren_demo_e2e(e2e_play_keys 1200 play_keys_e2e.sh play_keys_out)
  # A first start, a log-in that keeps the password, the game and a
  # screenshot with every link refused (EPERM, EACCES), or only those made
  # through /proc (ENOENT): the client starts, saves its map, its settings,
  # its protection key and the screenshot.
  foreach(refusal "EPERM;all" "EACCES;all" "ENOENT;proc")
    list(GET refusal 0 error)
    list(GET refusal 1 which)
    kavren_demo_e2e(e2e_saves_with_${which}_links_refused_${error} 600 links_refused_e2e.sh
                    links_refused_${which}_${error}_out $<TARGET_FILE:kavren_e2e_refuse_links> ${error} ${which})
  endforeach()
endif()
