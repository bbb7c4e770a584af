#include "service_windows/frmNpcEditor.h"

#include <algorithm>
#include <array>

#include "engine/frame_marks.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "service_windows/window_frame.h"

int32_t EditorNpcIndex = 0;

namespace npc_editor_text {
const std::string& Saved() { return "Mise à jour du PNJ effectuée !"_cp; }
const std::string& Unreachable() { return "Le serveur n'a pas pu être joint : le PNJ n'a pas été enregistré."_cp; }
const std::string& NoLongerExists() {
  return "Ce PNJ n'existe plus dans la liste du serveur : il n'a pas été enregistré."_cp;
}
}  // namespace npc_editor_text

namespace {

constexpr int32_t kBarLimit = 32767;  // the largest end a scroll bar takes
constexpr int32_t kDropBarMax = 500;  // the drop item bar when MaxItems is too large
constexpr int32_t kReachableDrops = 5;

int32_t BarEnd(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, kBarLimit)); }

// The behaviour-number bar for a behaviour row: shown or not, its caption
// and range. Rows whose bar is hidden keep the range of the window's load.
struct BehaviourBar {
  bool shown;
  const char* caption;
  int32_t min, max;
};

BehaviourBar BarFor(int row) {
  const int32_t quests = BarEnd(MaxQuests);
  switch (row) {
    case 0:
    case 1: return {true, "Type d'Arme:", 0, 11};
    case 3: return {true, "Magasin:", 1, BarEnd(MaxShops)};
    case 5: return {true, "Numéro de quête:", 1, quests};
    case 6: return {true, "Case Script:", 1, 255};
    default: return {false, nullptr, 1, quests};
  }
}

// The behaviour number as the fill leaves it: rows 0 and 1 take no negative
// number, the others none below 1.
int32_t ClampedBehaviourNumber(int row, int32_t number) {
  if (row == 0 || row == 1) return number < 0 ? 0 : number;
  return number < 1 ? 1 : number;
}

int32_t DropItemBarMax() { return MaxItems <= 32000 ? MaxItems : kDropBarMax; }

void Place(platform::Widget& w, int32_t left, int32_t top, int32_t width, int32_t height) {
  w.Move(Twips(left), Twips(top), Twips(width), Twips(height));
}

void LabelAt(platform::Label& label, const std::string& text, int32_t left, int32_t top) {
  label.SetBackStyle(platform::vbTransparent);
  label.SetCaption(text);
  Place(label, left, top, 1800, 255);
}

bool InsideBar(int32_t value, int32_t a, int32_t b) { return value >= std::min(a, b) && value <= std::max(a, b); }

// The field that does not fit, its value and the range of its control.
std::string OutOfRange(const char* field, int64_t value, int64_t lo, int64_t hi) {
  return platform::Utf8ToWin1252(field) + " vaut " + platform::CStr(value) + ", hors des limites " +
         platform::CStr(lo) + " à "_cp + platform::CStr(hi) + ".";
}

// The leading number of a box read that way: 0 when the text does not start
// with a number, nothing when the number does not fit.
std::optional<int32_t> LeadingNumberTyped(std::string_view text) {
  if (std::optional<int32_t> number = platform::LeadingWholeNumberOf(text)) return number;
  double value = 0;
  try {
    value = platform::ValBlanksIgnored(text);
  } catch (const platform::RuntimeError&) {
    return std::nullopt;  // too large even for a double
  }
  if (value == 0) return 0;
  return std::nullopt;
}

void RefuseTyped(const char* field) {
  platform::MsgBox("La valeur de « "_cp + platform::Utf8ToWin1252(field) +
                       " » n'est pas un nombre entier valable (de -2147483648 à 2147483647)."_cp,
                   platform::vbOKOnly | platform::vbExclamation);
}

}  // namespace

namespace {

std::optional<std::string> FieldOutsideItsControl(const NpcRecord& npc) {
  if (npc.Sprite < 0 || npc.Sprite > 1000) return OutOfRange("Apparence", npc.Sprite, 0, 1000);
  if (npc.Range > 30) return OutOfRange("Distance de vision", npc.Range, 0, 30);
  if (npc.Speed < 0 || npc.Speed > 32000) return OutOfRange("Vitesse", npc.Speed, 0, 32000);
  if (npc.Magic < 0 || npc.Magic > 32000) return OutOfRange("Magie", npc.Magic, 0, 32000);
  if (npc.Behaviour > 6) return OutOfRange("Atitude", npc.Behaviour, 0, 6);
  // Only these three periods have a state of the two boxes.
  if (npc.SpawnPeriod < 0 || npc.SpawnPeriod > 2) return OutOfRange("Apparition", npc.SpawnPeriod, 0, 2);
  // A hidden bar (friendly NPCs, guards) refuses no number: the editor keeps
  // one it cannot show.
  const BehaviourBar bar = BarFor(npc.Behaviour);
  const int32_t number = ClampedBehaviourNumber(npc.Behaviour, npc.BehaviourNumber);
  if (bar.shown && !InsideBar(number, bar.min, bar.max))
    return OutOfRange(bar.caption, number, std::min(bar.min, bar.max), std::max(bar.min, bar.max));
  const int32_t itemMax = DropItemBarMax();
  for (int32_t k = 1; k <= kReachableDrops; ++k) {
    const NpcDropRecord& drop = npc.Drops[k];
    const std::string which = " (objet donné " + platform::CStr(k) + ")";
    if (!InsideBar(drop.ItemNum, 0, itemMax)) return OutOfRange(("Numéro" + which).c_str(), drop.ItemNum, 0, itemMax);
    if (drop.ItemValue < 0 || drop.ItemValue > 10000)
      return OutOfRange(("Valeur" + which).c_str(), drop.ItemValue, 0, 10000);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> NpcEditorRefusal(const NpcRecord& npc) {
  std::optional<std::string> field = FieldOutsideItsControl(npc);
  if (!field) return std::nullopt;
  return "Ce PNJ ne peut pas être ouvert dans l'éditeur : "_cp + *field;
}

FrmNpcEditor::FrmNpcEditor() : platform::Form("frmNpcEditor") {
  BorderStyle = platform::vbFixedSingle;
  SetCaption("Éditer un PNJ (PNJ = personnage non joueur)"_cp);
  Move(0, 0, Twips(9600), Twips(8400));
  CenterOnScreen();

  fraGeneral.SetCaption("Informations Générales"_cp);
  Place(fraGeneral, 120, 120, 4680, 5520);
  fraDivers.SetCaption("Divers");
  Place(fraDivers, 4920, 120, 4560, 5520);
  fraStats.SetCaption("Statistiques du PNJ");
  Place(fraStats, 120, 5760, 4680, 1560);
  // The frames are only drawn behind the controls.
  fraGeneral.ZOrder(1);
  fraDivers.ZOrder(1);
  fraStats.ZOrder(1);

  LabelAt(lblNameCaption, "Nom :", 240, 360);
  Place(txtName, 2040, 330, 2640, 285);
  LabelAt(lblTalkCaption, "Discussion :", 240, 720);
  txtAttackSay.MultiLine = true;
  txtAttackSay.VerticalScrollBar = true;
  Place(txtAttackSay, 2040, 690, 2640, 855);
  LabelAt(lblSpriteCaption, "Apparence :", 240, 1680);
  Place(scrlSprite, 2040, 1650, 2040, 255);
  Place(lblSprite, 4140, 1680, 540, 255);
  scrlSprite.SetMax(1000);
  scrlSprite.SetLargeChange(10);
  LabelAt(lblRangeCaption, "Distance de vision:", 240, 2040);
  Place(scrlRange, 2040, 2010, 2040, 255);
  Place(lblRange, 4140, 2040, 540, 255);
  scrlRange.SetMax(30);
  scrlRange.SetLargeChange(5);
  LabelAt(lblStrCaption, "Force :", 240, 2400);
  Place(scrlSTR, 2040, 2370, 2640, 285);
  LabelAt(lblDefCaption, "Défense :"_cp, 240, 2760);
  Place(scrlDEF, 2040, 2730, 2640, 285);
  LabelAt(lblSpeedCaption, "Vitesse :", 240, 3120);
  Place(scrlSPEED, 2040, 3090, 2640, 255);
  scrlSPEED.SetMax(32000);
  scrlSPEED.SetEnabled(false);
  LabelAt(lblMagiCaption, "Magie :", 240, 3480);
  Place(scrlMAGI, 2040, 3450, 2640, 255);
  scrlMAGI.SetMax(32000);
  scrlMAGI.SetLargeChange(10);
  LabelAt(lblHpCaption, "Points de Vie :", 240, 3840);
  Place(StartHP, 2040, 3810, 1440, 285);
  invi.SetCaption("Invincible");
  Place(invi, 3600, 3810, 1080, 285);
  LabelAt(lblExpCaption, "EXP donnée :"_cp, 240, 4200);
  Place(ExpGive, 2040, 4170, 2640, 285);
  vol.SetCaption("PNJ volant");
  Place(vol, 2040, 4560, 2640, 285);
  Place(Picture1, 240, 4920, 540, 540);
  Place(picSprite, 0, 0, 480, 480);
  picSprite.SetBackColor(platform::vbBlack);
  Place(scrlSpriteX, 840, 4920, 1200, 255);
  Place(scrlSpriteY, 2100, 4920, 255, 540);
  scrlSpriteX.SetMax(1);
  scrlSpriteY.SetMax(1);

  LabelAt(lblBehaviourCaption, "Atitude :", 5040, 360);
  Place(cmbBehavior, 6840, 330, 2520, 315);
  for (const char* row :
       {"Attaque au premier signe", "Attaque si attaqué", "Ami", "Vendeur", "Garde", "Donneur de quêtes", "Scripter"}) {
    cmbBehavior.AddItem(platform::Utf8ToWin1252(row));
  }
  LabelAt(Label20, "Numéro de la quête :"_cp, 5040, 720);
  Place(quetenum, 6840, 690, 1920, 255);
  Place(qutn, 8820, 720, 540, 255);
  qutn.SetCaption("0");
  LabelAt(lblSpawnCaption, "Apparition :", 5040, 1080);
  chkDay.SetCaption("Jour");
  Place(chkDay, 6840, 1050, 1080, 285);
  chkNight.SetCaption("Nuit");
  Place(chkNight, 8040, 1050, 1080, 285);
  chkDay.SetValue(platform::vbChecked);
  chkNight.SetValue(platform::vbChecked);
  LabelAt(lblSpawnSecsCaption, "Temps entre chaque réapparition :"_cp, 5040, 1440);
  // Too long for one line beside its box: two lines, above the next row.
  lblSpawnSecsCaption.Move(lblSpawnSecsCaption.Left(), lblSpawnSecsCaption.Top(), Twips(2760), Twips(390));
  Place(txtSpawnSecs, 7860, 1410, 1500, 285);
  LabelAt(lblDropCaption, "Objet donné :"_cp, 5040, 1920);
  Place(scrlDropItem, 6840, 1890, 1920, 255);
  Place(lblDropItem, 8820, 1920, 540, 255);
  LabelAt(lblNumCaption, "Numéro :"_cp, 5040, 2280);
  Place(scrlNum, 6840, 2250, 1920, 255);
  Place(lblNum, 8820, 2280, 540, 255);
  LabelAt(lblItemCaption, "Objet :", 5040, 2640);
  Place(lblItemName, 6840, 2640, 2520, 255);
  LabelAt(lblValueCaption, "Valeur :", 5040, 3000);
  Place(scrlValue, 6840, 2970, 1920, 255);
  Place(lblValue, 8820, 3000, 540, 255);
  scrlValue.SetMax(10000);
  LabelAt(lblChanceCaption, "1 chance de l'avoir sur...", 5040, 3360);
  lblChanceCaption.SetHeight(Twips(390));
  Place(txtChance, 6840, 3330, 2520, 285);
  txtChance.Alignment = platform::vbRightJustify;
  scrlNum.SetMax(kDropBarMax);
  scrlDropItem.SetMin(1);
  scrlDropItem.SetMax(kReachableDrops);
  lblDropItem.SetCaption("1");

  lblNoteStats.SetForeColor(platform::RGB(255, 0, 0));
  lblNoteStats.SetCaption("Tranquille sur les stats, pas plus d'un milliard sinon y'a tout qui pète !"_cp);
  Place(lblNoteStats, 5040, 3840, 4320, 495);
  lblNoteSprite.SetForeColor(platform::RGB(255, 0, 0));
  lblNoteSprite.SetCaption(
      "L'éditeur ne règle pas si le PNJ est un grand sprite (64x64) ou un sprite simple (32x64)."_cp);
  Place(lblNoteSprite, 5040, 4440, 4320, 495);

  const auto statCaption = [](platform::Label& label, const std::string& text, int32_t left, int32_t top) {
    LabelAt(label, text, left, top);
    Place(label, left, top, 1140, 255);
  };
  statCaption(lblStatStrCaption, "Force :", 240, 6000);
  statCaption(lblStatDefCaption, "Défense :"_cp, 240, 6300);
  statCaption(lblStatSpeedCaption, "Vitesse :", 240, 6600);
  statCaption(lblStatMagiCaption, "Chakra :", 2400, 6000);
  statCaption(lblStatHpCaption, "Pts. de vie :", 2400, 6300);
  Place(lblSTR, 1440, 6000, 960, 255);
  Place(lblDEF, 1440, 6300, 960, 255);
  Place(lblSPEED, 1440, 6600, 960, 255);
  Place(lblMAGI, 3600, 6000, 960, 255);
  Place(lblStartHP, 3600, 6300, 960, 255);
  Place(lblExpGiven, 3600, 6600, 960, 255);

  cmdOk.SetCaption("Ok");
  Place(cmdOk, 4920, 7440, 2160, 495);
  cmdCancel.SetCaption("Annuler");
  Place(cmdCancel, 7200, 7440, 2160, 495);
  // What lies in a frame is drawn in it, over its background.
  platform::PlaceControlsInFrames(*this);

  // The load: the behaviour-number bar is hidden until a behaviour wants it.
  quetenum.SetMin(1);
  quetenum.SetMax(BarEnd(MaxQuests));
  quetenum.SetVisible(false);
  Label20.SetVisible(false);
  qutn.SetVisible(false);

  // The change steps, wired once the designed values are in place.
  scrlSprite.OnChange = scrlSprite.OnScroll = [this] { lblSprite.SetCaption(platform::CStr(scrlSprite.Value())); };
  scrlRange.OnChange = scrlRange.OnScroll = [this] { lblRange.SetCaption(platform::CStr(scrlRange.Value())); };
  scrlSPEED.OnChange = scrlSPEED.OnScroll = [this] { lblSPEED.SetCaption(platform::CStr(scrlSPEED.Value())); };
  scrlMAGI.OnChange = scrlMAGI.OnScroll = [this] { lblMAGI.SetCaption(platform::CStr(scrlMAGI.Value())); };
  scrlSTR.OnChange = [this] { lblSTR.SetCaption(scrlSTR.Text()); };
  scrlDEF.OnChange = [this] { lblDEF.SetCaption(scrlDEF.Text()); };
  StartHP.OnChange = [this] { lblStartHP.SetCaption(StartHP.Text()); };
  ExpGive.OnChange = [this] { lblExpGiven.SetCaption(ExpGive.Text()); };
  scrlSpriteX.OnChange = [this] { picSprite.SetLeft(scrlSpriteX.Value()); };
  scrlSpriteY.OnChange = [this] { picSprite.SetTop(scrlSpriteY.Value()); };
  cmbBehavior.OnClick = [this] { BehaviourChosen(); };
  quetenum.OnChange = [this] { unshownBehaviourNumber_.reset(); };
  scrlDropItem.OnChange = [this] { DropChosen(); };
  scrlNum.OnChange = [this] { DropItemChanged(); };
  scrlValue.OnChange = [this] { DropValueChanged(); };
  txtChance.OnChange = [this] { DropChanceChanged(); };
  invi.OnClick = [this] { InvincibleClicked(); };
  chkDay.OnClick = [this] { SpawnClicked(chkDay); };
  chkNight.OnClick = [this] { SpawnClicked(chkNight); };
  cmdOk.OnClick = [this] { OkClicked(); };
  cmdCancel.OnClick = [this] { Unload(); };
}

FrmNpcEditor& frmNpcEditor() { return platform::FormInstance<FrmNpcEditor>(); }

void FrmNpcEditor::BehaviourChosen() {
  const int row = cmbBehavior.ListIndex();
  if (row < 0) return;
  const BehaviourBar bar = BarFor(row);
  quetenum.SetVisible(bar.shown);
  Label20.SetVisible(bar.shown);
  qutn.SetVisible(bar.shown);
  if (!bar.shown) return;
  // The bar shows its own value from now on: that is what "Ok" saves.
  unshownBehaviourNumber_.reset();
  Label20.SetCaption(platform::Utf8ToWin1252(bar.caption));
  quetenum.SetMin(bar.min);
  quetenum.SetMax(bar.max);
}

void FrmNpcEditor::DropChosen() {
  if (!Npcs.InRange(EditorNpcIndex)) return;
  const int32_t k = scrlDropItem.Value();
  const NpcDropRecord drop = Npcs[EditorNpcIndex].Drops[k];
  txtChance.SetText(platform::CStr(drop.Chance));
  // A drop the bar cannot show (sent beyond the reachable ones' checks)
  // would raise; the bar keeps its place and the record its value.
  if (InsideBar(drop.ItemNum, scrlNum.Min(), scrlNum.Max())) scrlNum.SetValue(drop.ItemNum);
  if (InsideBar(drop.ItemValue, scrlValue.Min(), scrlValue.Max())) scrlValue.SetValue(drop.ItemValue);
  lblDropItem.SetCaption(platform::CStr(k));
}

void FrmNpcEditor::DropItemChanged() {
  const int32_t item = scrlNum.Value();
  lblNum.SetCaption(platform::CStr(item));
  lblItemName.SetCaption("");
  if (item > 0 && Items.InRange(item)) {
    lblItemName.SetCaption(platform::Trim(Items[item].Name.View()));
    lblItemName.SetForeColor(Items[item].NameColour);
  }
  // An NPC gone with a smaller table receives nothing.
  if (Npcs.InRange(EditorNpcIndex)) Npcs[EditorNpcIndex].Drops[scrlDropItem.Value()].ItemNum = item;
}

void FrmNpcEditor::DropValueChanged() {
  if (Npcs.InRange(EditorNpcIndex)) Npcs[EditorNpcIndex].Drops[scrlDropItem.Value()].ItemValue = scrlValue.Value();
  lblValue.SetCaption(platform::CStr(scrlValue.Value()));
}

void FrmNpcEditor::DropChanceChanged() {
  // A number too large is not stored: "Ok" refuses it.
  const std::optional<int32_t> chance = LeadingNumberTyped(txtChance.Text());
  if (chance && Npcs.InRange(EditorNpcIndex)) Npcs[EditorNpcIndex].Drops[scrlDropItem.Value()].Chance = *chance;
}

void FrmNpcEditor::InvincibleClicked() {
  if (StartHP.Enabled()) {
    StartHP.SetEnabled(false);
    StartHP.SetText("0");
  } else {
    StartHP.SetEnabled(true);
    StartHP.SetText("1");
  }
}

void FrmNpcEditor::SpawnClicked(platform::CheckBox& clicked) {
  // At least one of the two periods stays ticked.
  if (chkDay.Value() == platform::vbUnchecked && chkNight.Value() == platform::vbUnchecked)
    clicked.SetValue(platform::vbChecked);
}

void FrmNpcEditor::OkClicked() {
  // The hit points as typed: 0.4 is some, -0.4 none. Text that is no
  // number asks nothing; the save refuses it.
  const std::optional<double> hp = platform::NumericValue(StartHP.Text());
  if (hp && *hp <= 0 && invi.Value() != platform::vbChecked) {
    const std::string question =
        "ATTENTION : Le PNJ n'a pas de points de vie."_cp + "\r\n" +
        "Il sera donc considérer comme mort, et ne pourrat donc pas parler. Voulez-vous continuer?"_cp;
    if (platform::MsgBox(question, platform::vbYesNo, "ATTENTION") == platform::vbNo) return;
  }
  SaveNpcFromEditor(EditorNpcIndex);
}

void OpenNpcEditor(int32_t n) {
  if (!Npcs.InRange(n)) platform::Raise(platform::ErrSubscript);
  if (std::optional<std::string> refusal = NpcEditorRefusal(Npcs[n])) {
    platform::MsgBox(*refusal, platform::vbOKOnly | platform::vbExclamation);
    return;
  }
  // Nothing of the definition shown before (a drop selector moved, an
  // invincible flag, a spawn period) may reach this one: start afresh.
  if (platform::FormIsLoaded<FrmNpcEditor>()) frmNpcEditor().Unload();
  FrmNpcEditor& w = frmNpcEditor();
  EditorNpcIndex = n;
  const NpcRecord npc = Npcs[n];
  const std::string name = platform::Trim(npc.Name.View());
  w.txtName.SetText(name);
  w.txtAttackSay.SetText(platform::Trim(npc.TalkText));
  w.scrlSprite.SetValue(npc.Sprite);
  w.txtSpawnSecs.SetText(platform::CStr(npc.RespawnSeconds));
  w.cmbBehavior.SetListIndex(npc.Behaviour);
  w.scrlRange.SetValue(npc.Range);
  w.scrlSTR.SetText(platform::CStr(npc.Strength));
  w.scrlDEF.SetText(platform::CStr(npc.Defence));
  w.scrlSPEED.SetValue(npc.Speed);
  w.scrlMAGI.SetValue(npc.Magic);
  w.StartHP.SetText(!name.empty() && npc.MaxHp == 0 ? std::string("1") : platform::CStr(npc.MaxHp));
  w.ExpGive.SetText(platform::CStr(npc.ExpGiven));
  w.txtChance.SetText(platform::CStr(npc.Drops[1].Chance));
  w.scrlNum.SetMax(DropItemBarMax());
  w.scrlNum.SetValue(npc.Drops[1].ItemNum);
  w.scrlValue.SetValue(npc.Drops[1].ItemValue);
  // Every row clamps, those whose bar is hidden too; the record keeps it.
  const int32_t number = ClampedBehaviourNumber(npc.Behaviour, npc.BehaviourNumber);
  Npcs[n].BehaviourNumber = number;
  if (InsideBar(number, w.quetenum.Min(), w.quetenum.Max())) {
    // Hidden or not, where a switch to another behaviour finds it.
    w.quetenum.SetValue(number);
  } else {
    // Only a hidden bar gets here (a shown one was refused above): the
    // number stays as it came until the bar is shown or moved.
    w.unshownBehaviourNumber_ = number;
  }
  switch (npc.SpawnPeriod) {
    case 0:
      w.chkDay.SetValue(platform::vbChecked);
      w.chkNight.SetValue(platform::vbChecked);
      break;
    case 1:
      w.chkDay.SetValue(platform::vbChecked);
      w.chkNight.SetValue(platform::vbUnchecked);
      break;
    case 2:
      w.chkNight.SetValue(platform::vbChecked);
      w.chkDay.SetValue(platform::vbUnchecked);
      break;
    default: break;
  }
  w.invi.SetValue(npc.Invincible != 0 ? platform::vbChecked : platform::vbUnchecked);
  w.vol.SetValue(npc.Flying != 0 ? platform::vbChecked : platform::vbUnchecked);
  w.Show();
}

bool SaveNpcFromEditor(int32_t n) {
  FrmNpcEditor& w = frmNpcEditor();
  if (!Npcs.InRange(n)) {
    platform::MsgBox(npc_editor_text::NoLongerExists(), platform::vbOKOnly | platform::vbExclamation);
    return false;
  }
  const std::optional<int32_t> strength = platform::WholeNumberOf(w.scrlSTR.Text());
  if (!strength) return RefuseTyped("Force"), false;
  const std::optional<int32_t> defence = platform::WholeNumberOf(w.scrlDEF.Text());
  if (!defence) return RefuseTyped("Défense"), false;
  const std::optional<int32_t> hp = platform::WholeNumberOf(w.StartHP.Text());
  if (!hp) return RefuseTyped("Points de Vie"), false;
  const std::optional<int32_t> exp = platform::WholeNumberOf(w.ExpGive.Text());
  if (!exp) return RefuseTyped("EXP donnée"), false;
  const std::optional<int32_t> respawn = LeadingNumberTyped(w.txtSpawnSecs.Text());
  if (!respawn) return RefuseTyped("Temps entre chaque réapparition"), false;
  if (!LeadingNumberTyped(w.txtChance.Text())) return RefuseTyped("1 chance de l'avoir sur..."), false;

  NpcRecord npc = Npcs[n];
  const std::string name = platform::Trim(w.txtName.Text()).empty() ? std::string("**") : w.txtName.Text();
  npc.Name = name;
  npc.TalkText = w.txtAttackSay.Text();
  npc.Sprite = w.scrlSprite.Value();
  npc.RespawnSeconds = *respawn;
  npc.Behaviour = static_cast<uint8_t>(std::max(0, w.cmbBehavior.ListIndex()));
  npc.Range = static_cast<uint8_t>(w.scrlRange.Value());
  npc.Strength = *strength;
  npc.Defence = *defence;
  npc.Speed = w.scrlSPEED.Value();
  npc.Magic = w.scrlMAGI.Value();
  npc.MaxHp = *hp;
  npc.ExpGiven = *exp;
  const bool day = w.chkDay.Value() == platform::vbChecked;
  const bool night = w.chkNight.Value() == platform::vbChecked;
  if (day && night) npc.SpawnPeriod = 0;
  else if (day) npc.SpawnPeriod = 1;
  else if (night) npc.SpawnPeriod = 2;
  npc.Invincible = w.invi.Value() == platform::vbChecked ? FlagTrue : FlagFalse;
  npc.Flying = w.vol.Value() == platform::vbChecked ? FlagTrue : FlagFalse;
  npc.BehaviourNumber = w.unshownBehaviourNumber_.value_or(w.quetenum.Value());
  // Never save what the editor would refuse to open again (the tables may
  // have shrunk since it opened).
  if (std::optional<std::string> field = FieldOutsideItsControl(npc)) {
    platform::MsgBox("Ce PNJ ne peut pas être enregistré : "_cp + *field, platform::vbOKOnly | platform::vbExclamation);
    return false;
  }

  // Saved only when it can leave: offline the record and the editor stay.
  if (!IsSocketConnected()) {
    platform::MsgBox(npc_editor_text::Unreachable(), platform::vbOKOnly | platform::vbExclamation);
    return false;
  }
  Npcs[n] = std::move(npc);
  // The NPCs of the map wear the saved definition at once.
  MarkScene(SceneChange::World);
  UploadNpcDefinition(n);
  w.Unload();
  platform::MsgBox(npc_editor_text::Saved(), platform::vbOKOnly);
  return true;
}
