#include "windows/frmNewChar.h"

#include <cstdint>
#include <string>

#include "engine/ModINI.h"
#include "engine/front_end.h"
#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "windows/frmMainMenu.h"

namespace {

namespace layout = new_char_layout;
constexpr int32_t kWidth = layout::Window.width;
constexpr int32_t kHeight = layout::Window.height;

// A class name as the list shows it: up to the first code 0, trimmed.
std::string ClassName(int32_t c) {
  std::string_view name = Classes[c].Name.View();
  const size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  return platform::Trim(name);
}

bool PlainAscii(std::string_view text) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 126) return false;
  }
  return true;
}

void PlaceCaption(platform::Label& label, int32_t left, int32_t top, int32_t width, const std::string& text) {
  label.Move(left, top, width, 16);
  label.SetBackStyle(platform::vbTransparent);
  label.SetCaption(text);
}

void Zone(platform::Label& label, const layout::Box& b) {
  label.Move(b.left, b.top, b.width, b.height);
  label.SetBackStyle(platform::vbTransparent);
  label.SetCaption("");
  label.SetMousePointer(platform::vbHandPointer);
}

}  // namespace

FrmNewChar::FrmNewChar() : SkinnedWindow("frmNewChar") {
  BorderStyle = platform::vbBSNone;
  ControlBox = false;
  SetCaption("Nouveau Personnage");
  Move(0, 0, kWidth, kHeight);
  CenterOnScreen();

  txtName.Move(120, 50, 140, 20);
  txtName.SetMaxLength(20);
  optMale.Move(120, 80, 70, 18);
  optMale.SetCaption("Homme");
  optMale.SetValue(true);
  optFemale.Move(195, 80, 70, 18);
  optFemale.SetCaption("Femme");
  cmbClass.Move(120, 108, 140, 21);

  PlaceCaption(Label4, 40, 140, 70, "PV :");
  PlaceCaption(lblHP, 120, 140, 60, "");
  PlaceCaption(Label5, 40, 158, 70, "PM :");
  PlaceCaption(lblMP, 120, 158, 60, "");
  PlaceCaption(Label6, 190, 140, 40, "SP :");
  PlaceCaption(lblSP, 230, 140, 40, "");
  Label6.SetVisible(false);
  lblSP.SetVisible(false);
  PlaceCaption(Label7, 40, 176, 70, "Force :");
  PlaceCaption(lblSTR, 120, 176, 60, "");
  PlaceCaption(Label8, 40, 194, 70, "Défense :"_cp);
  PlaceCaption(lblDEF, 120, 194, 60, "");
  PlaceCaption(Label9, 40, 212, 70, "Esquive :");
  PlaceCaption(lblSPEED, 120, 212, 60, "");
  PlaceCaption(Label10, 40, 230, 70, "Chakra :");
  PlaceCaption(lblMAGI, 120, 230, 60, "");

  Picture4.Move(layout::Picture4.left, layout::Picture4.top, layout::Picture4.width, layout::Picture4.height);
  Picture4.TabStop = false;
  Picpic.Move(2, 2, layout::Picture4.width - 4, layout::Picture4.height - 4);
  Picpic.TabStop = false;
  PlaceCaption(Label3, 8, kHeight - 20, 200, "");
  Zone(picAddChar, layout::PicAddChar);
  Zone(Label1, layout::Label1);
  Zone(Label2, layout::Label2);
  picCancel.Move(0, 0, 0, 0);
  picCancel.SetCaption("");
  picCancel.SetVisible(false);

  // The preview runs from the window's creation, shown or not.
  Timer2.SetInterval(250);
  Timer2.SetEnabled(true);
  Timer2.OnTimer = [this] { PreviewStep(); };

  OnLoad = [this] { LoadWindow(); };
  cmbClass.OnClick = [this] { ClassChosen(); };
  SelectAllOnFocus(txtName);
  // The press acts at once; a click (press and release with the window still
  // shown and no box in between) acts again, with its sound. One of the two
  // always ends the chance of the other: the action hides the window, opens
  // a box, or does nothing.
  picAddChar.OnMouseDown = [this](int, int, int, int) { CreateCharacter(false); };
  picAddChar.OnClick = [this] {
    PlaySoundEffect("bip.wav");
    CreateCharacter(true);
  };
  Label1.OnClick = [this] {
    PlaySoundEffect("bip.wav");
    frmMainMenu().Pic_perso.SetVisible(true);
    Hide();
  };
  Label2.OnClick = [this] {
    // The title window takes back the character list, so the player is not
    // left without a panel; the window is only ever reached from that list,
    // also when it came back with the server's refusal of a name.
    if (platform::FormIsLoaded<FrmMainMenu>()) frmMainMenu().Pic_perso.SetVisible(true);
    Unload();
  };

  EnableWindowDrag();
}

void FrmNewChar::LoadWindow() {
  LoadThemedBackground("\\Login\\new_user", kEveryPictureExtension);
  Label3.SetCaption(ReadIniValue("VERSION", "Version", platform::AppPath() + "\\Config\\info.ini"));
  WindowDragActive = false;
  StartPreviewGraphics();
}

void FrmNewChar::FillClassList() {
  cmbClass.Clear();
  for (int32_t c = 0; c <= MaxClassIndex && Classes.InRange(c); ++c) {
    if (Classes[c].Locked == 0) cmbClass.AddItem(ClassName(c));
  }
  selectedClass_ = 0;
  if (cmbClass.ListCount() > 0) cmbClass.SetListIndex(0);
  // The labels show the class the list shows chosen, even when class 0 is
  // locked and so not in the list: its values beside another class's name
  // would describe a class nobody can choose.
  ShowClassValues();
}

void FrmNewChar::ShowClassValues() {
  if (!Classes.InRange(selectedClass_)) return;
  const ClassRecord& c = Classes[selectedClass_];
  const int32_t values[] = {c.Hp, c.Mp, c.Sp, c.Strength, c.Defence, c.Speed, c.Magic};
  platform::Label* labels[] = {&lblHP, &lblMP, &lblSP, &lblSTR, &lblDEF, &lblSPEED, &lblMAGI};
  for (size_t i = 0; i < 7; ++i) labels[i]->SetCaption(platform::CStr(values[i]));
}

void FrmNewChar::ClassChosen() {
  selectedClass_ = 0;
  const int32_t row = cmbClass.ListIndex();
  const std::string chosen = row < 0 ? std::string() : platform::Trim(cmbClass.List(row));
  for (int32_t i = 0; i <= MaxClassIndex && Classes.InRange(i); ++i) {
    if (ClassName(i) == chosen) {
      selectedClass_ = i;
      break;
    }
  }
  if (selectedClass_ > MaxClassIndex || selectedClass_ < 0) selectedClass_ = 0;
  ShowClassValues();
}

void FrmNewChar::PreviewStep() {
  ++animi;
  if (animi > 4) animi = 3;
  // The class table may have shrunk since the class was chosen.
  if (selectedClass_ < 0 || selectedClass_ > MaxClassIndex || !Classes.InRange(selectedClass_) ||
      cmbClass.ListIndex() < 0) {
    return;
  }
  const ClassRecord& c = Classes[selectedClass_];
  const int64_t sprite = optMale.Value() ? c.MaleSprite : c.FemaleSprite;
  const int64_t x = static_cast<int64_t>(animi) * 32;
  const int64_t y = static_cast<int64_t>(SpriteHeightFactor) * 32 * sprite;
  // A sprite number from the server that lies outside any sheet draws nothing.
  if (y < 0 || y > INT32_MAX || x > INT32_MAX) return;
  CopySurfaceToPicture(SpritesSurface, Picpic, static_cast<int32_t>(x), static_cast<int32_t>(y));
}

void FrmNewChar::CreateCharacter(bool fromClick) {
  const std::string name = platform::Trim(txtName.Text());
  if (name.empty()) return;
  if (name.size() < 3) {
    platform::MsgBox(fromClick ? "Le nom de votre personnage doit contenir plus de trois lettres !"
                               : "Le nom de votre personnage doit contenir plus de trois lettres.");
    return;
  }
  if (!PlainAscii(name)) {
    platform::MsgBox("Vous ne pouvez utiliser de carateres spéciales dans votre nom."_cp, platform::vbOKOnly, GameName);
    if (platform::FormIsLoaded<FrmNewChar>()) frmNewChar().txtName.SetText("");
    return;
  }
  SubmitMenuAction(MenuNewCharacter);
}

FrmNewChar& frmNewChar() { return platform::FormInstance<FrmNewChar>(); }
