// What the game window opens of the service windows: the command panel (F2
// and the escape menu), guild creation (the escape menu, for the class that
// founds guilds) and the private chat asked for from the online list.
#pragma once

class FrmTobrel;

// Connects the escape menu's Label2 and Label3 and the online list's double
// click (called once by the window).
void WireServiceOpeners(FrmTobrel& form);

// A key released in the game window: F2 shows the command panel.
void ServiceKeyUp(int keyCode);

// The class whose players may found a guild.
inline constexpr int kGuildFounderClass = 5;
