/*
 * Builds a table of named window states, each with a function that opens one window and brings it
 * into that state, for a check to draw and inspect. The caller first runs PrepareRenderFixture,
 * which sets up a headless backend, a folder of files and the game's global tables. It then takes
 * entries from RenderStates and calls their functions, and at the end runs EndRenderFixture to let
 * everything go. The functions capture nothing: they work on the global windows and tables, mostly
 * by feeding server packets to DispatchPacket, clicking controls or writing records directly.
 * MayCover and MayOverflow tell the check which overlaps and overflows an entry accepts.
 */
#include "render_states.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modMain.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "protocol/client_tcp.h"
#include "protocol/dispatch.h"
#include "service_windows/frmBanCompte.h"
#include "service_windows/frmCraft.h"
#include "service_windows/frmFixItem.h"
#include "service_windows/frmIndex.h"
#include "service_windows/frmMapReport.h"
#include "service_windows/frmMiniJeux.h"
#include "service_windows/frmNpcEditor.h"
#include "service_windows/frmPlayerTrade.h"
#include "service_windows/frmSocial.h"
#include "service_windows/frmStoreCraft.h"
#include "service_windows/frmTrade.h"
#include "service_windows/frmVASK.h"
#include "service_windows/frmadmin.h"
#include "service_windows/frmbank.h"
#include "service_windows/frmsprites.h"
#include "demo_art.h"
#include "demo_world.h"
#include "support/game_limits.h"
#include "support/scripted_server.h"
#include "windows/frmMainMenu.h"
#include "windows/frmMotDePasse.h"
#include "windows/frmNewChar.h"
#include "windows/frmSand.h"
#include "windows/frmServerChooser.h"
#include "windows/frmTobrel.h"
#include "windows/frmTobrel_inventory.h"
#include "windows/frmTobrel_play.h"
#include "windows/frmsplash.h"

namespace {

// The index of the local player in Players. PrepareRenderFixture also puts it in LocalPlayerIndex,
// so the windows and the inventory set up there speak of the same record.
constexpr int32_t kMe = 1;
// The item in inventory slot 1, the one whose description the item states show.
constexpr int32_t kSword = 1;
constexpr int32_t kShield = 2;
// The number of items the tables are sized for, and the modulus that keeps made-up item numbers
// between 1 and 30. States write fixed item numbers up to 12, and the inventory goes up to item
// 27, so a smaller value needs those checked.
constexpr int32_t kItems = 30;

// Made by PrepareRenderFixture and held until EndRenderFixture, so it is there while the states in
// between are opened and their windows unloaded.
std::unique_ptr<platform::headless::DialogResponder> responder;
// The message or input box of the state being checked.
std::unique_ptr<platform::DialogForm> box;

// A pattern ending in '*' matches by prefix, any other must equal the whole name, and case counts.
// "Picture1*" compares its first eight characters, so it accepts "Picture1(9)" but not "picture1";
// "*" alone accepts any name. A name shorter than the prefix compares unequal. The empty test
// comes first because back() needs at least one character.
bool NameMatches(const std::string& pattern, const std::string& name) {
  if (!pattern.empty() && pattern.back() == '*')
    return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == name;
}

// Plays the server's part: the packet is framed as it would travel, then handed to the client's
// own dispatcher, so a window fills through the same handler as in a real game. The fields go in
// as they are, so text with accents must already be in Windows-1252.
void Dispatch(std::string_view name, const std::vector<std::string>& fields = {}) {
  std::string packet = testsupport::FramePacket(name, fields);
  packet.pop_back();  // the end byte: the receive step cuts it off
  DispatchPacket(packet);
}

// Returns the form under its own type, not as a platform::Form, so a caller can go on to its
// controls and methods in the same expression.
template <class F>
F& Shown(F& form) {
  form.Show();
  return form;
}

// The form lives in `box`, and the assignment destroys the one before it. The reference returned
// is therefore good until the next message or input box is made, or until EndRenderFixture.
platform::Form& MessageBox(std::string_view utf8, int flags, std::string_view title = "Kavren") {
  box = std::make_unique<platform::DialogForm>(platform::DialogForm::Kind::Message, platform::Utf8ToWin1252(utf8),
                                               platform::Utf8ToWin1252(title), flags, "");
  return *box;
}

// A box whose text the client made itself, in its own characters.
platform::Form& MessageBoxOf(const std::string& text, int flags) {
  // The text goes in without a conversion, unlike in MessageBox: it is already in Windows-1252,
  // and reading it as UTF-8 a second time would spoil its accents.
  box = std::make_unique<platform::DialogForm>(platform::DialogForm::Kind::Message, text, "Kavren", flags, "");
  return *box;
}

// Shares `box` with the message boxes, so opening one kind ends the other. The last argument, the
// text the box starts with, is empty.
platform::Form& InputBox(std::string_view utf8, std::string_view title) {
  box = std::make_unique<platform::DialogForm>(platform::DialogForm::Kind::Input, platform::Utf8ToWin1252(utf8),
                                               platform::Utf8ToWin1252(title), platform::vbOKCancel, "");
  return *box;
}

// The game window as the player sees it while playing: its game screen
// shown, the side window on one panel.
FrmTobrel& Playing() {
  FrmTobrel& f = frmTobrel();
  f.Show();
  f.picScreen.SetVisible(true);
  return f;
}

// The game window with one of its floating panels shown.
template <class Panel>
FrmTobrel& WithPanel(Panel FrmTobrel::*panel) {
  // Builds on Playing, so the panel is drawn over the game screen as it would be in play.
  FrmTobrel& f = Playing();
  (f.*panel).SetVisible(true);
  return f;
}

// The tab is chosen before the window is shown. The numbers come from Frmadmin's own page
// constants; the "Serveur" state skips this function and takes the page the window opens on.
Frmadmin& AdminPage(int page) {
  Frmadmin& f = frmadmin();
  f.SSTab1.SetTab(page);
  return Shown(f);
}

// Takes the menu label as a pointer to member and clicks it, so the panel opens through the
// window's own click handling and not by setting its visibility here.
FrmTobrel& SidePanel(platform::Label FrmTobrel::*zone) {
  FrmTobrel& f = Playing();
  platform::headless::Click(f.*zone);
  return f;
}

// Names enough to fill any list past what it shows.
std::string NameNumber(const char* stem, int32_t n) { return std::string(stem) + " " + std::to_string(n); }

// A "name list" packet's fields: the index of the last field, then the
// names from field `first` on.
std::vector<std::string> Listed(const char* stem, int32_t count, int32_t first, std::vector<std::string> lead = {}) {
  // The first entry is the index of the last field, with the packet's name counted as field 0. For
  // 30 names from field 2 on that is 2 + 30 - 1 = 31: this entry is field 1 and the names are
  // fields 2 to 31. Whatever stands in `lead` moves the names on, so `first` must be 2 plus the
  // size of `lead`.
  std::vector<std::string> fields = {std::to_string(first + count - 1)};
  fields.insert(fields.end(), lead.begin(), lead.end());
  for (int32_t n = 1; n <= count; ++n) fields.push_back(NameNumber(stem, n));
  return fields;
}

// A text of many lines, longer than any box shows.
std::string LongText(std::string_view utf8, int repeats) {
  std::string text;
  // The copies are joined by one space with none at the end, and the result is in Windows-1252.
  // Zero repeats give an empty text.
  for (int i = 0; i < repeats; ++i) text += (i > 0 ? " " : "") + platform::Utf8ToWin1252(utf8);
  return text;
}

// The character creation window as the server's class list opens it.
FrmNewChar& OpenNewCharacter() {
  // Per class: name, seven values, male sprite, female sprite, locked.
  Dispatch("newcharclasses", {"1",    "Guerrier", "1500", "200", "100", "15", "14", "13", "12", "1", "0", "0",
                              "Mage", "600",      "800",  "100", "12",  "12", "13", "16", "2",  "0", "0"});
  return frmNewChar();
}

// A chat line longer than the chat box shows: names with underscores,
// capitals with accents, letters with tails.
std::string AccentedChatLine() { return LongText("Élodie_du_Nord : ÉTAT ÀÇÈÊËÎÏÔÙÛÜŸ, gçpqjy |", 3); }

// A long game's chat: the players' lines (in pieces of 50 characters, as
// the chat packet brings them) and the game's own, some longer than a line.
void FillChatHistory() {
  static const char* const kLines[] = {
      "Voyageur 3 dit : salut !",
      "Bienvenue sur Kavren ! Le serveur redémarre ce soir à 22 h pour une mise à jour des cartes du Nord.",
      "Brunehilde : quelqu'un pour la quête du col ? On part de la forge dans dix minutes, prévoyez des potions.",
      "Vous avez reçu 120 pièces d'or.",
      "Vous n'êtes pas autorisé à utiliser cette commande.",
      "Aldebert a rejoint la guilde des Marcheurs du Nord : souhaitez-lui la bienvenue et n'oubliez pas la "
      "réunion de demain soir devant la grande porte de Valbrume, après la relève de la garde.",
      "Le forgeron du village a besoin d'aide : ses soufflets sont percés et le charbon manque depuis l'hiver.",
      "AVANT Tout, LT et Wagon : vous avez vu le Yéti ?",
      "Votre screenshot est enregistré.",
      "Mémorisation de la magie effectuée !",
      "Théodebert (à tous) : vends Lame des anciens rois, 4 000 pièces, ou échange contre un Bouclier du Nord "
      "en bon état.",
      "ok",
  };
  // Forty entries drawn from twelve texts, so the texts come round a little more than three times.
  // Twelve is even, so a given text takes the same route each time round: those at even positions
  // go through the chat packet, the others straight to AddChatText. A change to an odd number of
  // texts would mix the routes.
  for (size_t n = 0; n < 40; ++n) {
    const std::string text = platform::Utf8ToWin1252(kLines[n % std::size(kLines)]);
    const int32_t colour = static_cast<int32_t>(n % 7 == 0 ? 12 : n % 3 == 0 ? 14 : 15);
    if (n % 2 == 0) {
      Dispatch("saymsg", {text, std::to_string(colour)});
    } else {
      AddChatText(text, colour);
    }
  }
}

// Eight pastes of a 32,000-character clipboard of words.
std::string EightPastes() {
  // Converted before it is repeated, so that one character is one byte and the sizes below count
  // characters. In UTF-8 the accented letter would take two bytes, and the cut could fall inside
  // it.
  const std::string sentence =
      platform::Utf8ToWin1252("Le forgeron du village a besoin d'aide : ses soufflets sont percés. ");
  std::string clipboard;
  while (clipboard.size() < 32000) clipboard += sentence;
  // The sentence has 68 characters, so the loop stops at 471 copies, or 32,028 characters, and the
  // last 28 are cut off. Eight of these make 256,000 characters.
  clipboard.resize(32000);
  std::string text;
  for (int i = 0; i < 8; ++i) text += clipboard;
  return text;
}

// The chat history filled, shown from its line `page` times a page down.
FrmTobrel& ChatHistoryPage(int32_t page) {
  // The history is added when the state is opened, on top of what the chat box holds already. The
  // view is then put on the first line before scrolling, as the page offset is counted from there:
  // with 10 visible lines, page 3 begins 30 lines down.
  FrmTobrel& f = Playing();
  FillChatHistory();
  f.txtchat.SetViewStart(0);
  f.txtchat.ScrollLines(page * f.txtchat.VisibleLines());
  return f;
}

// The chat line holding 150 characters, focused, the last `selected` of
// them selected (the caret at the end).
FrmTobrel& LongChatLine(int32_t selected) {
  FrmTobrel& f = Playing();
  // The line is padded until it has at least 150 characters, then cut to exactly 150. The
  // selection below counts back from that length, so the two numbers must stay the same.
  std::string line = platform::Utf8ToWin1252("/g Brunehilde, on se retrouve à la forge du village après la relève : ");
  while (line.size() < 150) line += platform::Utf8ToWin1252("prévoyez des potions et du charbon ");
  line.resize(150);
  f.txtMyTextBox.SetText(line);
  // Focus comes before the selection, since taking the focus can select a box's whole text and
  // undo a selection made earlier. With `selected` at 40 the selection starts at 110 and ends at
  // 150; with 0 it is an empty one at 150, the caret after the last character.
  f.txtMyTextBox.SetFocus();
  f.txtMyTextBox.SetSelStart(150 - selected);
  f.txtMyTextBox.SetSelLength(selected);
  return f;
}

// The shop as the server opens it: the first tab full, the others in part,
// repairs paid in item 3.
platform::Form& OpenShop() {
  // Three leading fields, the third being the item that repairs are paid in, then four fields per
  // offer, tab after tab. The offers have no number of their own in the packet, so their position
  // tells them apart.
  std::vector<std::string> fields = {"1", "1", "3"};
  for (int32_t tab = 1; tab <= TradeTabCount; ++tab) {
    for (int32_t offer = 1; offer <= TradeTabOffers; ++offer) {
      // Offers left empty are still sent, as four zeros. Leaving them out would move the later
      // offers, and the tabs after them, to the wrong places.
      const bool filled = tab == 1 || offer <= 10;
      // Stays between 1 and kItems. Offer 4 of tab 1 gives item 1 + 5 % 30 = 6, one piece for 5 *
      // 4 = 20 of item 3; offer 29 of that tab would come round to item 1.
      const int32_t item = 1 + (offer + tab) % kItems;
      // Asked: gold; given: one of the items.
      for (int32_t v : {filled ? 3 : 0, filled ? 5 * offer : 0, filled ? item : 0, filled ? 1 : 0})
        fields.push_back(std::to_string(v));
    }
  }
  Dispatch("trade", fields);
  return frmTrade();
}

}  // namespace

// A pair in `covers` has a direction: its first pattern is for the control drawn later, its second
// for the one beneath. {"tmpsquete", "picInv3"} lets the countdown lie over the panel but not the
// panel over the countdown. With no pairs listed the answer is no.
bool RenderState::MayCover(const std::string& later, const std::string& covered) const {
  for (const auto& [a, b] : covers) {
    if (NameMatches(a, later) && NameMatches(b, covered)) return true;
  }
  return false;
}

// Matches a control's name against the fourth part of a state's entry, by the same rules as the
// covers. An entry that leaves this part out accepts no overflow.
bool RenderState::MayOverflow(const std::string& name) const {
  for (const std::string& pattern : overflows) {
    if (NameMatches(pattern, name)) return true;
  }
  return false;
}

// The order matters here. The backend is chosen before anything uses the platform, the folder is
// filled before the application path points to it, the path is set before the item pictures are
// loaded from it, and the tables are sized before their records are written.
void PrepareRenderFixture(testsupport::FixtureFolder& folder) {
  platform::SelectBackend(platform::BackendKind::Headless);
  platform::headless::SetScreenSize(1024, 768);
  responder = std::make_unique<platform::headless::DialogResponder>();
  testsupport::FixtureLayout layout;
  layout.servers.clear();  // the chooser's probe ends at once
  folder.LayOut(layout);
  // The windows wear the demonstration's theme: every picture a window
  // looks up is there, as a player's folder has them.
  const std::string theme = std::string(demo::kThemeFolder + 1);
  // Themes.ini and ThemeFolder get the theme's path whole, while `theme` above leaves out its
  // first character to give a path relative to the fixture folder. Both must come from the same
  // constant, or the windows would look for pictures in one folder while these lines fill another.
  folder.SetIni("Themes.ini", "Themes", "Theme", demo::kThemeFolder);
  folder.SetIni(theme + "/Couleur.ini", "FOND", "R", "232");
  folder.SetIni(theme + "/Couleur.ini", "FOND", "V", "220");
  folder.SetIni(theme + "/Couleur.ini", "FOND", "B", "188");
  // Static, so the pictures are made once in a run however often the fixture is prepared; the
  // files are written again each time, since the folder is the caller's.
  static const std::vector<demo::Picture> pictures = demo::ThemePictures();
  for (const demo::Picture& p : pictures) folder.WriteSurface(p.path, p.picture);
  folder.WriteSurface("GFX/items.png", demo::ItemSheet());
  platform::SetAppPath(folder.Root());
  // A window's request to end the program goes to a handler that does nothing, so the check can
  // carry on after it.
  platform::SetEndProgramHandler([](int) {});
  ThemeFolder = demo::kThemeFolder;
  // The icons the shop, bank and craft windows copy, as entering the game
  // loads them.
  ItemsSurface = LoadSurfaceFromFile(platform::AppPath() + "\\GFX\\items.png", ItemsSurfaceDesc);
  // Globals outlive a state, so the loading flag and the connection are put back to a known value
  // here and not taken as they were left.
  MapLoading = false;
  CloseSocket();

  // Sizes the tables that the code below and the states index from 1. The limits must cover what
  // they write: spells up to 40, which the spells state also sends, Players[2] in the chat states,
  // and Npcs[1], Crafts[1] and Crafts[2] in the editors.
  SizeGameTables(testsupport::Limits({.players = 4,
                                      .items = kItems,
                                      .npcs = 3,
                                      .shops = 2,
                                      .spells = 40,
                                      .maps = 40,
                                      .mapItems = 2,
                                      .lastX = 3,
                                      .lastY = 3,
                                      .level = 10,
                                      .crafts = 12}));
  LocalPlayerIndex = kMe;
  PlayerRecord& me = Players[kMe];
  me.Name = "Aldebert";
  me.AccessLevel = 5;
  static const char* const kItemNames[] = {"Lame des anciens rois", "Bouclier du Nord",  "Pièce d'or",
                                           "Potion de vie",         "Arc de chasse",     "Casque de fer",
                                           "Cuir de loup",          "Hache de bûcheron", "Anneau de jade"};
  // Nine names serve thirty items. The first nine items have the plain name and later ones add
  // their number, so the names stay distinct: item 10 takes the first stem again and becomes "Lame
  // des anciens rois 10".
  for (int32_t n = 1; n <= kItems; ++n) {
    const char* stem = kItemNames[(n - 1) % std::size(kItemNames)];
    Items[n].Name =
        platform::Utf8ToWin1252(n <= static_cast<int32_t>(std::size(kItemNames)) ? stem : NameNumber(stem, n));
    // The remainder keeps the picture number within the sheet written above, whatever kItems is.
    Items[n].Picture = (n - 1) % demo::kItemPictures;
    Items[n].Param1 = 100;
    Items[n].Param2 = 10;
    Items[n].ClassReq = -1;  // any class
  }
  Items[3].Type = 12;  // the gold the shop repairs for
  for (int32_t n = 1; n <= 40; ++n) Spells[n].Name = platform::Utf8ToWin1252(NameNumber("Boule de feu", n));
  // Slot 1 holds the sword with a durability of its own, and slot 6 a stack of three shields; the
  // loop below fills the remaining slots up to 24 and must leave these two out.
  me.Inv[1].ItemNum = kSword;
  me.Inv[1].Amount = 1;
  me.Inv[1].Durability = 120;
  me.Inv[6].ItemNum = kShield;
  me.Inv[6].Amount = 3;
  for (int32_t slot : {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) {
    // Gives item 5 to slot 2 and item 27 to slot 24. With thirty items the remainder does not come
    // round here, so these slots hold different items.
    me.Inv[slot].ItemNum = 1 + (slot + 2) % kItems;
    me.Inv[slot].Amount = 1;
    me.Inv[slot].Durability = 40;
  }
}

// Undoes the fixture: the box owned here goes first, then the item pictures and the connection,
// then the windows. The end handler that does nothing and the responder are kept until the windows
// are unloaded, so both are still in place if unloading one calls on them.
void EndRenderFixture() {
  box.reset();
  ItemsSurface = platform::Surface();
  CloseSocket();
  platform::UnloadAllForms();
  platform::SetEndProgramHandler({});
  responder.reset();
}

// Each entry gives the window's name, the state's name, the function that opens it, then
// optionally the pairs that may cover each other and the controls that may overflow, in that
// order. Building the list opens nothing. The functions spell out platform::Form& as their return
// type because the windows they return are of different types. They need a prepared fixture, and
// what one leaves in the windows or tables is there for the next until the fixture is renewed.
std::vector<RenderState> RenderStates() {
  std::vector<RenderState> s = {
      // --- Front end ------------------------------------------------------------------------
      {"frmsplash", "loading", []() -> platform::Form& { return Shown(frmsplash()); }},
      {"frmsplash", "connecting",
       []() -> platform::Form& {
         // The status is set before the window is shown, so the splash has this text when it
         // appears.
         SetSplashStatus("Connexion au Serveur...");
         return Shown(frmsplash());
       }},
      {"frmServerChooser", "probing", []() -> platform::Form& { return frmServerChooser(); }},
      {"frmServerChooser", "offline",
       []() -> platform::Form& {
         // The labels are set by hand to what the window says when the server does not answer; no
         // probe is waited for. The texts come from chooser_text, so they follow the client's own
         // wording.
         FrmServerChooser& f = frmServerChooser();
         f.Label3.SetVisible(false);
         f.lab_off.SetCaption(chooser_text::Offline());
         f.lab_info.SetCaption(chooser_text::RetryLater());
         return f;
       }},
      {"frmServerChooser", "online",
       []() -> platform::Form& {
         FrmServerChooser& f = frmServerChooser();
         f.Label3.SetVisible(false);
         // Two separate labels hold the server's state, so the offline one is hidden as the online
         // one is shown.
         f.lab_off.SetVisible(false);
         f.lab_ON.SetVisible(true);
         f.lab_ON.SetCaption(chooser_text::Online());
         f.lab_info.SetCaption(platform::Utf8ToWin1252("Actuellement, 128 joueur(s) connecté(s)."));
         return f;
       }},
      {"frmSand", "welcome", []() -> platform::Form& { return Shown(frmSand()); }},
      {"frmMainMenu", "login", []() -> platform::Form& { return Shown(frmMainMenu()); }},
      {"frmMainMenu", "account selected",
       []() -> platform::Form& {
         // The focus selects the box's whole text, which typing replaces.
         FrmMainMenu& f = Shown(frmMainMenu());
         f.txtName.SetText("Aldebert");
         f.txtName.SetFocus();
         return f;
       }},
      {"frmMainMenu", "new account",
       []() -> platform::Form& {
         FrmMainMenu& f = frmMainMenu();
         f.Show();
         platform::headless::Click(f.lbl_creer);
         return f;
       }},
      {"frmMainMenu", "characters",
       []() -> platform::Form& {
         // The login request hid its panel; the answer shows the list.
         Shown(frmMainMenu()).HidePanelForRequest(MainMenuPanel::Login);
         // Three fields per character slot: name, class, level. The middle slot is free, sent as
         // two empty texts and level 0, so the list is seen with a gap between two characters.
         Dispatch("allchars", {"Aldebert", "Guerrier", "12", "", "", "0", "Brunehilde", "Mage", "3"});
         return frmMainMenu();
       }},
      {"frmNewChar", "creation", []() -> platform::Form& { return OpenNewCharacter(); }},
      // The name box holding capitals with accents and letters with tails, as
      // many as a name may have.
      {"frmNewChar", "accented name",
       []() -> platform::Form& {
         FrmNewChar& f = OpenNewCharacter();
         f.txtName.SetText("Élodie ÀÇÈÊŸ gçpqjy"_cp);
         return f;
       }},
      {"frmMotDePasse", "prompt", []() -> platform::Form& { return Shown(frmMotDePasse()); }},
      // The prompt's box has no length bound: eight pastes of 32,000
      // characters, the caret at the end.
      {"frmMotDePasse", "a long paste",
       []() -> platform::Form& {
         FrmMotDePasse& f = Shown(frmMotDePasse());
         f.txtpass.SetFocus();
         // The first 32,000 characters of EightPastes are the clipboard it was built from.
         // Pressing Ctrl+V eight times in the focused box then gives the same 256,000 characters,
         // but through the box's own paste handling, each paste going in at the caret the last one
         // left.
         platform::SetClipboardText(EightPastes().substr(0, 32000));
         for (int i = 0; i < 8; ++i) platform::headless::PressKey(f, 'V', platform::vbCtrlMask);
         return f;
       }},

      // --- Game window ------------------------------------------------------------------------
      {"frmTobrel", "playing", []() -> platform::Form& { return Playing(); }},
      // More chat than the box shows: its bar is the player's way back.
      {"frmTobrel", "chat history",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         for (int32_t n = 1; n <= 30; ++n) {
           AddChatText(platform::Utf8ToWin1252(NameNumber("Voyageur", n) + " dit : rendez-vous à la forge ce soir."),
                       n % 3 == 0 ? 14 : 15);
         }
         return f;
       }},
      // A number sent whole: the chat packet brings it in pieces of 50
      // characters, a line each, and a piece wider than the box is cut where
      // its line is full.
      {"frmTobrel", "chat history, a long word",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         std::string digits;
         // The digits 0 to 9 over and over, 150 characters with no space in them, so there is no
         // word break for the box to use.
         for (int32_t n = 0; n < 150; ++n) digits += static_cast<char>('0' + n % 10);
         for (int32_t n = 1; n <= 3; ++n) {
           // With "Voyageur 1 dit : " in front the text has 167 characters, which makes three
           // pieces of 50 and one of 17. The digits alone make exactly three pieces, so both a
           // short last piece and a full one are drawn.
           Dispatch("saymsg", {NameNumber("Voyageur", n) + " dit : " + digits, "15"});
           Dispatch("saymsg", {digits, "14"});
         }
         return f;
       }},
      // A long history, read back page by page from its first line.
      {"frmTobrel", "chat history, many lines", []() -> platform::Form& { return ChatHistoryPage(0); }},
      {"frmTobrel", "chat history, many lines, page 2", []() -> platform::Form& { return ChatHistoryPage(1); }},
      {"frmTobrel", "chat history, many lines, page 3", []() -> platform::Form& { return ChatHistoryPage(2); }},
      {"frmTobrel", "chat history, many lines, page 4", []() -> platform::Form& { return ChatHistoryPage(3); }},
      {"frmTobrel", "chat history, many lines, page 5", []() -> platform::Form& { return ChatHistoryPage(4); }},
      {"frmTobrel", "chat history, many lines, page 6", []() -> platform::Form& { return ChatHistoryPage(5); }},
      {"frmTobrel", "chat history, many lines, page 7", []() -> platform::Form& { return ChatHistoryPage(6); }},
      {"frmTobrel", "chat history, many lines, page 8", []() -> platform::Form& { return ChatHistoryPage(7); }},
      {"frmTobrel", "chat history, many lines, page 9", []() -> platform::Form& { return ChatHistoryPage(8); }},
      {"frmTobrel", "chat history, many lines, page 10", []() -> platform::Form& { return ChatHistoryPage(9); }},
      {"frmTobrel", "chat history, many lines, page 11", []() -> platform::Form& { return ChatHistoryPage(10); }},
      // The chat line full (150 characters), the caret at its end, and then
      // with the message's last words selected.
      {"frmTobrel", "chat line, a long message", []() -> platform::Form& { return LongChatLine(0); }},
      {"frmTobrel", "chat line, a long message, part selected", []() -> platform::Form& { return LongChatLine(40); }},
      // A line of the history selected by the player, to be copied: a word
      // double-clicked, then a click with Shift past the line's end.
      {"frmTobrel", "chat history, a line selected",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         for (int32_t n = 1; n <= 30; ++n) {
           AddChatText(platform::Utf8ToWin1252(NameNumber("Voyageur", n) + " dit : rendez-vous à la forge ce soir."),
                       n % 3 == 0 ? 14 : 15);
         }
         int32_t x = 0, y = 0;
         f.txtchat.FormPosition(x, y);
         // The row height is taken from the box's font, so the click lands on a line whatever the
         // font is.
         const int32_t row = platform::LineHeightOf(f.txtchat.Font());
         x += 40;
         // The middle of the last row but one, below a margin of 2. With 10 visible rows of height
         // 14 that is 2 + 14 * 8 + 7 = 121 from the top of the box.
         y += 2 + row * (f.txtchat.VisibleLines() - 2) + row / 2;
         // The last argument of MouseDown is the click count. A double click is sent as a player's
         // mouse gives it: a press and release counted 1, then a press counted 2, which selects
         // the word.
         platform::input::MouseDown(f, x, y, platform::vbLeftButton, 0, 1);
         platform::input::MouseUp(f, x, y, platform::vbLeftButton, 0);
         platform::input::MouseDown(f, x, y, platform::vbLeftButton, 0, 2);
         platform::input::MouseUp(f, x, y, platform::vbLeftButton, 0);
         // x already has 40 added, so x - 40 is the box's left edge again, and the result lies 40
         // inside its right edge. Shift with the click keeps the start of the selection and moves
         // its end there.
         const int32_t pastEnd = x - 40 + f.txtchat.Width() - 40;
         platform::input::MouseDown(f, pastEnd, y, platform::vbLeftButton, platform::vbShiftMask, 1);
         platform::input::MouseUp(f, pastEnd, y, platform::vbLeftButton, platform::vbShiftMask);
         return f;
       }},
      // The chat line in the design's font, and in the overlay's "Fixedsys"
      // named by Ecriture.ini, whose line is taller than the box.
      {"frmTobrel", "chat line, accents",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         f.txtMyTextBox.SetText(AccentedChatLine());
         return f;
       }},
      {"frmTobrel", "chat line, accents in Fixedsys",
       []() -> platform::Form& {
         // Written to the file under the application path, so the setting lasts as long as that
         // folder does and would reach later windows that read it. It has to be there before the
         // window is loaded again below.
         WriteIniValue("POLICE", "PoliceChat", "Fixedsys", platform::AppPath() + "\\Config\\Ecriture.ini");
         // The window reads its fonts when it loads (the fixture loaded it).
         frmTobrel().Unload();
         FrmTobrel& f = Playing();
         f.txtMyTextBox.SetText(AccentedChatLine());
         return f;
       }},
      // The inventory's boxes slide in a panel that scrolls inside its view.
      {"frmTobrel", "inventory", []() -> platform::Form& { return SidePanel(&FrmTobrel::menu_inv); }, {}, {"Picture9"}},
      // The panel opens with the server's answer: forty slots, some free.
      {"frmTobrel", "spells",
       []() -> platform::Form& {
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_sort);
         std::vector<std::string> slots;
         // Each slot holds the spell of its own number, except that every seventh is sent as 0,
         // meaning free: slots 7, 14, 21, 28 and 35 of the forty.
         for (int32_t slot = 1; slot <= SpellSlots; ++slot) slots.push_back(std::to_string(slot % 7 == 0 ? 0 : slot));
         Dispatch("spells", slots);
         return f;
       }},
      {"frmTobrel", "online list",
       []() -> platform::Form& {
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_who);
         // The number of players, then a name and a number for each, so 30 players make 61 fields.
         std::vector<std::string> fields = {"30"};
         for (int32_t n = 1; n <= 30; ++n) {
           fields.push_back(NameNumber("Voyageur", n));
           fields.push_back(std::to_string(n));
         }
         Dispatch("onlinelist", fields);
         return f;
       }},
      {"frmTobrel", "guild", []() -> platform::Form& { return SidePanel(&FrmTobrel::menu_guild); }},
      {"frmTobrel", "guild admin",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         // The panel is reached without a menu click: ClearPic is called first, then both the
         // frame and the panel are made visible.
         f.ClearPic();
         f.fra_fenetre.SetVisible(true);
         f.picGuildAdmin.SetVisible(true);
         return f;
       }},
      // The name box has no length bound: eight pastes in it, the caret in
      // the middle of the text.
      {"frmTobrel", "guild admin, a long paste",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         f.ClearPic();
         f.fra_fenetre.SetVisible(true);
         f.picGuildAdmin.SetVisible(true);
         const std::string text = EightPastes();
         // Text, then focus, then caret: setting the caret last keeps it from being moved by the
         // other two. Half of 256,000 puts it at 128,000, far from both ends, so the box has to
         // scroll to a place inside the text.
         f.txtName.SetText(text);
         f.txtName.SetFocus();
         f.txtName.SetSelStart(static_cast<int32_t>(text.size() / 2));
         return f;
       }},
      {"frmTobrel", "escape menu", []() -> platform::Form& { return WithPanel(&FrmTobrel::fra_menu); }},
      {"frmTobrel", "quit", []() -> platform::Form& { return WithPanel(&FrmTobrel::FraQuit); }},
      {"frmTobrel", "options", []() -> platform::Form& { return WithPanel(&FrmTobrel::picOptions); }},
      {"frmTobrel", "quest log",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         f.quetetxt.SetText(
             LongText("Rapportez dix peaux de loup au tanneur de Valbrume, puis passez voir le "
                      "garde du col avant la nuit.",
                      6));
         // The progress line, as the quest packets write it.
         f.qt.SetCaption("Monstres tuer :");
         f.av.SetCaption("3/10");
         f.picquete.SetVisible(true);
         return f;
       }},
      {"frmTobrel",
       "quest countdown",
       []() -> platform::Form& {
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_inv);
         // Minutes and seconds are two labels side by side. The colon belongs to the first one, so
         // together they read 59:58.
         f.minute.SetCaption("59:");
         f.seconde.SetCaption("58");
         f.tmpsquete.SetVisible(true);
         return f;
       },
       // The countdown stands in the side window, over the panel's free
       // bottom right.
       {{"tmpsquete", "picInv3"}},
       {"Picture9"}},
      {"frmTobrel", "NPC text",
       []() -> platform::Form& {
         FrmTobrel& f = Playing();
         ShowInfoBox(0, LongText("Bienvenue, voyageur. Le forgeron du village a besoin d'aide : ses soufflets "
                                 "sont percés et le charbon manque depuis l'hiver.",
                                 5));
         return f;
       }},
      {"frmTobrel",
       "item description",
       []() -> platform::Form& {
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_inv);
         ShowItemDescription(0);
         return f;
       },
       // Without a description the box ends under the wear line.
       {{"itmDesc", "picScreen"}},
       {"Picture9", "Label10", "desc"}},
      {"frmTobrel",
       "item description text",
       []() -> platform::Form& {
         // Set before the description box opens, as the box takes its text from the item's record.
         // The 0 passed below is the first inventory box, which stands for slot 1, where the
         // fixture put this item.
         Items[kSword].Description =
             platform::Utf8ToWin1252("Forgée pour les rois du Nord, elle ne s'émousse jamais au combat.");
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_inv);
         ShowItemDescription(0);
         return f;
       },
       {{"itmDesc", "picScreen"}},
       {"Picture9"}},

      // --- Service windows ----------------------------------------------------------------------
      {"frmTrade", "shop", []() -> platform::Form& { return OpenShop(); }},
      // Opened by the shop's repair button, on the player's inventory.
      {"frmFixItem", "repair",
       []() -> platform::Form& {
         // OpenShop returns the shop as a plain form; the cast is sound because what it returns is
         // frmTrade(). The click runs the shop's own handler, which opens the repair window
         // returned next.
         platform::headless::Click(static_cast<FrmTrade&>(OpenShop()).picFixItems);
         return frmFixItem();
       }},
      {"frmFixItem", "repair list",
       []() -> platform::Form& {
         platform::headless::Click(static_cast<FrmTrade&>(OpenShop()).picFixItems);
         FrmFixItem& f = frmFixItem();
         f.cmbItem.SetDroppedDown(true);
         return f;
       }},
      {"frmbank", "chest",
       []() -> platform::Form& {
         Dispatch("bank");
         return frmbank();
       }},
      // The tooltip stands over the next row of boxes, never over the box it
      // describes (box 6 here).
      {"frmbank",
       "tooltip",
       []() -> platform::Form& {
         Dispatch("bank");
         Frmbank& f = frmbank();
         // A point 5 inside the top left corner of box 6, found from the box's own position so
         // that it follows a change in the layout.
         platform::headless::MouseMove(f, f.Picture1[6].Left() + 5, f.Picture1[6].Top() + 5);
         return f;
       },
       {{"picture3", "Picture1(9)"},
        {"picture3", "Picture1(10)"},
        {"picture3", "Picture1(11)"},
        {"picture3", "Picture1(12)"}}},
      {"frmPlayerTrade", "trade",
       []() -> platform::Form& {
         Dispatch("pptrading");
         return frmPlayerTrade();
       }},
      {"frmsprites", "appearance", []() -> platform::Form& { return Shown(frmsprites()); }},
      {"frmStoreCraft", "workshop", []() -> platform::Form& { return Shown(frmStoreCraft()); }},
      {"frmStoreCraft", "recipes",
       []() -> platform::Form& {
         Dispatch("frmopencraftstore");
         // The list: its field count, the maker's level, then name, a field
         // left unread, craft number and level asked, per recipe.
         Dispatch("020", {"10", "12", "Hache de bûcheron"_cp, "-", "1", "0", "Bouclier renforcé"_cp, "-", "2", "12"});
         return frmStoreCraft();
       }},
      // More recipes than the list shows, one chosen: a long description and
      // all ten ingredients.
      {"frmStoreCraft", "recipe",
       []() -> platform::Form& {
         Dispatch("frmopencraftstore");
         // The index of the last field again: this field and the maker's level, then four fields
         // for each of 12 recipes, 2 + 48 = 50. The shorter list above has 2 + 4 * 2 = 10.
         std::vector<std::string> list = {std::to_string(2 + 4 * 12), "12"};
         for (int32_t n = 1; n <= 12; ++n) {
           for (const std::string& field :
                {NameNumber("Recette", n), std::string("-"), std::string("1"), std::string("0")})
             list.push_back(field);
         }
         Dispatch("020", list);
         // The recipe is written straight into the table in place of a packet, and before
         // ShowCraftRecipe reads it. The twelve rows sent above carry craft number 1, so they lead
         // to this record.
         CraftRecord& craft = Crafts[1];
         craft.Name = "Hache de guerre";
         craft.ResultItem = 8;
         craft.ResultQuantity = 1;
         craft.LevelRequired = 12;
         craft.Description = LongText("Une hache lourde, forgée à la main, pour fendre les boucliers.", 4);
         craft.IngredientCount = CraftIngredientSlots;
         for (int32_t i = 1; i <= CraftIngredientSlots; ++i) {
           // Item and quantity share the number, so row 3 asks for three of item 3 and a row drawn
           // in the wrong place shows at once.
           craft.IngredientItem[i] = i;
           craft.IngredientQuantity[i] = i;
         }
         ShowCraftRecipe(1);
         return frmStoreCraft();
       }},
      {"frmGuild", "creation", []() -> platform::Form& { return Shown(frmGuild()); }},
      {"frmPlayerChat", "chat",
       []() -> platform::Form& {
         // The chat packets below name the other player by number, 2, so the name has to be in
         // that player's record before the window opens.
         Players[2].Name = "Brunehilde";
         Dispatch("ppchatting", {"2"});
         Dispatch("sendchat", {platform::Utf8ToWin1252("On se retrouve à la forge du village ?"), "2"});
         return frmPlayerChat();
       }},
      {"frmPlayerChat", "long chat",
       []() -> platform::Form& {
         Players[2].Name = "Brunehilde";
         Dispatch("ppchatting", {"2"});
         for (int32_t n = 1; n <= 40; ++n)
           Dispatch("sendchat", {platform::Utf8ToWin1252(NameNumber("On se retrouve à la forge, message", n)), "2"});
         return frmPlayerChat();
       }},
      {"frmPlayerHelp", "Commande", []() -> platform::Form& { return Shown(frmPlayerHelp()); }},
      {"frmPlayerHelp", "Aide",
       []() -> platform::Form& {
         // As in AdminPage, the tab is chosen first and the window shown after; the "Commande"
         // state takes the tab the window opens on.
         FrmPlayerHelp& f = frmPlayerHelp();
         f.SSTab1.SetTab(1);
         return Shown(f);
       }},
      {"frmadmin", "Commandes", []() -> platform::Form& { return AdminPage(Frmadmin::PageCommands); }},
      {"frmadmin", "Commandes joueur", []() -> platform::Form& { return AdminPage(Frmadmin::PagePlayerData); }},
      {"frmadmin", "Serveur", []() -> platform::Form& { return Shown(frmadmin()); }},
      {"frmadmin", "Aide", []() -> platform::Form& { return AdminPage(Frmadmin::PageHelp); }},
      {"frmMapReport", "map list",
       []() -> platform::Form& {
         std::vector<std::string> names;
         // One name for each of the 40 maps the fixture sized. This packet has no count or index
         // in front, just the names in map order.
         for (int32_t n = 1; n <= 40; ++n) names.push_back(NameNumber("Val de Brume", n));
         Dispatch("mapreport", names);
         return frmMapReport();
       }},
      {"frmVASK", "moderator",
       []() -> platform::Form& {
         ShowModeratorPanel();
         return frmVASK();
       }},
      {"frmBanCompte", "accounts",
       []() -> platform::Form& {
         ShowSuspensionWindow();
         // The window is opened first and the list sent after it, in the order a real answer
         // comes. The 30 accounts follow a first field of 31.
         Dispatch("010", Listed("compte_suspendu", 30, 2));
         return frmBanCompte();
       }},
      {"frmBanCompte", "suspension",
       []() -> platform::Form& {
         ShowSuspensionWindow();
         FrmBanCompte& f = frmBanCompte();
         f.ShowSuspensionForm(true);
         return f;
       }},
      {"frmMiniJeux", "events",
       []() -> platform::Form& {
         ShowEventsPanel();
         return frmMiniJeux();
       }},
      {"frmIndex", "index",
       []() -> platform::Form& {
         // Opening the list says which kind it is to hold, here the NPCs; the packet after it then
         // fills it. Turned round, the names would arrive before the window was told its kind.
         ShowIndexList(IndexListKind::NpcList);
         Dispatch("017", Listed("Garde du col", 30, 2));
         return frmIndex();
       }},
      {"frmNpcEditor", "editor",
       []() -> platform::Form& {
         // The editor takes its values from the table when it opens, so the record has to be
         // complete before OpenNpcEditor. The talk text is long on purpose, to fill its box past
         // what it shows.
         NpcRecord& npc = Npcs[1];
         npc.Name = "Garde du col";
         npc.TalkText = LongText("Halte ! Nul ne passe le col sans le sceau du baron.", 5);
         npc.Sprite = 4;
         npc.Range = 6;
         npc.Strength = 40;
         npc.Defence = 35;
         npc.Magic = 5;
         npc.MaxHp = 900;
         npc.ExpGiven = 120;
         npc.Behaviour = 1;
         npc.Drops[1] = NpcDropRecord{kSword, 1, 50};
         OpenNpcEditor(1);
         return frmNpcEditor();
       }},
      {"frmNpcEditor", "guard, behaviour number raised to 1",
       []() -> platform::Form& {
         NpcRecord& npc = Npcs[1];
         npc.Name = "Garde du col";
         npc.Sprite = 4;
         npc.MaxHp = 900;
         npc.Behaviour = 4;
         // A number below what the editor shows for this behaviour. The state is named after the 1
         // it is raised to.
         npc.BehaviourNumber = -5;
         OpenNpcEditor(1);
         return frmNpcEditor();
       }},
      {"frmCraft", "editor",
       []() -> platform::Form& {
         CraftRecord& craft = Crafts[2];
         craft.Name = "Bouclier renforcé"_cp;
         craft.ResultItem = kShield;
         craft.ResultQuantity = 1;
         craft.LevelRequired = 8;
         craft.Description = LongText("Un bouclier cerclé de fer, plus lourd que le modèle du Nord.", 4);
         craft.IngredientCount = CraftIngredientSlots;
         for (int32_t i = 1; i <= CraftIngredientSlots; ++i) {
           // The ten rows ask for items 3 to 12, in quantities 1 to 10, so item and quantity
           // differ in each row.
           craft.IngredientItem[i] = i + 2;
           craft.IngredientQuantity[i] = i;
         }
         OpenCraftEditor(2);
         std::vector<std::string> names;
         // The names are taken from the item records, which already hold Windows-1252, and so are
         // not converted again.
         for (int32_t n = 1; n <= kItems; ++n) names.push_back(Items[n].Name.Str());
         // Index of the last field: this field and one more, then the 30 item names as fields 3 to
         // 32. The list is sent after the editor has opened, as the server's answer would be.
         std::vector<std::string> fields = {std::to_string(2 + kItems), "2"};
         fields.insert(fields.end(), names.begin(), names.end());
         Dispatch("019", fields);
         return frmCraft();
       }},
      {"frmCraft", "map -1 received, -3 typed, a row added with no ingredient",
       []() -> platform::Form& {
         CraftRecord& craft = Crafts[2];
         craft.Name = "Potion";
         craft.ResultItem = kShield;
         craft.ResultQuantity = 1;
         craft.LevelRequired = 3;
         craft.IngredientCount = 1;
         craft.IngredientItem[1] = kSword;
         craft.IngredientQuantity[1] = 2;
         craft.OnlyMap = -1;
         OpenCraftEditor(2);
         FrmCraft& w = frmCraft();
         // Plays a user's entries on top of the received record: the map box checked, a negative
         // map typed, no ingredient chosen (-1) and a quantity that is not whole. The button's
         // handler is then called directly to add the row, so it meets all of these at once.
         w.CheckMap.SetValue(platform::vbChecked);
         w.txtMap.SetText("-3");
         w.cmbIngredient.SetListIndex(-1);
         w.QuantReq.SetText("1.5");
         w.Command1.OnClick();
         return w;
       }},

      // --- Message and input boxes -------------------------------------------------------------
      {"MsgBox", "password mismatch",
       []() -> platform::Form& { return MessageBox("Le mot de passe ne correspond pas!", platform::vbOKOnly); }},
      {"MsgBox", "accents",
       []() -> platform::Form& {
         return MessageBox("Vous ne pouvez pas utiliser des accents dans votre noms.", platform::vbOKOnly);
       }},
      {"MsgBox", "delete character",
       []() -> platform::Form& {
         return MessageBox("Es-tu certains de vouloir éffacer ce personnage?", platform::vbYesNo);
       }},
      {"MsgBox", "name taken",
       []() -> platform::Form& { return MessageBox("Ce nom est deja pris.", platform::vbOKOnly); }},
      {"MsgBox", "quest over",
       []() -> platform::Form& {
         return MessageBox("La quête 'Les loups du col' est terminée ! Le temps est écoulé.", platform::vbInformation,
                           "Temps Écoulé !");
       }},
      {"MsgBox", "update",
       []() -> platform::Form& {
         return MessageBox("Une nouvelle mise à jour est disponible !\r\nLancement de l'updater...",
                           platform::vbOKOnly);
       }},
      {"MsgBox", "NPC the editor cannot open",
       []() -> platform::Form& {
         // A record of its own, not one in Npcs, as NpcEditorRefusal judges what it is given and
         // the table need not change. The sprite number is past what the editor takes. If the
         // record were accepted after all, value_or would leave the box without text.
         NpcRecord npc;
         npc.Sprite = 1001;
         return MessageBoxOf(NpcEditorRefusal(npc).value_or(""), platform::vbOKOnly | platform::vbExclamation);
       }},
      {"MsgBox", "recipe the editor cannot open",
       []() -> platform::Form& {
         CraftRecord craft;
         // Refused for the level asked, in the same way as the NPC above for its sprite. The
         // refusal text is the client's own and already converted, hence MessageBoxOf.
         craft.LevelRequired = 1501;
         return MessageBoxOf(CraftEditorRefusal(craft).value_or(""), platform::vbOKOnly | platform::vbExclamation);
       }},
      {"InputBox", "password",
       []() -> platform::Form& { return InputBox("Veuillez entrer le mot de passe :", "Code"); }},
  };
  return s;
}

// The list is a static local, so the reference returned stays good for the whole run.
const std::vector<std::string>& KnownPending() {
  // Empty while every window draws what the check expects.
  static const std::vector<std::string> pending = {};
  return pending;
}
