#include "engine/modText.h"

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
  if (!GameFontHandle) CreateGameFont("Fixedsys", 18);
  const platform::Font& font = *GameFontHandle;
  const int32_t px = platform::CLng(x);
  const int32_t py = platform::CLng(y);
  font.DrawOutlined(dc, px, py, text, platform::Color(0, 0, 0), platform::Color::FromRgb(colour));
}

void DrawOutlinedText2(platform::Surface& dc, double x, double y, std::string_view text, int32_t colour) {
  DrawOutlinedText(dc, x, y, text, colour);
}

void AddChatText(std::string_view text, int32_t colourIndex) {
  const int32_t colour = platform::QBColor(colourIndex);
  FrmTobrel& form = frmTobrel();
  platform::RichTextBox& chat = form.txtchat;
  // Packets are handled inside other handlers, so the caret may be anywhere.
  const int32_t caret = chat.SelStart();
  chat.SetSelStart(static_cast<int32_t>(chat.Text().size()));
  chat.SetSelColor(colour);
  std::string line(text);
  line += "\r\n";
  chat.SetSelText(line);
  chat.SetSelStart(static_cast<int32_t>(chat.Text().size()) - 1);
  if (form.chkAutoScroll.Value() == platform::vbUnchecked) chat.SetSelStart(caret);
}
