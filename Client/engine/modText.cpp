#include "engine/modText.h"

#include <algorithm>
#include <string>

#include "platform/forms.h"
#include "platform/vbruntime.h"
#include "windows/frmTobrel.h"

std::shared_ptr<const platform::Font> GameFontHandle;

void CreateGameFont(std::string_view faceName, int32_t size) {
  const uint8_t height = platform::CByte(size);
  GameFontHandle = platform::Font::Get(faceName, height);
}

void DrawOutlinedText(platform::Surface& dc, double x, double y, std::string_view text, int32_t colour) {
  DrawOutlinedTextIn(dc, x, y, text, colour, dc.Bounds());
}

void DrawOutlinedTextIn(platform::Surface& dc, double x, double y, std::string_view text, int32_t colour,
                        const platform::Rect& clip) {
  if (!GameFontHandle) CreateGameFont("Fixedsys", 18);
  const platform::Font& font = *GameFontHandle;
  const int32_t px = platform::CLng(x);
  const int32_t py = platform::CLng(y);
  font.DrawOutlined(dc, px, py, text, platform::Color(0, 0, 0), platform::Color::FromRgb(colour), clip);
}

void DrawOutlinedText2(platform::Surface& dc, double x, double y, std::string_view text, int32_t colour) {
  DrawOutlinedText(dc, x, y, text, colour);
}

namespace {

// Once the history is past its capacity, the oldest lines go until a
// quarter of it is free, so the front is moved once per many lines, not at
// every one.
constexpr size_t kChatHistoryKeep = kChatHistoryCapacity / 4 * 3;

// Drops the oldest whole lines of an overfull history; returns how many
// characters went.
int32_t DropOldestChatLines(platform::RichTextBox& chat) {
  const std::string& text = chat.Text();
  if (text.size() <= kChatHistoryCapacity) return 0;
  const size_t newline = text.find('\n', text.size() - kChatHistoryKeep);
  const size_t cut = newline == std::string::npos ? text.size() - kChatHistoryKeep : newline + 1;
  chat.SetSelStart(0);
  chat.SetSelLength(static_cast<int32_t>(cut));
  chat.SetSelText("");
  return static_cast<int32_t>(cut);
}

}  // namespace

void AddChatText(std::string_view text, int32_t colourIndex) {
  const int32_t colour = platform::QBColor(colourIndex);
  FrmTobrel& form = frmTobrel();
  platform::RichTextBox& chat = form.txtchat;
  // Packets are handled inside other handlers, so the caret may be anywhere.
  const int32_t caret = chat.SelStart();
  const int32_t view = chat.ViewStart();
  chat.SetSelStart(static_cast<int32_t>(chat.Text().size()));
  chat.SetSelColor(colour);
  std::string line(text.substr(0, kChatLineCapacity));
  line += "\r\n";
  chat.SetSelText(line);
  const int32_t dropped = DropOldestChatLines(chat);
  chat.SetSelStart(static_cast<int32_t>(chat.Text().size()) - 1);
  if (form.chkAutoScroll.Value() == platform::vbUnchecked) {
    // The view stays where the player left it, even away from the caret.
    chat.SetSelStart(std::max(0, caret - dropped));
    chat.SetViewStart(std::max(0, view - dropped));
  }
}
