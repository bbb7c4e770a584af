#include "protocol/handlers_chat.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/modSound.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "windows/frmTobrel.h"

namespace {

// Chat lines longer than this are cut into several lines.
constexpr size_t kChatPieceLength = 50;
// Each new message line lifts the earlier ones by this many pixels.
constexpr int32_t kScreenTextLift = 15;

// A rise only ever decreases; it stops at the smallest value instead of
// wrapping (a line that is never reused sinks a little at every text).
int32_t Lifted(int32_t rise) {
  const int64_t lowered = static_cast<int64_t>(rise) - kScreenTextLift;
  return static_cast<int32_t>(std::max<int64_t>(lowered, std::numeric_limits<int32_t>::min()));
}

void StartWeatherNotice(double sent, int32_t previous) {
  // The kind is compared as sent, before rounding: 0.4 is not 0.
  const auto is = [sent](WeatherKind kind) { return sent == static_cast<int32_t>(kind); };
  if (is(WeatherRain) && previous != WeatherRain) {
    AddChatText("La pluie commence à tomber!"_cp, ColourBrightGreen);
  } else if (is(WeatherStorm) && previous != WeatherStorm) {
    AddChatText("Le tonnerre commence à gronder!"_cp, ColourBrightGreen);
  } else if (is(WeatherSnow) && previous != WeatherSnow) {
    AddChatText("La neige commence à tomber"_cp, ColourBrightGreen);
  } else if (is(WeatherNone)) {
    switch (previous) {
      case WeatherRain: AddChatText("La pluie se calme."_cp, ColourBrightGreen); break;
      case WeatherSnow: AddChatText("La neige se calme."_cp, ColourBrightGreen); break;
      case WeatherStorm: AddChatText("Les éclaires commence à disparaitre."_cp, ColourBrightGreen); break;
      default: break;
    }
  }
}

// Both drop tables hold `capacity` drops, every one inactive; with no drop
// at all they are empty tables.
void RebuildDropTables(int32_t capacity) {
  const int32_t count = std::max(capacity, 0);
  RainDrops.ReDim(1, count);
  SnowDrops.ReDim(1, count);
  WeatherDropCapacity = count;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

void HandleChatMessage(const PacketFields& fields) {
  const std::string_view text = fields.View(1);
  const int32_t colour = fields.Long(2);
  if (text.size() <= kChatPieceLength) {
    AddChatText(text, colour);
    return;
  }
  // Pieces the history could not keep beside the later ones of the same
  // text are never added: they would only be dropped again.
  const size_t pieces = (text.size() + kChatPieceLength - 1) / kChatPieceLength;
  const size_t kept = kChatHistoryCapacity / (kChatPieceLength + 2);
  for (size_t start = pieces > kept ? (pieces - kept) * kChatPieceLength : 0; start < text.size();
       start += kChatPieceLength) {
    AddChatText(text.substr(start, kChatPieceLength), colour);
  }
}

void HandleSpeechBubble(const PacketFields& fields) {
  const std::string text = fields.Text(1);
  SpeechBubbleRecord& bubble = SpeechBubbles[fields.Long(2)];
  bubble.Text = text;
  bubble.SetTick = platform::GetTickCount();
}

void AddScreenText(bool left, std::string_view text, int32_t colour) {
  platform::VbArray<ScreenTextRecord>& lines = left ? ScreenTextsLeft : ScreenTextsRight;
  const int32_t n = ScreenTextLineCount;
  int32_t target = 0;
  for (int32_t k = 1; k <= n; ++k) {
    if (lines[k].Active == 0) {
      target = k;
      break;
    }
    lines[k].Rise = Lifted(lines[k].Rise);
  }
  if (target == 0) {
    // Every line is taken: the new text lands on the line found by this
    // walk, which comes out as the oldest of lines 1 to n - 1.
    target = 1;
    for (int32_t a = 1; a <= n - 1; ++a) {
      if (lines[a].Rise < lines[a + 1].Rise || lines[a].Rise < lines[1].Rise) target = a;
    }
  }
  ScreenTextRecord& line = lines[target];
  line.Active = 1;
  line.Text = std::string(text);
  line.Colour = colour;
  line.StartTick = platform::GetTickCount();
  line.Done = 1;
  line.Rise = 0;
}

void HandleDamageDisplay(const PacketFields& fields) {
  // The side is compared as sent: 0.4 is the right list.
  const bool left = fields.Number(1) == 0;
  const std::string text = fields.Text(2);
  const int32_t colour = fields.Long(3);
  AddScreenText(left, text, colour);
}

void HandleQuestMessage(const PacketFields& fields) {
  FrmTobrel& form = frmTobrel();
  form.txtQ.SetVisible(true);
  form.TxtQ2.SetText(fields.Text(1));
}

void HandlePrompt(const PacketFields& fields) {
  const std::string question = fields.Trimmed(1);
  const int32_t reference = fields.Long(2);
  const int answer = platform::MsgBox(question, platform::vbYesNo, GameName);
  const int32_t code = answer == platform::vbYes ? 6 : 7;
  SendPacket(MakePacket("prompt", code, reference));
}

bool IsOpenableAddress(std::string_view address) {
  size_t schemeEnd = 0;
  if (StartsWithNoCase(address, "https://")) {
    schemeEnd = 8;
  } else if (StartsWithNoCase(address, "http://")) {
    schemeEnd = 7;
  } else {
    return false;
  }
  // A host must follow: "https://" alone or "http:///x" names no site.
  if (address.size() == schemeEnd || address[schemeEnd] == '/') return false;
  return std::none_of(address.begin(), address.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 0x20 || code == 0x7F;
  });
}

namespace {

// The tick of the last address handed to the browser, if any.
std::optional<int64_t> lastBrowserStart;

// What the log keeps of an address that was not opened.
constexpr size_t kLoggedAddressChars = 200;

}  // namespace

void ForgetBrowserStarts() { lastBrowserStart.reset(); }

void HandleLance(const PacketFields& fields) {
  const std::string_view target = fields.View(1);
  if (!IsOpenableAddress(target)) return;
  // A server that sends addresses in a stream would start the browser over
  // and over: one start per interval, the others only logged. (A clock that
  // went back holds nothing.)
  const int64_t now = platform::GetTickCount();
  if (lastBrowserStart && now >= *lastBrowserStart && now - *lastBrowserStart < kBrowserStartIntervalMs) {
    std::string line = "Adresse non ouverte, une page a été ouverte il y a moins de "_cp +
                       platform::CStr(kBrowserStartIntervalMs / 1000) + " s : ";
    line.append(target.substr(0, kLoggedAddressChars));
    if (target.size() > kLoggedAddressChars) line += "...";
    platform::LogProblem(line);
    return;
  }
  lastBrowserStart = now;
  // One argument of the opener, no shell: spaces, ';' or '$' stay part of
  // the address. Nothing is shown when the opener cannot be started.
  (void)platform::OpenAddress(platform::Win1252ToUtf8(target), platform::AppPath());
}

void HandleTime(const PacketFields& fields) { NightMode = fields.Long(1); }

void HandleWeather(const PacketFields& fields) {
  const double kind = fields.Number(1);
  const int32_t rounded = fields.Long(1);
  StartWeatherNotice(kind, CurrentWeather);
  CurrentWeather = rounded;
  WeatherIntensity = fields.Long(2);
  // The tables hold at most kMaxWeatherDrops; an intensity below 1 asks for
  // no drop at all. The drops already falling stay while the size does not
  // change.
  const int32_t capacity = std::clamp(WeatherIntensity, 0, kMaxWeatherDrops);
  if (capacity != WeatherDropCapacity) RebuildDropTables(capacity);
}

void HandleSound(const PacketFields& fields) {
  const std::string effect = platform::LCase(platform::Trim(fields.View(1)));
  if (effect == "attack") {
    PlaySoundEffect("sword.wav");
  } else if (effect == "critical") {
    PlaySoundEffect("critical.wav");
  } else if (effect == "miss") {
    PlaySoundEffect("miss.wav");
  } else if (effect == "key") {
    PlaySoundEffect("key.wav");
  } else if (effect == "magic") {
    PlaySoundEffect("magic" + platform::CStr(fields.Long(2)) + ".wav");
  } else if (effect == "warp") {
    PlaySoundEffect("warp.wav");
  } else if (effect == "pain") {
    PlaySoundEffect("pain.wav");
  } else if (effect == "soundattribute") {
    PlaySoundEffect(fields.Trimmed(2));
  }
}
