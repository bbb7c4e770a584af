// The bank chest: the local player's 24 inventory slots beside his chest of
// 30 slots. Items move by drag and drop (asking an amount for a stackable
// item); the server keeps the chest and performs every move: the window sends
// the request, asks for the chest again ("COFFREITEM") and redraws when
// "datacofr" arrives. A tooltip names the item under the pointer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms.h"
#include "service_windows/window_frame.h"

class Frmbank : public SkinnedWindow {
 public:
  Frmbank();

  platform::ControlArray<platform::PictureBox> Picture1;  // inventory boxes 1..24
  platform::ControlArray<platform::PictureBox> Picture2;  // chest boxes 1..30
  platform::Shape Shape3{*this, "Shape3"};                // frames the inventory box chosen
  platform::Shape Shape1{*this, "Shape1"};                // frames the chest box chosen
  platform::PictureBox picture3{*this, "picture3"};       // tooltip
  platform::Label nom{picture3, "nom"};
  platform::Label nb{picture3, "nb"};
  platform::Label dur{picture3, "dur"};
  platform::Label OK{*this, "OK"};                 // closes the window
  platform::TimerControl Timer1{*this, "Timer1"};  // allows the next move

  // Redraws the 24 inventory boxes and the 30 chest boxes.
  void ActPic();
  // Asks to move the item of inventory slot slotI into chest slot slotC.
  void DansCoffre(int32_t slotC, int32_t slotI);
  // Asks to move the item of chest slot chestSlot into inventory slot invSlot.
  void TakeFromChest(int32_t invSlot, int32_t chestSlot);

  // The move state (tests).
  int32_t BankInvSlot = 0;
  int32_t BankChestSlot = 0;
  bool DragFromInv = false;
  bool DragFromChest = false;
  bool MoveAllowed = false;

 private:
  void LoadWindow();
  void CloseBank();
  void DragOverBox(bool chest, int32_t k);
  void DropOnBox(bool chest, int32_t k);
  void ShowTooltip(bool chest, int32_t k);
  void AfterMove();
};

Frmbank& frmbank();

namespace bank_text {
const std::string& Saved();        // "L'inventaire de votre coffre est enregistré."
const std::string& Unreachable();  // the server could not be reached
}  // namespace bank_text
