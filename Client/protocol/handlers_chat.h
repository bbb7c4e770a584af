// Handlers of the server's text and world packets: the chat channels, speech
// bubbles, the message lines over the game screen, the NPC text box, the
// yes/no question, addresses to open, day and night, the weather and sound
// effects. They store what arrives in the shared globals or write the game
// window; the frame loop and the world effects draw it.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/packet.h"

// "globalmsg", "adminmsg", "saymsg", "playermsg", "broadcastmsg", "mapmsg":
// 1 text, 2 palette colour (0..15, any other is a run-time error). The text
// goes into the chat box in pieces of 50 characters.
void HandleChatMessage(const PacketFields& fields);
// "mapmsg2": 1 text, 2 player; the bubble over that player.
void HandleSpeechBubble(const PacketFields& fields);
// "damagedisplay": 1 side (0 left, else right), 2 text, 3 colour.
void HandleDamageDisplay(const PacketFields& fields);
// "qmsg": 1 text shown in the NPC text box.
void HandleQuestMessage(const PacketFields& fields);
// "prompt": 1 question, 2 reference; asks Yes/No and answers "prompt" with
// 6 (Yes) or 7 (No) and the reference.
void HandlePrompt(const PacketFields& fields);
// "lance": 1 address. Only an absolute http or https address is opened (see
// IsOpenableAddress); anything else is ignored without a word. At most one
// address is opened per kBrowserStartIntervalMs of the client's clock; the
// others are logged and dropped.
void HandleLance(const PacketFields& fields);
inline constexpr int64_t kBrowserStartIntervalMs = 5000;
// The next address is opened whenever it comes (a test starting afresh).
void ForgetBrowserStarts();
// "time": 1 night flag.
void HandleTime(const PacketFields& fields);
// "weather": 1 kind, 2 intensity (drops asked for).
void HandleWeather(const PacketFields& fields);
// "sound": 1 effect name, 2 argument.
void HandleSound(const PacketFields& fields);

// True for a text the client may hand to the desktop's address opener: an
// http or https address with a host, without control characters. A
// program, a file path, another scheme ("file:", "javascript:") or an
// option-like text is refused: the server names what to open, and only web
// pages are meant.
bool IsOpenableAddress(std::string_view address);

// The most drops each weather table holds; a larger intensity keeps its
// value but fills no more than this.
inline constexpr int32_t kMaxWeatherDrops = 10000;

// Adds one message line to a list of the game screen (the left one when
// `left`), reusing the oldest line once every line is taken.
void AddScreenText(bool left, std::string_view text, int32_t colour);
