// The in-game loop: one frame every 30 ms while the player is in the game.
#pragma once

// Runs the game until it ends; returns only after the exit or error path.
void RunGameSession();
