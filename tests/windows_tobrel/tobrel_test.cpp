/*
 * Drives the game window on the headless backend and checks its layout, the skins and fonts it
 * picks up, and its response to clicks, drags, keys, timers and socket data. The fixture gives
 * each test its own program folder, a recording sound output and a list of end codes. A test calls
 * frmTobrel() or ShownWindow(), acts through simulated input or direct handler calls, then reads
 * controls, settings files, global game state or the bytes a scripted server received. Skin and
 * font files are read while the window is being made, so they must be written before the first
 * call that creates it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modEffects.h"
#include "engine/modSound.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/forms_text.h"
#include "platform/headless/headless.h"
#include "platform/image.h"
#include "platform/paths.h"
#include "platform/pump.h"
#include "platform/sound.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "support/caption_fit.h"
#include "support/game_limits.h"
#include "support/scripted_server.h"
#include "windows/frmTobrel.h"

namespace {

namespace fs = std::filesystem;
using platform::headless::Click;

// The engine keeps its state in globals that outlive a test. SetUp therefore gives the shared ones
// known values and TearDown resets several of them again; a test that changes others, such as
// LocalPlayerIndex or the weather tables, has to restore them itself.
class TobrelTest : public ::testing::Test {
 protected:
  // The order matters. The program path is set before Account(), which builds its file name from
  // it, the two sound files exist before StartSound, and the sound log is cleared last so that a
  // test counts only its own sounds.
  void SetUp() override {
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the tests within one process.
    static int counter = 0;
    root =
        fs::temp_directory_path() / ("kavren_tobrel_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(root);
    for (const char* sub : {"Config", "SFX", "Music", "Theme/Jeu"}) fs::create_directories(root / sub);
    previousApp = platform::AppPath();
    platform::SetAppPath(root.string());
    platform::SelectBackend(platform::BackendKind::Headless);
    // Here the end of the program is only recorded and nothing is thrown, so code after the end
    // request goes on running. That lets tests look at the window and the files afterwards.
    platform::SetEndProgramHandler([this](int code) { endCodes.push_back(code); });
    ThemeFolder = "\\Theme";
    MapLoading = false;
    ControlsFrozen = false;
    WriteFile("SFX/bip.wav");
    WriteFile("SFX/bip2.wav");
    platform::SetSoundOutput(platform::SoundOutput::Recording);
    MusicVolume = 100;
    SoundVolume = 100;
    // A fatal failure in SetUp skips the test body, while TearDown still runs and cleans up.
    ASSERT_TRUE(StartSound());
    Account("Sound", "1");
    Account("Music", "1");
    platform::ClearSoundCallLog();
  }

  void TearDown() override {
    CloseSocket();
    platform::UnloadAllForms();
    StopMusic();
    ReleaseSoundSamples();
    platform::SoundShutdown();
    MusicReady = false;
    SoundReady = false;
    MapLoading = false;
    // The handler captures this fixture; left in place, it would later write into a destroyed
    // object.
    platform::SetEndProgramHandler(nullptr);
    platform::SetAppPath(previousApp);
    // With an error code the clean-up cannot throw, so a folder that will not go away does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Creates the parent folders as needed and writes the bytes unchanged. If the file cannot be
  // opened, the assertion leaves only this function: the failure is recorded, but the calling test
  // goes on.
  void WriteFile(const std::string& relative, const std::string& bytes = "x") const {
    const fs::path p = root / relative;
    fs::create_directories(p.parent_path());
    FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // A one-colour picture of the given size (PNG bytes whatever the name
  // says: the decoder goes by the content).
  void WritePicture(const std::string& relative, int32_t w, int32_t h, platform::Pixel colour) const {
    platform::Surface s(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) s.SetPixel(x, y, colour);
    fs::create_directories((root / relative).parent_path());
    platform::SavePicturePng(s, (root / relative).string());
  }
  std::string AccountPath() const { return platform::AppPath() + "\\Config\\Account.ini"; }
  // With a value it writes the key, without one (the overload below) it reads it back, both in the
  // [CONFIG] section of Account.ini.
  void Account(const char* key, const char* value) const { WriteIniValue("CONFIG", key, value, AccountPath()); }
  std::string Account(const char* key) const { return ReadIniValue("CONFIG", key, AccountPath()); }

  // The window as the game shows it: visible, with its game screen.
  FrmTobrel& ShownWindow() {
    // picScreen is hidden at load, and the menu, the options panel and the side window lie on it.
    // It must be shown before they can be clicked the way a player would.
    FrmTobrel& f = frmTobrel();
    f.Show();
    f.picScreen.SetVisible(true);
    return f;
  }

  // Counts the recorded plays whose file name ends in `name`, since the log may hold longer paths.
  // The length test comes first so that the subtraction cannot wrap. "bip.wav" does not count
  // "bip2.wav", whose last seven characters are "ip2.wav".
  int SamplesPlayed(const std::string& name) const {
    int n = 0;
    for (const platform::SoundCall& c : platform::SoundCallLog()) {
      if (c.action == "PlaySample" && c.file.size() >= name.size() &&
          c.file.compare(c.file.size() - name.size(), name.size(), name) == 0)
        ++n;
    }
    return n;
  }

  fs::path root;
  std::string previousApp;
  // Codes in the order the end was requested; an empty list means that nothing asked the program
  // to end.
  std::vector<int> endCodes;
  // Lives as long as the fixture; its Shown() list lets a test prove that no dialog appeared.
  platform::headless::DialogResponder responder;
};

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

struct Geometry {
  const char* name;
  // A function and not a pointer to member, because the controls have different types and are only
  // alike once converted to Widget*.
  platform::Widget* (*get)(FrmTobrel&);
  int32_t left, top, width, height;
  // The state straight after loading, before ShownWindow or any click has changed it.
  bool visibleAtLoad;
};

// The lambda captures nothing, which is what allows it to convert to the plain function pointer in
// Geometry.
#define CTRL(member) [](FrmTobrel& form) -> platform::Widget* { return &form.member; }

// Takes the window through frmTobrel() and not ShownWindow(), which would already have changed
// what is visible. Positions are relative to the container: txtchat at 8, 3 lies in Frame1, which
// itself starts at 768 on the form.
TEST_F(TobrelTest, LayoutPlacesEveryRoleWhereTheSkinsExpectIt) {
  FrmTobrel& f = frmTobrel();
  const Geometry table[] = {
      {"picScreen", CTRL(picScreen), 0, 0, 960, 768, false},
      {"Frame1", CTRL(Frame1), 0, 768, 960, 132, true},
      {"txtchat", CTRL(txtchat), 8, 3, 369, 101, true},
      {"txtMyTextBox", CTRL(txtMyTextBox), 4, 110, 371, 17, true},
      {"vie", CTRL(vie), 848, 24, 107, 12, true},
      {"mana", CTRL(mana), 848, 48, 107, 12, true},
      {"xp", CTRL(xp), 848, 72, 107, 12, true},
      {"lblSTR", CTRL(lblSTR), 728, 14, 60, 15, true},
      {"lblSPEED", CTRL(lblSPEED), 728, 68, 60, 15, true},
      {"lblPoints", CTRL(lblPoints), 744, 92, 60, 15, true},
      {"lblHideStat", CTRL(lblHideStat), 672, 88, 17, 17, true},
      // 25 wide at 936 would end past the 960-pixel bar: cut to the bar.
      {"Lab_echap", CTRL(Lab_echap), 936, 0, 24, 25, true},
      {"menu_inv", CTRL(menu_inv), 416, 8, 104, 24, true},
      {"menu_sort", CTRL(menu_sort), 432, 40, 104, 24, true},
      {"menu_who", CTRL(menu_who), 432, 72, 104, 24, true},
      {"menu_guild", CTRL(menu_guild), 440, 96, 104, 24, true},
      {"fra_fenetre", CTRL(fra_fenetre), 776, 552, 173, 199, false},
      {"picInv3", CTRL(picInv3), 8, 24, 160, 167, false},
      {"picPlayerSpells", CTRL(picPlayerSpells), 8, 24, 160, 167, false},
      {"picWhosOnline", CTRL(picWhosOnline), 8, 24, 160, 167, false},
      {"picGuild", CTRL(picGuild), 8, 24, 160, 167, false},
      {"picGuildAdmin", CTRL(picGuildAdmin), 8, 24, 160, 167, false},
      {"Picture8", CTRL(Picture8), 4, 4, 137, 129, true},
      {"Picture9", CTRL(Picture9), 0, 0, 126, 529, true},
      {"fra_menu", CTRL(fra_menu), 352, 216, 270, 179, false},
      {"menu_opt", CTRL(menu_opt), 40, 32, 190, 25, true},
      {"Label3", CTRL(Label3), 40, 64, 190, 25, true},
      {"Label2", CTRL(Label2), 40, 104, 190, 25, true},
      {"menu_quit", CTRL(menu_quit), 40, 144, 190, 25, true},
      {"FraQuit", CTRL(FraQuit), 344, 288, 265, 97, false},
      {"picOptions", CTRL(picOptions), 0, 120, 192, 303, false},
      {"picquete", CTRL(picquete), 400, 288, 223, 286, false},
      {"txtQ", CTRL(txtQ), 168, 648, 636, 105, false},
      {"itmDesc", CTRL(itmDesc), 0, 0, 185, 297, false},
      {"ObjNm", CTRL(ObjNm), 0, 0, 80, 17, false},
      {"ScreenShot", CTRL(ScreenShot), 0, 0, 1, 1, false},
  };
  for (const Geometry& g : table) {
    SCOPED_TRACE(g.name);
    platform::Widget* w = g.get(f);
    EXPECT_EQ(w->Left(), g.left);
    EXPECT_EQ(w->Top(), g.top);
    EXPECT_EQ(w->Width(), g.width);
    EXPECT_EQ(w->Height(), g.height);
    EXPECT_EQ(w->Visible(), g.visibleAtLoad);
  }
  // The floating frames and panels lie on the game screen; the bars and the
  // chat in the bottom bar.
  for (platform::Control* c :
       {static_cast<platform::Control*>(&f.fra_fenetre), static_cast<platform::Control*>(&f.fra_menu),
        static_cast<platform::Control*>(&f.FraQuit), static_cast<platform::Control*>(&f.picOptions),
        static_cast<platform::Control*>(&f.picquete), static_cast<platform::Control*>(&f.txtQ)}) {
    EXPECT_EQ(&c->Container(), &f.picScreen) << c->Name();
  }
  for (platform::Control* c :
       {static_cast<platform::Control*>(&f.txtchat), static_cast<platform::Control*>(&f.vie),
        static_cast<platform::Control*>(&f.menu_inv), static_cast<platform::Control*>(&f.Lab_echap)}) {
    EXPECT_EQ(&c->Container(), &f.Frame1) << c->Name();
  }
  for (platform::Control* c :
       {static_cast<platform::Control*>(&f.picInv3), static_cast<platform::Control*>(&f.picGuildAdmin),
        static_cast<platform::Control*>(&f.tmpsquete)}) {
    EXPECT_EQ(&c->Container(), &f.fra_fenetre) << c->Name();
  }
  // Inventory grid: three slots a row, 40 pixels apart.
  ASSERT_EQ(f.picInv.Count(), 24u);
  // Slot i sits in column i % 3 and row i / 3, starting at 8. Slot 5 is column 2, row 1, so 8 + 2
  // * 40 = 88 and 8 + 40 = 48; slot 23 is in row 7, at 288.
  EXPECT_EQ(f.picInv[0].Left(), 8);
  EXPECT_EQ(f.picInv[0].Top(), 8);
  EXPECT_EQ(f.picInv[5].Left(), 88);
  EXPECT_EQ(f.picInv[5].Top(), 48);
  EXPECT_EQ(f.picInv[23].Top(), 8 + 40 * 7);
  EXPECT_EQ(f.txtMyTextBox.MaxLength(), 150);
  EXPECT_TRUE(f.txtMyTextBox.Transparent);
  EXPECT_TRUE(f.txtchat.Transparent);
  EXPECT_EQ(f.svie.FillColor(), platform::RGB(255, 0, 0));
  EXPECT_EQ(f.smana.FillColor(), platform::RGB(75, 136, 203));
  EXPECT_EQ(f.sexp.FillColor(), platform::RGB(0, 192, 0));
  EXPECT_EQ(f.Caption(), "Kavren v2.5");
  EXPECT_TRUE(f.KeyPreview);
  EXPECT_EQ(f.menu_inv.ToolTipText, "Inventaire");
  EXPECT_EQ(f.menu_who.ToolTipText, "Qui est en ligne ?");
  EXPECT_EQ(f.Label7.Caption(), "Voulez-vous quitter Kavren ?");
  EXPECT_EQ(f.Command3.Caption(), "Quitter");
  EXPECT_EQ(f.Command4.Caption(), "Annuler");
  EXPECT_EQ(f.scrlBltText.Min(), 4);
  EXPECT_EQ(f.scrlBltText.Max(), 20);
  // The bar and the label beside it must agree from the start, since the label is otherwise
  // rewritten when the bar moves.
  EXPECT_EQ(f.scrlBltText.Value(), 6);
  EXPECT_EQ(f.txt_lblLines.Caption(), "6");
  EXPECT_FALSE(f.tmrRainDrop.Enabled());
  EXPECT_FALSE(f.tmrSnowDrop.Enabled());
  EXPECT_FALSE(f.quetetimersec.Enabled());
}

TEST_F(TobrelTest, ClickZonesShowTheHandAndSound) {
  FrmTobrel& f = ShownWindow();
  for (platform::Control* zone :
       {static_cast<platform::Control*>(&f.Lab_echap), static_cast<platform::Control*>(&f.menu_inv),
        static_cast<platform::Control*>(&f.menu_opt), static_cast<platform::Control*>(&f.menu_quit),
        static_cast<platform::Control*>(&f.freduire), static_cast<platform::Control*>(&f.ffermer),
        static_cast<platform::Control*>(&f.mfermer), static_cast<platform::Control*>(&f.lblmaskinvferm)}) {
    EXPECT_EQ(zone->MousePointer(), platform::vbHandPointer) << zone->Name();
  }
  // This strip is for dragging the menu frame, so it must not look like something to click.
  EXPECT_NE(f.lblmaskmenu.MousePointer(), platform::vbHandPointer);
  // Hovering the escape zone of the bar shows the hand.
  int32_t x = 0, y = 0;
  // Mouse events take form coordinates, while Left and Top are relative to the container;
  // FormPosition gives the control's place on the form.
  f.Lab_echap.FormPosition(x, y);
  platform::headless::MouseMove(f, x + 5, y + 5);
  EXPECT_EQ(platform::headless::LastPointer(), platform::vbHandPointer);

  // Each click needs the one before it: Lab_echap opens the menu that holds menu_opt, and menu_opt
  // opens the panel that holds the check boxes. Zones play bip.wav and option boxes play bip2.wav,
  // so the two are counted apart.
  Click(f.Lab_echap);
  EXPECT_EQ(SamplesPlayed("bip.wav"), 1);
  Click(f.menu_opt);
  EXPECT_EQ(SamplesPlayed("bip.wav"), 2);
  Click(f.chknpcbar);
  EXPECT_EQ(SamplesPlayed("bip2.wav"), 1);
  // Boxes set from the saved options while the panel is hidden stay silent.
  Click(f.Command1);
  ASSERT_FALSE(f.picOptions.Visible());
  // Two changes that end where they began. A sound for either would raise the count above the one
  // real click, and the saved value must finish at 1.
  f.chksound.SetValue(platform::vbUnchecked);
  f.chksound.SetValue(platform::vbChecked);
  EXPECT_EQ(SamplesPlayed("bip2.wav"), 1);
  EXPECT_EQ(Account("Sound"), "1");
}

// ---------------------------------------------------------------------------
// Skins and fonts
// ---------------------------------------------------------------------------

TEST_F(TobrelTest, SkinsTakeTheLastExtensionFoundAndKeepDesignWhenMissing) {
  // Size and colour tell the files apart: a width of 6 in txtQ can only be Text.png, since
  // Text.gif is 4 wide, and a width of 3 for the form can only be info.jpg from the theme folder.
  const platform::Pixel red = platform::MakePixel(200, 0, 0);
  const platform::Pixel blue = platform::MakePixel(0, 0, 200);
  const platform::Pixel green = platform::MakePixel(0, 200, 0);
  // Two extensions of the NPC text box picture: ".png" comes after ".gif".
  WritePicture("Theme/Jeu/Text.gif", 4, 4, red);
  WritePicture("Theme/Jeu/Text.png", 6, 5, blue);
  // The background lies in the theme folder itself; a copy under Jeu is not
  // looked at.
  WritePicture("Theme/info.jpg", 3, 3, green);
  WritePicture("Theme/Jeu/info.png", 9, 9, red);
  // A ".bmp" that cannot be read leaves the ".png" that was loaded.
  WritePicture("Theme/Jeu/Quit.png", 7, 2, green);
  WriteFile("Theme/Jeu/Quit.bmp", "not a picture");
  WritePicture("Theme/Jeu/menu_echap.bmp", 5, 5, blue);
  // All four for the bottom bar: ".bmp" is looked at last.
  WritePicture("Theme/Jeu/menu.gif", 2, 2, red);
  WritePicture("Theme/Jeu/menu.png", 2, 3, green);
  // The .jpg is written after this file and still loses, so the order of the extensions decides
  // and not the age of the files.
  WritePicture("Theme/Jeu/menu.bmp", 8, 4, blue);
  WritePicture("Theme/Jeu/menu.jpg", 2, 5, green);
  // The quest log's background.
  WritePicture("Theme/Jeu/quete.jpg", 4, 6, green);

  // First use of the window in this test, after all the pictures are in place, because it loads
  // its skins while it is being made.
  FrmTobrel& f = frmTobrel();
  ASSERT_TRUE(f.txtQ.GetPicture());
  EXPECT_EQ(f.txtQ.GetPicture()->Width(), 6);
  EXPECT_EQ(f.txtQ.GetPicture()->GetPixel(1, 1), blue);
  ASSERT_TRUE(f.GetPicture());
  EXPECT_EQ(f.GetPicture()->Width(), 3);
  ASSERT_TRUE(f.img_quit.GetPicture());
  EXPECT_EQ(f.img_quit.GetPicture()->Width(), 7);
  ASSERT_TRUE(f.Image5.GetPicture());
  EXPECT_EQ(f.Image5.GetPicture()->GetPixel(0, 0), blue);
  ASSERT_TRUE(f.Image2.GetPicture());
  EXPECT_EQ(f.Image2.GetPicture()->Width(), 8);
  EXPECT_EQ(f.Image2.GetPicture()->GetPixel(0, 0), blue);
  ASSERT_TRUE(f.picquete.GetPicture());
  EXPECT_EQ(f.picquete.GetPicture()->Height(), 6);
  EXPECT_EQ(f.picquete.GetPicture()->GetPixel(0, 0), green);
  // No picture for the side window: its design picture (none) stays.
  EXPECT_FALSE(f.Image3.GetPicture());
  // Neither the unreadable Quit.bmp nor a picture that is simply missing may bring up a box.
  EXPECT_TRUE(responder.Shown().empty());
}

TEST_F(TobrelTest, FontsComeFromEcritureIni) {
  // Police and PoliceSize set the font of monnom, while PoliceChat sets that of the chat input.
  // 11.5 shows that the fraction of a size is kept.
  const std::string ini = platform::AppPath() + "\\Config\\Ecriture.ini";
  WriteIniValue("POLICE", "Police", "Georgia", ini);
  WriteIniValue("POLICE", "PoliceSize", "11.5", ini);
  WriteIniValue("POLICE", "PoliceChat", "Verdana", ini);
  FrmTobrel& f = frmTobrel();
  EXPECT_EQ(f.monnom.Font().Name, "Georgia");
  EXPECT_DOUBLE_EQ(f.monnom.Font().Size, 11.5);
  EXPECT_EQ(f.txtMyTextBox.Font().Name, "Verdana");
}

TEST_F(TobrelTest, AFontSizeThatIsNoNumberKeepsTheDesignedSize) {
  // Empty, text, zero and negative: no size that is not above zero is used. The font name from the
  // same file must still be taken, so a bad size does not throw the rest away.
  for (const char* size : {"", "grand", "0", "-3"}) {
    SCOPED_TRACE(size);
    const std::string ini = platform::AppPath() + "\\Config\\Ecriture.ini";
    WriteIniValue("POLICE", "Police", "Georgia", ini);
    WriteIniValue("POLICE", "PoliceSize", size, ini);
    // A default FontInfo carries the designed size, so the test does not repeat the number.
    const double designed = platform::FontInfo{}.Size;
    FrmTobrel& f = frmTobrel();
    EXPECT_EQ(f.monnom.Font().Name, "Georgia");
    EXPECT_DOUBLE_EQ(f.monnom.Font().Size, designed);
    // The fonts are read when the window is made; without unloading it, the next round would look
    // at the old window and never see its own size.
    platform::UnloadAllForms();
  }
}

using testsupport::CollectCaptioned;
using testsupport::UnreadableBecause;

TEST_F(TobrelTest, EveryCaptionIsReadableWithTheInstalledFonts) {
  FrmTobrel& f = frmTobrel();
  std::vector<platform::CaptionedControl*> captioned;
  CollectCaptioned(f, captioned);
  // The walk reaches the nested panels (the options panel inside the game
  // screen) and not only the form's own controls.
  ASSERT_NE(std::find(captioned.begin(), captioned.end(), &f.chknpcdamage), captioned.end());
  // Guards against an empty success: if the walk found no captions, the loop would pass without
  // checking anything. Controls with no caption are not counted.
  int walked = 0;
  for (platform::CaptionedControl* c : captioned) {
    if (c->Caption().empty()) continue;
    ++walked;
    const std::string why = UnreadableBecause(*c);
    EXPECT_EQ(why, "") << c->Name() << " (" << c->Font().Name << " " << c->Font().Size << "): \"" << c->Caption()
                       << "\"";
  }
  EXPECT_GT(walked, 20);
}

// Captions the game writes while playing, with values a long-lived
// character reaches: they too are read whole.
struct LiveCaption {
  // Returns CaptionedControl and not Widget as in Geometry, because the test has to set the
  // caption and read the font.
  platform::CaptionedControl* (*get)(FrmTobrel&);
  const char* text;
};

#define CAPTIONED(member) [](FrmTobrel& f) -> platform::CaptionedControl* { return &f.member; }

TEST_F(TobrelTest, CaptionsWrittenWhilePlayingAreReadable) {
  // Accented letters are given as single bytes such as \xE9. "D\xE9" and "fense" are separate
  // literals because a hex escape takes in every hex digit that follows, and the f and e of
  // "fense" would become part of it. A q, an s or a bracket ends the escape, so the other rows
  // need no split.
  const LiveCaption table[] = {
      {CAPTIONED(lblSTR), "150 (+25)"},
      {CAPTIONED(lblDEF), "150 (-25)"},
      {CAPTIONED(lblMAGI), "1500"},
      {CAPTIONED(lblSPEED), "99 (+99)"},
      {CAPTIONED(lblPoints), "250"},
      {CAPTIONED(lvie), "15000 / 15000"},
      {CAPTIONED(lmana), "15000 / 15000"},
      {CAPTIONED(lexp), "1250000 / 2500000"},
      {CAPTIONED(descHpMp), "PV : 100 - PM : 100 - SP : 100"},
      {CAPTIONED(descSD),
       "Force : 100 - D\xE9"
       "fense : 100"},
      {CAPTIONED(descMS), "Magie : 100 - Vitesse : 100"},
      {CAPTIONED(Usure), "Usure : 1000/1000"},
      {CAPTIONED(txt_descStr), "1500"},
      {CAPTIONED(descName), "Lame des anciens rois [\xC9quip\xE9]"},
      {CAPTIONED(qt), "Points gagn\xE9s :"},
      {CAPTIONED(av), "125/250"},
      {CAPTIONED(lblGuild), "Les Chevaliers du Nord"},
      {CAPTIONED(lblRank), "4"},
  };
  FrmTobrel& f = frmTobrel();
  for (const LiveCaption& row : table) {
    platform::CaptionedControl* c = row.get(f);
    c->SetCaption(row.text);
    EXPECT_EQ(UnreadableBecause(*c), "") << c->Name() << ": \"" << row.text << "\"";
  }
}

// The check itself: a caption too long for its control is reported, in a
// box, a button, a label and a frame alike; a short one is not.
TEST_F(TobrelTest, ACaptionTooLongForItsControlIsFound) {
  platform::Form form("captions");
  platform::CheckBox box(form, "box");
  platform::CommandButton button(form, "button");
  platform::Label label(form, "label");
  platform::Frame frame(form, "frame");
  const std::string longText = "Dommages au dessus des personnages, et bien plus encore.";
  box.Move(0, 0, 176, 16);
  button.Move(0, 20, 60, 21);
  label.Move(0, 50, 176, 15);
  frame.Move(0, 70, 100, 200);
  for (platform::CaptionedControl* c :
       {static_cast<platform::CaptionedControl*>(&box), static_cast<platform::CaptionedControl*>(&button),
        static_cast<platform::CaptionedControl*>(&label), static_cast<platform::CaptionedControl*>(&frame)}) {
    SCOPED_TRACE(c->Name());
    // Both directions are tried on every control, so a check that never complains fails on the
    // long text and one that always complains fails here.
    c->SetCaption("Ok");
    EXPECT_EQ(UnreadableBecause(*c), "");
    c->SetCaption(longText);
    EXPECT_NE(UnreadableBecause(*c), "");
  }
  // A label tall enough for the wrapped lines shows them all.
  label.Move(0, 50, 176, 60);
  EXPECT_EQ(UnreadableBecause(label), "");
}

// ---------------------------------------------------------------------------
// Options panel
// ---------------------------------------------------------------------------

struct OptionCase {
  const char* key;
  // A pointer to member needs no window yet, so the table can be built first and applied later as
  // f.*c.box.
  platform::CheckBox FrmTobrel::*box;
};

TEST_F(TobrelTest, EveryOptionBoxWritesItsKeyOnEveryClick) {
  const OptionCase cases[] = {
      {"PlayerName", &FrmTobrel::chkplayername},
      {"PlayerDamage", &FrmTobrel::chkplayerdamage},
      {"PlayerBar", &FrmTobrel::chkplayerbar},
      {"NomObjet", &FrmTobrel::chknobj},
      {"AutoScroll", &FrmTobrel::chkAutoScroll},
      {"NPCName", &FrmTobrel::chknpcname},
      {"NPCDamage", &FrmTobrel::chknpcdamage},
      {"NpcBar", &FrmTobrel::chknpcbar},
      {"Music", &FrmTobrel::chkmusic},
      {"Sound", &FrmTobrel::chksound},
      {"SpeechBubbles", &FrmTobrel::chkbubblebar},
  };
  FrmTobrel& f = ShownWindow();
  f.picOptions.SetVisible(true);
  // SetUp has already stored Sound and Music as 1. With the file gone, every value read below must
  // have been written by the box under test.
  fs::remove(root / "Config/Account.ini");
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.key);
    platform::CheckBox& box = f.*c.box;
    EXPECT_EQ(box.Value(), platform::vbChecked);  // ticked at design
    Click(box);
    EXPECT_EQ(box.Value(), platform::vbUnchecked);
    EXPECT_EQ(Account(c.key), "0");
    Click(box);
    EXPECT_EQ(Account(c.key), "1");
    // Setting the box from code writes the key the same way.
    box.SetValue(platform::vbUnchecked);
    EXPECT_EQ(Account(c.key), "0");
    box.SetValue(platform::vbChecked);
  }
}

TEST_F(TobrelTest, OptionsPanelOpensFromTheEscapeMenuAndClosesWithOk) {
  FrmTobrel& f = ShownWindow();
  // Shown by hand, since the later check that it is hidden would otherwise hold from the start.
  f.fra_fenetre.SetVisible(true);
  Click(f.Lab_echap);
  ASSERT_TRUE(f.fra_menu.Visible());
  Click(f.menu_opt);
  EXPECT_TRUE(f.picOptions.Visible());
  EXPECT_FALSE(f.fra_menu.Visible());
  EXPECT_FALSE(f.fra_fenetre.Visible());
  Click(f.Command1);
  EXPECT_FALSE(f.picOptions.Visible());
}

TEST_F(TobrelTest, UntickingMusicStopsTheMapTitleAndTickingStartsItAgain) {
  // Player 1 is placed on map 2, so ticking the box again has a map title to look up: the restart
  // must find the music through the local player's map.
  SizeGameTables(testsupport::Limits({.players = 2, .maps = 3, .lastX = 2, .lastY = 2}));
  LocalPlayerIndex = 1;
  SetPlayerMap(1, 2);
  // The two trailing blanks are deliberate: the name has to be trimmed before it can match the
  // file theme.ogg and the expected CurrentMusicName.
  Maps[2].MusicFile = "theme.ogg  ";
  WriteFile("Music/theme.ogg");
  PlayMusic("theme.ogg");
  ASSERT_EQ(CurrentMusicName, "theme.ogg");

  FrmTobrel& f = ShownWindow();
  f.picOptions.SetVisible(true);
  Click(f.chkmusic);
  EXPECT_EQ(Account("Music"), "0");
  EXPECT_EQ(CurrentMusicName, "");
  Click(f.chkmusic);
  EXPECT_EQ(Account("Music"), "1");
  EXPECT_EQ(CurrentMusicName, "theme.ogg");
  // SetUp does not reset this index, so the test puts it back; later tests would otherwise run
  // with a local player whose tables they never sized.
  LocalPlayerIndex = 0;
}

TEST_F(TobrelTest, OnScreenLineCountFollowsTheScrollBar) {
  FrmTobrel& f = frmTobrel();
  SizeScreenTextLists(6);
  // Filled to show that changing the line count starts with empty lists. The text must be gone
  // after the change from 6 to 10 lines, although slot 1 exists in both.
  ScreenTextsLeft[1].Text = "vieux";
  f.scrlBltText.SetValue(10);
  EXPECT_EQ(ScreenTextLineCount, 10);
  EXPECT_EQ(ScreenTextsLeft.UBound(), 10);
  EXPECT_EQ(ScreenTextsRight.UBound(), 10);
  EXPECT_EQ(ScreenTextsLeft[1].Text, "");
  EXPECT_EQ(f.txt_lblLines.Caption(), "10");
}

TEST_F(TobrelTest, OptionsPanelDragsWithTheLeftButtonOnly) {
  FrmTobrel& f = ShownWindow();
  f.picOptions.SetVisible(true);
  int32_t x = 0, y = 0;
  f.picOptions.FormPosition(x, y);
  // A press on the panel's background (right edge, below the boxes' text).
  const int32_t px = x + 188, py = y + 300;
  platform::headless::MouseDown(f, px, py);
  platform::headless::MouseMove(f, px + 30, py + 20, platform::vbLeftButton);
  // The panel starts at 0, 120 and the mouse travelled 30 right and 20 down, which gives 30, 140.
  EXPECT_EQ(f.picOptions.Left(), 30);
  EXPECT_EQ(f.picOptions.Top(), 140);
  platform::headless::MouseUp(f, px + 30, py + 20);
  // Moving with the right button held does nothing.
  DragPictureBox(f.picOptions, platform::vbRightButton, 0, 100, 100);
  EXPECT_EQ(f.picOptions.Left(), 30);
  EXPECT_EQ(f.picOptions.Top(), 140);
}

// ---------------------------------------------------------------------------
// Floating frames, side window, escape menu
// ---------------------------------------------------------------------------

TEST_F(TobrelTest, DragStripsMoveTheirFramesUntilReleased) {
  FrmTobrel& f = ShownWindow();
  f.fra_menu.SetVisible(true);
  int32_t x = 0, y = 0;
  f.lblmaskmenu.FormPosition(x, y);
  platform::headless::MouseDown(f, x + 10, y + 10);
  EXPECT_EQ(f.DragImg, FrmTobrel::DragMenu);
  platform::headless::MouseMove(f, x + 30, y + 5, platform::vbLeftButton);
  // Pressed at 10, 10 in the strip and moved to 30, 5, that is 20 right and 5 up: 352 + 20 = 372
  // and 216 - 5 = 211. The next move ends 30 right and 5 down of the press point, so 382 and 221.
  EXPECT_EQ(f.fra_menu.Left(), 372);
  EXPECT_EQ(f.fra_menu.Top(), 211);
  platform::headless::MouseMove(f, x + 40, y + 15, platform::vbLeftButton);
  EXPECT_EQ(f.fra_menu.Left(), 382);
  EXPECT_EQ(f.fra_menu.Top(), 221);
  platform::headless::MouseUp(f, x + 40, y + 15);
  // The release clears both the frame being dragged and the stored DragX, so that a later move
  // finds nothing to drag.
  EXPECT_EQ(f.DragImg, FrmTobrel::DragNone);
  EXPECT_EQ(f.DragX, 0);
  // Moves after the release leave the frame where it is.
  f.lblmaskmenu.FormPosition(x, y);
  // The position was fetched again because the strip has moved with its frame; the old x and y
  // would point somewhere else.
  platform::headless::MouseMove(f, x + 50, y + 12);
  EXPECT_EQ(f.fra_menu.Left(), 382);

  // The quest log drags by its whole surface.
  f.picquete.SetVisible(true);
  f.picquete.FormPosition(x, y);
  platform::headless::MouseDown(f, x + 100, y + 5);
  EXPECT_EQ(f.DragImg, FrmTobrel::DragQuestLog);
  platform::headless::MouseMove(f, x + 90, y + 25, platform::vbLeftButton);
  // 10 left and 20 down from the press point: 400 - 10 = 390 and 288 + 20 = 308.
  EXPECT_EQ(f.picquete.Left(), 390);
  EXPECT_EQ(f.picquete.Top(), 308);
  platform::headless::MouseUp(f, x + 90, y + 25);
}

// A move may be handled while the release that came before it is still queued. The quest log has
// to take that release first; otherwise it would follow the move by 40 pixels each way, to 440,
// 328, with the button already up.
TEST_F(TobrelTest, AQuestLogReleaseWaitingInTheQueueEndsTheDragFirst) {
  FrmTobrel& f = ShownWindow();
  f.picquete.SetVisible(true);
  int32_t x = 0, y = 0;
  f.picquete.FormPosition(x, y);
  platform::headless::MouseDown(f, x + 100, y + 5);
  // Only queues the release. MouseUp would deliver it at once and the case under test would never
  // arise.
  platform::headless::PostMouseUp(f, x + 100, y + 5);
  platform::headless::MouseMove(f, x + 140, y + 45, platform::vbLeftButton);
  EXPECT_EQ(f.DragImg, FrmTobrel::DragNone);
  EXPECT_EQ(f.picquete.Left(), 400);
  EXPECT_EQ(f.picquete.Top(), 288);
}

TEST_F(TobrelTest, FramesCollapseToTheirTitleStripAndClose) {
  FrmTobrel& f = ShownWindow();
  f.fra_fenetre.SetVisible(true);
  f.fra_menu.SetVisible(true);
  Click(f.freduire);
  // 21 is the height of the title strip that stays visible; the second click restores the full
  // 199.
  EXPECT_EQ(f.fra_fenetre.Height(), 21);
  Click(f.freduire);
  EXPECT_EQ(f.fra_fenetre.Height(), 199);
  // The menu opens to 291, taller than its design height.
  Click(f.mreduire);
  // At its design height of 179 the menu is neither collapsed nor fully open, and the first click
  // opens it. Only from 291 does a click collapse it to 21, and the double clicks below switch
  // between the same two heights.
  EXPECT_EQ(f.fra_menu.Height(), 291);
  Click(f.mreduire);
  EXPECT_EQ(f.fra_menu.Height(), 21);
  platform::headless::DoubleClick(f.lblmaskmenu);
  EXPECT_EQ(f.fra_menu.Height(), 291);
  platform::headless::DoubleClick(f.lblmaskmenu);
  EXPECT_EQ(f.fra_menu.Height(), 21);

  Click(f.mfermer);
  EXPECT_FALSE(f.fra_menu.Visible());
  f.fra_menu.SetVisible(true);
  // The last double click left the frame at 21 pixels, so it is opened again for Label11[0] to be
  // within reach of a click.
  f.fra_menu.SetHeight(291);
  Click(f.Label11[0]);
  EXPECT_FALSE(f.fra_menu.Visible());
  // The guild admin panel's "Nom:" caption belongs to the same array.
  f.fra_menu.SetVisible(true);
  // The panel holding this label is not shown, so its handler is called directly instead of
  // through a click. The assertion stops the test before an unset handler would be called.
  ASSERT_TRUE(f.Label11[1].OnClick);
  f.Label11[1].OnClick();
  EXPECT_FALSE(f.fra_menu.Visible());

  Click(f.ffermer);
  EXPECT_FALSE(f.fra_fenetre.Visible());
  // The side window's background closes it too.
  f.fra_fenetre.SetVisible(true);
  ASSERT_TRUE(f.Image3.OnClick);
  f.Image3.OnClick();
  EXPECT_FALSE(f.fra_fenetre.Visible());
  f.fra_fenetre.SetVisible(true);
  // Earlier clicks in this test have left sounds in the log; clearing it lets the single bip.wav
  // of this handler be counted.
  platform::ClearSoundCallLog();
  ASSERT_TRUE(f.lblmaskinvferm.OnClick);
  f.lblmaskinvferm.OnClick();
  EXPECT_FALSE(f.fra_fenetre.Visible());
  EXPECT_EQ(SamplesPlayed("bip.wav"), 1);
}

TEST_F(TobrelTest, EscapeKeyTogglesTheMenuAndHidesTheSideWindow) {
  FrmTobrel& f = ShownWindow();
  f.fra_fenetre.SetVisible(true);
  // One key press does two things: it opens the menu and puts the side window away.
  platform::headless::PressKey(f, platform::vbKeyEscape);
  EXPECT_TRUE(f.fra_menu.Visible());
  EXPECT_FALSE(f.fra_fenetre.Visible());
  platform::headless::PressKey(f, platform::vbKeyEscape);
  EXPECT_FALSE(f.fra_menu.Visible());
  // The quit confirmation is not answered by the key.
  f.FraQuit.SetVisible(true);
  platform::headless::PressKey(f, platform::vbKeyEscape);
  EXPECT_TRUE(f.FraQuit.Visible());
  // A second press makes the number even, so the menu is closed again whichever way the first one
  // moved it. The check with frozen controls relies on starting from a hidden menu.
  platform::headless::PressKey(f, platform::vbKeyEscape);
  f.FraQuit.SetVisible(false);
  // While the controls are frozen the key does nothing.
  ControlsFrozen = true;
  platform::headless::PressKey(f, platform::vbKeyEscape);
  EXPECT_FALSE(f.fra_menu.Visible());
  ControlsFrozen = false;
}

TEST_F(TobrelTest, SideWindowZonesToggleAndSwitchPanels) {
  FrmTobrel& f = ShownWindow();
  Click(f.menu_inv);
  EXPECT_TRUE(f.fra_fenetre.Visible());
  EXPECT_TRUE(f.picInv3.Visible());
  // A second click on the same zone hides the whole window but leaves its panel selected, which is
  // how the zone knows the next click should simply open the window again.
  Click(f.menu_inv);
  EXPECT_FALSE(f.fra_fenetre.Visible());
  EXPECT_TRUE(f.picInv3.Visible());  // stays selected underneath

  Click(f.menu_inv);
  // Shown so that the switch to another panel can be seen to put the quest log away as well.
  f.picquete.SetVisible(true);
  // No server is connected in this test, so the switch must not depend on the request for the list
  // being sent or answered.
  Click(f.menu_who);
  EXPECT_TRUE(f.fra_fenetre.Visible());
  EXPECT_TRUE(f.picWhosOnline.Visible());
  EXPECT_FALSE(f.picInv3.Visible());
  EXPECT_FALSE(f.picquete.Visible());
}

TEST_F(TobrelTest, SideWindowRequestsReachTheServer) {
  testsupport::ScriptedServer server;
  FrmTobrel& f = ShownWindow();
  f.Socket.RemoteHost = testsupport::ScriptedServer::kHost;
  f.Socket.RemotePort = server.Port();
  ASSERT_TRUE(OpenConnection());
  ASSERT_TRUE(server.WaitForClient());

  Click(f.menu_sort);
  // A request without fields is its name, a zero byte and the end byte 0xED. The case of the name
  // is part of it: "spells" here, "ONLINELIST" below.
  EXPECT_TRUE(server.ExpectBytes(std::string("spells") + '\0' + '\xED'));
  // Asks the server again and leaves the window open, unlike menu_inv, whose second click hides
  // it.
  Click(f.menu_sort);
  EXPECT_TRUE(server.ExpectBytes(std::string("spells") + '\0' + '\xED'));
  EXPECT_TRUE(f.fra_fenetre.Visible());

  Click(f.menu_who);
  EXPECT_TRUE(server.ExpectBytes(std::string("ONLINELIST") + '\0' + '\xED'));
  EXPECT_TRUE(f.picWhosOnline.Visible());

  f.picOptions.SetVisible(true);
  Click(f.Label6);
  EXPECT_TRUE(server.ExpectBytes(std::string("getstats") + '\0' + '\xED'));
}

TEST_F(TobrelTest, GuildZoneShowsTheLocalGuild) {
  SizeGameTables(testsupport::Limits({.players = 2}));
  // The last of the two players is the local one, so code that read the first player by mistake
  // would show an empty guild.
  LocalPlayerIndex = 2;
  SetPlayerGuild(2, "Les Loups");
  SetPlayerGuildRank(2, 4);
  FrmTobrel& f = ShownWindow();
  Click(f.menu_guild);
  EXPECT_TRUE(f.picGuild.Visible());
  EXPECT_EQ(f.lblGuild.Caption(), "Les Loups");
  EXPECT_EQ(f.lblRank.Caption(), "4");
  Click(f.menu_guild);
  EXPECT_FALSE(f.fra_fenetre.Visible());
  LocalPlayerIndex = 0;
}

// ---------------------------------------------------------------------------
// Quitting
// ---------------------------------------------------------------------------

TEST_F(TobrelTest, QuitConfirmationCancelHidesIt) {
  FrmTobrel& f = ShownWindow();
  Click(f.Lab_echap);
  // This only asks: it swaps the menu for the confirmation frame. The program ends from Command3,
  // which the next test clicks.
  Click(f.menu_quit);
  EXPECT_FALSE(f.fra_menu.Visible());
  ASSERT_TRUE(f.FraQuit.Visible());
  Click(f.Command4);
  EXPECT_FALSE(f.FraQuit.Visible());
  EXPECT_TRUE(endCodes.empty());
  EXPECT_TRUE(platform::FormIsLoaded<FrmTobrel>());
}

TEST_F(TobrelTest, QuitEndsTheClientEvenWhenAMapTransferWasCutOff) {
  for (const bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "map loading left set" : "no map loading");
    endCodes.clear();
    // Removed so that the Fin value found below was written in this round and not in the one
    // before.
    fs::remove(root / "Config/Updater.ini");
    // Fetched again in each round, because the quit unloads the window and a reference from the
    // first round would be dead.
    FrmTobrel& f = ShownWindow();
    f.FraQuit.SetVisible(true);
    // ShutdownClient returns without doing anything while this flag is set, as the start-up tests
    // show. A confirmed quit must get past that, or a transfer that was cut off would keep the
    // player from leaving.
    MapLoading = loading;
    Click(f.Command3);
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_EQ(ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"), "0");
    EXPECT_FALSE(platform::FormIsLoaded<FrmTobrel>());
  }
}

TEST_F(TobrelTest, CloseBoxIsRefusedWhileAMapLoads) {
  FrmTobrel& f = ShownWindow();
  // The close box gives way to a loading map, whereas the confirmed quit in the test above does
  // not.
  MapLoading = true;
  platform::headless::CloseBox(f);
  EXPECT_TRUE(platform::FormIsLoaded<FrmTobrel>());
  EXPECT_TRUE(endCodes.empty());
  MapLoading = false;
  platform::headless::CloseBox(frmTobrel());
  // One code for two attempts: the refused one must not have asked for the end at all.
  EXPECT_EQ(endCodes, std::vector<int>{0});
  EXPECT_FALSE(platform::FormIsLoaded<FrmTobrel>());
}

// ---------------------------------------------------------------------------
// Socket data arrival
// ---------------------------------------------------------------------------

TEST_F(TobrelTest, DataArrivalDispatchesOnlyWhileConnected) {
  std::vector<std::string> seen;
  // Stands in for the client's own handling of this packet and keeps its first value; Text(1) is
  // the "32" sent below, field 0 being the packet's name.
  ScopedPacketHandler recorder("picvalue", [&seen](const PacketFields& fields) { seen.push_back(fields.Text(1)); });
  testsupport::ScriptedServer server;
  FrmTobrel& f = frmTobrel();
  f.Socket.RemoteHost = testsupport::ScriptedServer::kHost;
  f.Socket.RemotePort = server.Port();
  ASSERT_TRUE(OpenConnection());
  ASSERT_TRUE(server.WaitForClient());

  // Connected: the event hands the bytes to the receive step.
  server.SendPacket("picvalue", {"32"});
  EXPECT_TRUE(testsupport::PumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"32"});

  // Bytes that wait in a socket that is no longer connected are left alone.
  auto handler = f.Socket.OnDataArrival;
  // With the handler in place the pump would pass these bytes on while the socket was still
  // connected. Taking it off lets them wait in the socket until the connection has closed.
  f.Socket.OnDataArrival = nullptr;
  server.SendPacket("picvalue", {"64"});
  server.CloseClient();
  // Both conditions are needed: with a live connection or an empty socket the call below would not
  // reach the case under test.
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return f.Socket.State() != platform::Socket::Connected && f.Socket.BytesReceived() > 0; }));
  f.Socket.OnDataArrival = handler;
  const int64_t waiting = f.Socket.BytesReceived();
  f.Socket.OnDataArrival(waiting);
  // The three checks belong together: the packet was not dispatched, its bytes are still in the
  // socket, and none were moved to the client's own receive buffer.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(f.Socket.BytesReceived(), waiting);
  EXPECT_EQ(PendingReceiveBytes(), 0u);
}

// ---------------------------------------------------------------------------
// Weather ramps
// ---------------------------------------------------------------------------

TEST_F(TobrelTest, WeatherRampsThickenUntilEveryDropIsPlaced) {
  struct Ramp {
    const char* name;
    platform::TimerControl FrmTobrel::*timer;
    // Points at the global index that the timer moves on, as drops does at the table it fills, so
    // rain and snow can share one loop.
    int32_t* next;
    platform::VbArray<WeatherDropRecord>* drops;
  };
  const Ramp ramps[] = {{"rain", &FrmTobrel::tmrRainDrop, &NextRainDrop, &RainDrops},
                        {"snow", &FrmTobrel::tmrSnowDrop, &NextSnowDrop, &SnowDrops}};
  // Time passes only through Advance, so the ramps run without waiting. Each round advances by the
  // current interval, which makes the timer due once.
  platform::FakeClock clock;
  FrmTobrel& f = frmTobrel();
  for (const Ramp& r : ramps) {
    SCOPED_TRACE(r.name);
    platform::TimerControl& timer = f.*r.timer;
    WeatherIntensity = 50;
    WeatherDropCapacity = 50;
    RainDrops.ReDim(1, 50);
    SnowDrops.ReDim(1, 50);
    *r.next = 1;
    timer.SetInterval(200);
    timer.SetEnabled(true);
    std::vector<int32_t> intervals;
    int ticks = 0;
    while (timer.Enabled() && ticks < 200) {
      const int32_t before = *r.next;
      intervals.push_back(timer.Interval());
      clock.Advance(timer.Interval());
      platform::DoEvents();
      // Counts a round only if a drop was placed or the ramp stopped, so a pass through the
      // message loop in which the timer did not act is not taken for a tick.
      if (*r.next != before || !timer.Enabled()) ++ticks;
    }
    // Drops 1 to 50, one a tick, then the 51st tick stops the ramp.
    EXPECT_EQ(ticks, 51);
    EXPECT_EQ(*r.next, 51);
    EXPECT_FALSE(timer.Enabled());
    ASSERT_GE(intervals.size(), 20u);
    // Each interval is noted before its tick. They fall by 10 from 200 and reach 30 at index 17
    // (200 - 170); index 18 shows that they stay there.
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(intervals[i], 200 - 10 * static_cast<int32_t>(i)) << i;
    EXPECT_EQ(intervals[18], 30);
    EXPECT_EQ(intervals.back(), 30);
    // Every drop was placed in the top or left quarter of the map.
    for (int32_t i = 1; i <= 50; ++i) {
      const WeatherDropRecord& d = (*r.drops)[i];
      // A placed drop is marked with -1, not 1, so a comparison with 1 would miss it.
      EXPECT_EQ(d.Active, -1) << i;
      EXPECT_TRUE(d.X >= 1 && d.Y >= 1) << i;
    }
  }
  // Tables smaller than the intensity: the ramp stops at their end.
  WeatherIntensity = 2'000'000'000;
  // Only three places for an enormous intensity: the capacity has to stop the ramp, or the fourth
  // drop would fall outside the table. NextRainDrop ends at 4, one past the last place, just as it
  // ended at 51 above.
  WeatherDropCapacity = 3;
  RainDrops.ReDim(1, 3);
  NextRainDrop = 1;
  f.tmrRainDrop.SetInterval(200);
  f.tmrRainDrop.SetEnabled(true);
  // Four ticks are enough, three to place the drops and one to stop; ten is only an upper bound
  // for the loop.
  for (int i = 0; i < 10 && f.tmrRainDrop.Enabled(); ++i) {
    clock.Advance(f.tmrRainDrop.Interval());
    platform::DoEvents();
  }
  EXPECT_FALSE(f.tmrRainDrop.Enabled());
  EXPECT_EQ(NextRainDrop, 4);
  // SetUp does not touch the weather globals, so the test leaves them with no intensity and empty
  // tables for the tests that follow.
  WeatherIntensity = 0;
  WeatherDropCapacity = 0;
  RainDrops.ReDim(1, 0);
  SnowDrops.ReDim(1, 0);
}

}  // namespace
