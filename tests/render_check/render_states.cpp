#include "render_states.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/modMain.h"
#include "engine/modTypes.h"
#include "platform/backend.h"
#include "platform/forms_backend.h"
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

constexpr int32_t kMe = 1;
constexpr int32_t kSword = 1;
constexpr int32_t kShield = 2;

std::unique_ptr<platform::headless::DialogResponder> responder;
// The message or input box of the state being checked.
std::unique_ptr<platform::DialogForm> box;

bool NameMatches(const std::string& pattern, const std::string& name) {
  if (!pattern.empty() && pattern.back() == '*') return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == name;
}

void Dispatch(std::string_view name, const std::vector<std::string>& fields = {}) {
  std::string packet = testsupport::FramePacket(name, fields);
  packet.pop_back();  // the end byte: the receive step cuts it off
  DispatchPacket(packet);
}

template <class F>
F& Shown(F& form) {
  form.Show();
  return form;
}

platform::Form& MessageBox(std::string_view utf8, int flags, std::string_view title = "Kavren") {
  box = std::make_unique<platform::DialogForm>(platform::DialogForm::Kind::Message, platform::Utf8ToWin1252(utf8),
                                               platform::Utf8ToWin1252(title), flags, "");
  return *box;
}

// A box whose text the client made itself, in its own characters.
platform::Form& MessageBoxOf(const std::string& text, int flags) {
  box = std::make_unique<platform::DialogForm>(platform::DialogForm::Kind::Message, text, "Kavren", flags, "");
  return *box;
}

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
  FrmTobrel& f = Playing();
  (f.*panel).SetVisible(true);
  return f;
}

Frmadmin& AdminPage(int page) {
  Frmadmin& f = frmadmin();
  f.SSTab1.SetTab(page);
  return Shown(f);
}

FrmTobrel& SidePanel(platform::Label FrmTobrel::*zone) {
  FrmTobrel& f = Playing();
  platform::headless::Click(f.*zone);
  return f;
}

}  // namespace

bool RenderState::MayCover(const std::string& later, const std::string& covered) const {
  for (const auto& [a, b] : covers) {
    if (NameMatches(a, later) && NameMatches(b, covered)) return true;
  }
  return false;
}

bool RenderState::MayOverflow(const std::string& name) const {
  for (const std::string& pattern : overflows) {
    if (NameMatches(pattern, name)) return true;
  }
  return false;
}

void PrepareRenderFixture(testsupport::FixtureFolder& folder) {
  platform::SelectBackend(platform::BackendKind::Headless);
  platform::headless::SetScreenSize(1024, 768);
  responder = std::make_unique<platform::headless::DialogResponder>();
  testsupport::FixtureLayout layout;
  layout.servers.clear();  // the chooser's probe ends at once
  folder.LayOut(layout);
  platform::SetAppPath(folder.Root());
  platform::SetEndProgramHandler([](int) {});
  ThemeFolder = testsupport::kFixtureTheme;
  MapLoading = false;
  CloseSocket();

  GameLimits limits;
  limits.GameName = "Kavren";
  limits.MaxPlayers = 4;
  limits.MaxItems = 10;
  limits.MaxNpcs = 3;
  limits.MaxShops = 2;
  limits.MaxSpells = 4;
  limits.MaxMaps = 1;
  limits.MaxMapItems = 2;
  limits.MaxMapX = 3;
  limits.MaxMapY = 3;
  limits.MaxEmoticons = 1;
  limits.MaxLevel = 10;
  limits.MaxQuests = 1;
  limits.MaxCrafts = 2;
  SizeGameTables(limits);
  LocalPlayerIndex = kMe;
  PlayerRecord& me = Players[kMe];
  me.Name = "Aldebert";
  me.AccessLevel = 5;
  Items[kSword].Name = "Lame des anciens rois";
  Items[kShield].Name = "Bouclier du Nord";
  me.Inv[1].ItemNum = kSword;
  me.Inv[1].Amount = 1;
  me.Inv[1].Durability = 120;
  me.Inv[6].ItemNum = kShield;
  me.Inv[6].Amount = 3;
}

void EndRenderFixture() {
  box.reset();
  CloseSocket();
  platform::UnloadAllForms();
  platform::SetEndProgramHandler({});
  responder.reset();
}

std::vector<RenderState> RenderStates() {
  std::vector<RenderState> s = {
      // --- Front end ------------------------------------------------------------------------
      {"frmsplash", "loading", [] () -> platform::Form& { return Shown(frmsplash()); }},
      {"frmsplash", "connecting", [] () -> platform::Form& {
         SetSplashStatus("Connexion au Serveur...");
         return Shown(frmsplash());
       }},
      {"frmServerChooser", "probing", [] () -> platform::Form& { return frmServerChooser(); }},
      {"frmServerChooser", "offline", [] () -> platform::Form& {
         FrmServerChooser& f = frmServerChooser();
         f.Label3.SetVisible(false);
         f.lab_off.SetCaption(chooser_text::Offline());
         f.lab_info.SetCaption(chooser_text::RetryLater());
         return f;
       }},
      {"frmServerChooser", "online", [] () -> platform::Form& {
         FrmServerChooser& f = frmServerChooser();
         f.Label3.SetVisible(false);
         f.lab_off.SetVisible(false);
         f.lab_ON.SetVisible(true);
         f.lab_ON.SetCaption(chooser_text::Online());
         f.lab_info.SetCaption(platform::Utf8ToWin1252("Actuellement, 128 joueur(s) connecté(s)."));
         return f;
       }},
      {"frmSand", "welcome", [] () -> platform::Form& { return Shown(frmSand()); }},
      {"frmMainMenu", "login", [] () -> platform::Form& { return Shown(frmMainMenu()); }},
      {"frmMainMenu", "new account", [] () -> platform::Form& {
         FrmMainMenu& f = frmMainMenu();
         f.Show();
         platform::headless::Click(f.lbl_creer);
         return f;
       }},
      {"frmMainMenu", "characters", [] () -> platform::Form& {
         // The login request hid its panel; the answer shows the list.
         Shown(frmMainMenu()).HidePanelForRequest(MainMenuPanel::Login);
         Dispatch("allchars", {"Aldebert", "Guerrier", "12", "", "", "0", "Brunehilde", "Mage", "3"});
         return frmMainMenu();
       }},
      {"frmNewChar", "creation", [] () -> platform::Form& {
         // Per class: name, seven values, male sprite, female sprite, locked.
         Dispatch("newcharclasses", {"1", "Guerrier", "1500", "200", "100", "15", "14", "13", "12", "1", "0", "0",
                                     "Mage", "600", "800", "100", "12", "12", "13", "16", "2", "0", "0"});
         return frmNewChar();
       }},
      {"frmMotDePasse", "prompt", [] () -> platform::Form& { return Shown(frmMotDePasse()); }},

      // --- Game window ------------------------------------------------------------------------
      {"frmTobrel", "playing", [] () -> platform::Form& { return Playing(); }},
      // The inventory's boxes slide in a panel that scrolls inside its view.
      {"frmTobrel", "inventory", [] () -> platform::Form& { return SidePanel(&FrmTobrel::menu_inv); }, {},
       {"Picture9"}},
      {"frmTobrel", "spells", [] () -> platform::Form& { return SidePanel(&FrmTobrel::menu_sort); }},
      {"frmTobrel", "online list", [] () -> platform::Form& { return SidePanel(&FrmTobrel::menu_who); }},
      {"frmTobrel", "guild", [] () -> platform::Form& { return SidePanel(&FrmTobrel::menu_guild); }},
      {"frmTobrel", "guild admin", [] () -> platform::Form& {
         FrmTobrel& f = Playing();
         f.ClearPic();
         f.fra_fenetre.SetVisible(true);
         f.picGuildAdmin.SetVisible(true);
         return f;
       }},
      {"frmTobrel", "escape menu", [] () -> platform::Form& { return WithPanel(&FrmTobrel::fra_menu); }},
      {"frmTobrel", "quit", [] () -> platform::Form& { return WithPanel(&FrmTobrel::FraQuit); }},
      {"frmTobrel", "options", [] () -> platform::Form& { return WithPanel(&FrmTobrel::picOptions); }},
      {"frmTobrel", "quest log", [] () -> platform::Form& {
         FrmTobrel& f = Playing();
         f.quetetxt.SetText(platform::Utf8ToWin1252("Rapportez dix peaux de loup au tanneur de Valbrume."));
         f.picquete.SetVisible(true);
         return f;
       }},
      {"frmTobrel", "quest countdown", [] () -> platform::Form& {
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_inv);
         f.minute.SetCaption("59:");
         f.seconde.SetCaption("58");
         f.tmpsquete.SetVisible(true);
         return f;
       },
       // The countdown stands in the side window, over the panel's free
       // bottom right.
       {{"tmpsquete", "picInv3"}}, {"Picture9"}},
      {"frmTobrel", "NPC text", [] () -> platform::Form& {
         FrmTobrel& f = Playing();
         ShowInfoBox(0, platform::Utf8ToWin1252("Bienvenue, voyageur. Le forgeron du village a besoin d'aide."));
         return f;
       }},
      {"frmTobrel", "item description", [] () -> platform::Form& {
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_inv);
         ShowItemDescription(0);
         return f;
       },
       // Without a description the box ends under the wear line.
       {{"itmDesc", "picScreen"}}, {"Picture9", "Label10", "desc"}},
      {"frmTobrel", "item description text", [] () -> platform::Form& {
         Items[kSword].Description =
             platform::Utf8ToWin1252("Forgée pour les rois du Nord, elle ne s'émousse jamais au combat.");
         FrmTobrel& f = SidePanel(&FrmTobrel::menu_inv);
         ShowItemDescription(0);
         return f;
       },
       {{"itmDesc", "picScreen"}}, {"Picture9"}},

      // --- Service windows ----------------------------------------------------------------------
      {"frmTrade", "shop", [] () -> platform::Form& { return Shown(frmTrade()); }},
      {"frmFixItem", "repair", [] () -> platform::Form& { return Shown(frmFixItem()); }},
      {"frmbank", "chest", [] () -> platform::Form& {
         Dispatch("bank");
         return frmbank();
       }},
      // The tooltip stands over the next row of boxes, never over the box it
      // describes (box 6 here).
      {"frmbank", "tooltip", [] () -> platform::Form& {
         Dispatch("bank");
         Frmbank& f = frmbank();
         platform::headless::MouseMove(f, f.Picture1[6].Left() + 5, f.Picture1[6].Top() + 5);
         return f;
       },
       {{"picture3", "Picture1(9)"}, {"picture3", "Picture1(10)"}, {"picture3", "Picture1(11)"},
        {"picture3", "Picture1(12)"}}},
      {"frmPlayerTrade", "trade", [] () -> platform::Form& {
         Dispatch("pptrading");
         return frmPlayerTrade();
       }},
      {"frmsprites", "appearance", [] () -> platform::Form& { return Shown(frmsprites()); }},
      {"frmStoreCraft", "workshop", [] () -> platform::Form& { return Shown(frmStoreCraft()); }},
      {"frmStoreCraft", "recipes", [] () -> platform::Form& {
         Dispatch("frmopencraftstore");
         // The list: its field count, the maker's level, then name, a field
         // left unread, craft number and level asked, per recipe.
         Dispatch("020", {"10", "12", "Hache de bûcheron"_cp, "-", "1", "0", "Bouclier renforcé"_cp, "-", "2", "12"});
         return frmStoreCraft();
       }},
      {"frmGuild", "creation", [] () -> platform::Form& { return Shown(frmGuild()); }},
      {"frmPlayerChat", "chat", [] () -> platform::Form& {
         Players[2].Name = "Brunehilde";
         Dispatch("ppchatting", {"2"});
         Dispatch("sendchat", {platform::Utf8ToWin1252("On se retrouve à la forge du village ?"), "2"});
         return frmPlayerChat();
       }},
      {"frmPlayerHelp", "Commande", [] () -> platform::Form& { return Shown(frmPlayerHelp()); }},
      {"frmPlayerHelp", "Aide", [] () -> platform::Form& {
         FrmPlayerHelp& f = frmPlayerHelp();
         f.SSTab1.SetTab(1);
         return Shown(f);
       }},
      {"frmadmin", "Commandes", [] () -> platform::Form& { return AdminPage(Frmadmin::PageCommands); }},
      {"frmadmin", "Commandes joueur", [] () -> platform::Form& { return AdminPage(Frmadmin::PagePlayerData); }},
      {"frmadmin", "Serveur", [] () -> platform::Form& { return Shown(frmadmin()); }},
      {"frmadmin", "Aide", [] () -> platform::Form& { return AdminPage(Frmadmin::PageHelp); }},
      {"frmMapReport", "map list", [] () -> platform::Form& { return Shown(frmMapReport()); }},
      {"frmVASK", "moderator", [] () -> platform::Form& {
         ShowModeratorPanel();
         return frmVASK();
       }},
      {"frmBanCompte", "accounts", [] () -> platform::Form& {
         ShowSuspensionWindow();
         return frmBanCompte();
       }},
      {"frmBanCompte", "suspension", [] () -> platform::Form& {
         ShowSuspensionWindow();
         FrmBanCompte& f = frmBanCompte();
         f.ShowSuspensionForm(true);
         return f;
       }},
      {"frmMiniJeux", "events", [] () -> platform::Form& {
         ShowEventsPanel();
         return frmMiniJeux();
       }},
      {"frmIndex", "index", [] () -> platform::Form& {
         ShowIndexList(IndexListKind::Npcs);
         return frmIndex();
       }},
      {"frmNpcEditor", "editor", [] () -> platform::Form& { return Shown(frmNpcEditor()); }},
      {"frmCraft", "editor", [] () -> platform::Form& { return Shown(frmCraft()); }},

      // --- Message and input boxes -------------------------------------------------------------
      {"MsgBox", "password mismatch",
       [] () -> platform::Form& { return MessageBox("Le mot de passe ne correspond pas!", platform::vbOKOnly); }},
      {"MsgBox", "accents",
       [] () -> platform::Form& {
         return MessageBox("Vous ne pouvez pas utiliser des accents dans votre noms.", platform::vbOKOnly);
       }},
      {"MsgBox", "delete character",
       [] () -> platform::Form& {
         return MessageBox("Es-tu certains de vouloir éffacer ce personnage?", platform::vbYesNo);
       }},
      {"MsgBox", "name taken",
       [] () -> platform::Form& { return MessageBox("Ce nom est deja pris.", platform::vbOKOnly); }},
      {"MsgBox", "quest over",
       [] () -> platform::Form& {
         return MessageBox("La quête 'Les loups du col' est terminée ! Le temps est écoulé.",
                           platform::vbInformation, "Temps Écoulé !");
       }},
      {"MsgBox", "update",
       [] () -> platform::Form& {
         return MessageBox("Une nouvelle mise à jour est disponible !\r\nLancement de l'updater...",
                           platform::vbOKOnly);
       }},
      {"MsgBox", "NPC the editor cannot open",
       [] () -> platform::Form& {
         NpcRecord npc;
         npc.Sprite = 1001;
         return MessageBoxOf(NpcEditorRefusal(npc).value_or(""), platform::vbOKOnly | platform::vbExclamation);
       }},
      {"MsgBox", "recipe the editor cannot open",
       [] () -> platform::Form& {
         CraftRecord craft;
         craft.LevelRequired = 1501;
         return MessageBoxOf(CraftEditorRefusal(craft).value_or(""), platform::vbOKOnly | platform::vbExclamation);
       }},
      {"InputBox", "password",
       [] () -> platform::Form& { return InputBox("Veuillez entrer le mot de passe :", "Code"); }},
  };
  return s;
}

const std::vector<std::string>& KnownPending() {
  // Empty while every window draws what the check expects.
  static const std::vector<std::string> pending = {};
  return pending;
}
