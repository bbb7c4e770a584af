// The NPC definition editor of the staff: filled from Npcs(n) when the
// server sends a whole definition ("editnpc"), written back and uploaded
// ("SAVENPC") by "Ok". The three drop controls write into the record at every
// change; every other control is read back only on "Ok".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/modTypes.h"
#include "platform/forms.h"

class FrmNpcEditor : public platform::Form {
 public:
  FrmNpcEditor();

  platform::Frame fraGeneral{*this, "fraGeneral"};  // "Informations Générales"
  platform::Frame fraDivers{*this, "fraDivers"};    // "Divers"
  platform::Frame fraStats{*this, "fraStats"};      // "Statistiques du PNJ"

  platform::Label lblNameCaption{*this, "lblNameCaption"};
  platform::TextBox txtName{*this, "txtName"};
  platform::Label lblTalkCaption{*this, "lblTalkCaption"};
  platform::TextBox txtAttackSay{*this, "txtAttackSay"};  // multi-line, scrolls
  platform::Label lblSpriteCaption{*this, "lblSpriteCaption"};
  platform::HScrollBar scrlSprite{*this, "scrlSprite"};
  platform::Label lblSprite{*this, "lblSprite"};
  platform::Label lblRangeCaption{*this, "lblRangeCaption"};
  platform::HScrollBar scrlRange{*this, "scrlRange"};
  platform::Label lblRange{*this, "lblRange"};
  platform::Label lblStrCaption{*this, "lblStrCaption"};
  platform::TextBox scrlSTR{*this, "scrlSTR"};
  platform::Label lblDefCaption{*this, "lblDefCaption"};
  platform::TextBox scrlDEF{*this, "scrlDEF"};
  platform::Label lblSpeedCaption{*this, "lblSpeedCaption"};
  platform::HScrollBar scrlSPEED{*this, "scrlSPEED"};
  platform::Label lblMagiCaption{*this, "lblMagiCaption"};
  platform::HScrollBar scrlMAGI{*this, "scrlMAGI"};
  platform::Label lblHpCaption{*this, "lblHpCaption"};
  platform::TextBox StartHP{*this, "StartHP"};
  platform::CheckBox invi{*this, "invi"};  // "Invincible"
  platform::Label lblExpCaption{*this, "lblExpCaption"};
  platform::TextBox ExpGive{*this, "ExpGive"};
  platform::CheckBox vol{*this, "vol"};  // "PNJ volant"
  platform::Label lblBehaviourCaption{*this, "lblBehaviourCaption"};
  platform::ComboBox cmbBehavior{*this, "cmbBehavior", -1, platform::vbComboDropdownList};
  platform::Label lblSpawnCaption{*this, "lblSpawnCaption"};
  platform::CheckBox chkDay{*this, "chkDay"};
  platform::CheckBox chkNight{*this, "chkNight"};
  platform::Label lblSpawnSecsCaption{*this, "lblSpawnSecsCaption"};
  platform::TextBox txtSpawnSecs{*this, "txtSpawnSecs"};
  platform::Label Label20{*this, "Label20"};
  platform::HScrollBar quetenum{*this, "quetenum"};
  platform::Label qutn{*this, "qutn"};
  platform::Label lblDropCaption{*this, "lblDropCaption"};
  platform::HScrollBar scrlDropItem{*this, "scrlDropItem"};
  platform::Label lblDropItem{*this, "lblDropItem"};
  platform::Label lblNumCaption{*this, "lblNumCaption"};
  platform::HScrollBar scrlNum{*this, "scrlNum"};
  platform::Label lblNum{*this, "lblNum"};
  platform::Label lblItemCaption{*this, "lblItemCaption"};
  platform::Label lblItemName{*this, "lblItemName"};
  platform::Label lblValueCaption{*this, "lblValueCaption"};
  platform::HScrollBar scrlValue{*this, "scrlValue"};
  platform::Label lblValue{*this, "lblValue"};
  platform::Label lblChanceCaption{*this, "lblChanceCaption"};
  platform::TextBox txtChance{*this, "txtChance"};
  // The statistics frame mirrors what is typed, each value beside its caption.
  platform::Label lblStatStrCaption{*this, "lblStatStrCaption"};
  platform::Label lblStatDefCaption{*this, "lblStatDefCaption"};
  platform::Label lblStatSpeedCaption{*this, "lblStatSpeedCaption"};
  platform::Label lblStatMagiCaption{*this, "lblStatMagiCaption"};
  platform::Label lblStatHpCaption{*this, "lblStatHpCaption"};
  platform::Label lblSTR{*this, "lblSTR"};
  platform::Label lblDEF{*this, "lblDEF"};
  platform::Label lblSPEED{*this, "lblSPEED"};
  platform::Label lblMAGI{*this, "lblMAGI"};
  platform::Label lblStartHP{*this, "lblStartHP"};
  platform::Label lblExpGiven{*this, "lblExpGiven"};
  platform::PictureBox Picture1{*this, "Picture1"};
  platform::PictureBox picSprite{Picture1, "picSprite"};
  platform::HScrollBar scrlSpriteX{*this, "scrlSpriteX"};
  platform::VScrollBar scrlSpriteY{*this, "scrlSpriteY"};
  platform::Label lblNoteStats{*this, "lblNoteStats"};
  platform::Label lblNoteSprite{*this, "lblNoteSprite"};
  platform::CommandButton cmdOk{*this, "cmdOk"};
  platform::CommandButton cmdCancel{*this, "cmdCancel"};

  // The behaviour step: shows the behaviour-number bar with its caption and
  // range for the selected behaviour, or hides it.
  void BehaviourChosen();

 private:
  void DropChosen();
  void DropItemChanged();
  void DropValueChanged();
  void DropChanceChanged();
  void InvincibleClicked();
  void SpawnClicked(platform::CheckBox& clicked);
  void OkClicked();

  friend void OpenNpcEditor(int32_t n);
  friend bool SaveNpcFromEditor(int32_t n);
  // A behaviour number a hidden bar cannot show (a friendly NPC sent with a
  // quest past the table): saved as it came unless the bar is shown or
  // moved meanwhile.
  std::optional<int32_t> unshownBehaviourNumber_;
};

FrmNpcEditor& frmNpcEditor();

// The NPC being edited; never reset.
extern int32_t EditorNpcIndex;

// Why the editor cannot show this definition unchanged (a value outside the
// range of its control), naming the field; nothing when it can.
std::optional<std::string> NpcEditorRefusal(const NpcRecord& npc);

// Fills the editor from Npcs(n), starting from the editor's state at
// creation, and shows it. A definition the editor cannot show unchanged is
// refused with a message naming the field, and no editor opens.
void OpenNpcEditor(int32_t n);

// Writes the editor into Npcs(n) and uploads it ("SAVENPC"); then closes the
// editor and confirms. A typed number that does not fit, an NPC that no
// longer exists or a server that cannot be reached is refused with a
// message: the record stays as it was and the editor stays open. True when
// the definition left.
bool SaveNpcFromEditor(int32_t n);

namespace npc_editor_text {
const std::string& Saved();           // "Mise à jour du PNJ effectuée !"
const std::string& Unreachable();     // the server could not be reached
const std::string& NoLongerExists();  // the NPC is no longer in the table
}  // namespace npc_editor_text
