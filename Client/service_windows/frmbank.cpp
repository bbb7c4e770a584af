#include "service_windows/frmbank.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/item_lookup.h"
#include "windows/frmTobrel.h"

namespace bank_text {
const std::string& Saved() { return "L'inventaire de votre coffre est enregistré."_cp; }
const std::string& Unreachable() {
  return "Le serveur n'a pas pu être joint : l'inventaire de votre coffre n'est pas enregistré."_cp;
}
}  // namespace bank_text

namespace {

// The tooltip's width at design; a longer line widens it.
constexpr int32_t kTooltipWidth = Twips(2655);

constexpr int32_t kInventoryBoxes = 24;
constexpr int32_t kChestBoxes = 30;
constexpr int32_t kInventoryLefts[4] = {855, 1485, 2085, 2685};
constexpr int32_t kChestLefts[5] = {5085, 5685, 6300, 6900, 7500};
constexpr int32_t kRowTops[6] = {1395, 1995, 2610, 3210, 3855, 4455};

const std::string& ErrorTitle() {
  static const std::string title = "Erreur";
  return title;
}
void Refuse(const std::string& text) { platform::MsgBox(text, platform::vbCritical, ErrorTitle()); }

// Only a currency stacks; an item outside the table is treated as a single
// object and the server decides.
bool Stackable(int32_t itemNum) {
  const ItemRecord* item = FindItem(itemNum);
  return item != nullptr && item->Type == ItemCurrency;
}

struct InvSlot {
  int32_t item = 0;
  int32_t amount = 0;
};
InvSlot InventorySlot(int32_t slot) {
  if (!LocalPlayerKnown()) return {};
  const int32_t amount = GetPlayerInventoryAmount(LocalPlayerIndex, slot);
  return {GetPlayerInventoryItem(LocalPlayerIndex, slot), amount < 0 ? 0 : amount};
}
InvSlot ChestSlot(int32_t slot) {
  const InvSlotRecord& s = BankSlots[slot];
  return {s.ItemNum, s.Amount < 0 ? 0 : s.Amount};
}

// The outcome of the amount box. The number typed is held against the
// amount as it stands (12.5 is more than 12); an accepted entry leaves
// exactly as typed, blanks and sign included: the server reads it.
enum class Amount { Refused, Dropped, Accepted };
Amount ReadAmount(const std::string& typed, int32_t held, const std::string& tooMany, std::string& accepted) {
  const std::optional<double> n = platform::NumericValue(typed);
  if (!n) {
    Refuse("Entrez un nombre s'il vous plait.");
    return Amount::Refused;
  }
  if (*n > held) {
    Refuse(tooMany);
    return Amount::Refused;
  }
  if (*n <= 0) return Amount::Dropped;
  accepted = typed;
  return Amount::Accepted;
}

bool SlotsExist(int32_t invSlot, int32_t chestSlot) {
  return invSlot >= 1 && invSlot <= kInventoryBoxes && chestSlot >= 1 && chestSlot <= kChestBoxes;
}

// One direction of a move: the slot the item leaves, the item already in
// the slot it goes to, and the texts of that direction.
struct MoveWay {
  std::function<InvSlot()> from;
  std::function<int32_t()> there;
  std::string nothingThere;  // refusal: the slot to move from is empty
  std::string occupied;      // refusal: another item lies where it goes
  std::string prompt;        // the amount box
  std::string tooMany;       // refusal: more than the slot holds
};

struct CheckedMove {
  int32_t item = 0;
  std::string amount;  // "" for a single object
};

// Checks a move and asks the amount of a stackable item: the item to move
// and the amount to send, or nothing when the move is refused, cancelled or
// the window went while the box was open.
std::optional<CheckedMove> CheckMove(const platform::Form& window, const MoveWay& way) {
  // The checks, run again after the amount box: packets handled while it
  // is open may have changed either slot.
  auto allowed = [&](int32_t& item, int32_t& held) {
    const InvSlot from = way.from();
    item = from.item;
    held = from.amount;
    if (item <= 0) {
      Refuse(way.nothingThere);
      return false;
    }
    const int32_t there = way.there();
    if (!(there == 0 || (there == item && Stackable(item)))) {
      Refuse(way.occupied);
      return false;
    }
    return true;
  };
  int32_t item = 0, held = 0;
  if (!allowed(item, held)) return std::nullopt;
  std::string amount;
  if (Stackable(item)) {
    const std::string typed = platform::InputBox(way.prompt, "Demande");
    if (!window.IsLoaded()) return std::nullopt;
    const int32_t asked = item;
    if (!allowed(item, held)) return std::nullopt;
    if (item != asked) return std::nullopt;  // another item came into the slot: the amount was not for it
    if (ReadAmount(typed, held, way.tooMany, amount) != Amount::Accepted) return std::nullopt;
  }
  return CheckedMove{item, amount};
}

}  // namespace

Frmbank::Frmbank() : SkinnedWindow("frmbank") {
  BorderStyle = platform::vbBSNone;
  SetCaption("Banque");
  SetFont(platform::FontInfo{"Tahoma", 8.25});
  Move(0, 0, Twips(8700), Twips(5520));
  CenterOnScreen();

  for (bool chest : {false, true}) {
    const int32_t count = chest ? kChestBoxes : kInventoryBoxes;
    const int32_t columns = chest ? 5 : 4;
    for (int32_t k = 1; k <= count; ++k) {
      platform::PictureBox& box = (chest ? Picture2 : Picture1).Add(*this, chest ? "Picture2" : "Picture1", k);
      const int32_t left = chest ? kChestLefts[(k - 1) % columns] : kInventoryLefts[(k - 1) % columns];
      box.SetBackColor(platform::vbBlack);
      box.Move(Twips(left), Twips(kRowTops[(k - 1) / columns]), 32, 32);
      box.DragMode = platform::vbAutomatic;
      box.OnDragOver = [this, chest, k](platform::Control&, int, int, int) { DragOverBox(chest, k); };
      box.OnDragDrop = [this, chest, k](platform::Control&, int, int) { DropOnBox(chest, k); };
      // However a drag ends (on a box, elsewhere in the window or outside
      // it), the next one records its own origin.
      box.OnEndDrag = [this] {
        DragFromInv = false;
        DragFromChest = false;
      };
      box.OnClick = [this, chest, k] {
        if (chest) {
          BankChestSlot = k;
        } else {
          BankInvSlot = k;
        }
        DragOverBox(chest, k);
      };
      box.OnMouseMove = [this, chest, k](int, int, int, int) { ShowTooltip(chest, k); };
    }
  }
  for (platform::Shape* frame : {&Shape3, &Shape1}) {
    frame->SetBorderColor(platform::RGB(255, 255, 0));
    frame->SetBorderWidth(2);
    frame->SetVisible(false);
  }
  Shape3.Move(Twips(840), Twips(1380), Twips(525), Twips(525));
  Shape1.Move(Twips(5070), Twips(1380), Twips(525), Twips(525));

  picture3.SetBackColor(platform::vbWhite);
  picture3.Move(Twips(3000), Twips(360), kTooltipWidth, Twips(735));
  picture3.SetVisible(false);
  const struct {
    platform::Label* label;
    int32_t left, top;
    const char* caption;
  } lines[] = {{&nom, 825, 0, "Nom : XXXX"}, {&nb, 720, 240, "Nombre : XXXX"}, {&dur, 660, 480, "Durabilité : XXXX"}};
  for (const auto& l : lines) {
    l.label->SetBackStyle(platform::vbTransparent);
    l.label->SetForeColor(platform::vbBlack);
    l.label->SetAlignment(platform::vbCenter);
    l.label->AutoSize = true;
    l.label->Move(Twips(l.left), Twips(l.top), 0, 0);
    l.label->SetCaption(platform::Utf8ToWin1252(l.caption));
  }
  PlaceZone(OK, 3720, 5040, 975, 375);
  OK.OnClick = [this] { CloseBank(); };

  Timer1.SetInterval(500);
  Timer1.OnTimer = [this] { MoveAllowed = true; };
  Timer1.SetEnabled(true);

  EnableWindowDrag();
  OnMouseMove = [this](int buttons, int, int x, int y) {
    picture3.SetVisible(false);
    DragMove(buttons, x, y);
  };
  OnLoad = [this] { LoadWindow(); };
}

void Frmbank::LoadWindow() {
  SetPicture(LoadFixedPicture("\\Themes\\Thème_v2.5\\Jeu\\Stockage.png"_cp));
  ApplySkinTranslucency(*this);
  SendPacket(MakePacket("COFFREITEM"));
  DragFromInv = false;
  DragFromChest = false;
  ActPic();
}

void Frmbank::ActPic() {
  for (int32_t k = 1; k <= kInventoryBoxes; ++k) {
    const int32_t item = InventorySlot(k).item;
    if (item > 0) {
      DrawItemIcon(Picture1[k], item);
    } else {
      Picture1[k].Cls();
    }
  }
  for (int32_t k = 1; k <= kChestBoxes; ++k) {
    const int32_t item = BankSlots[k].ItemNum;
    if (item > 0) {
      DrawItemIcon(Picture2[k], item);
    } else {
      Picture2[k].Cls();
    }
  }
}

void Frmbank::DansCoffre(int32_t slotC, int32_t slotI) {
  if (!MoveAllowed || !SlotsExist(slotI, slotC) || !LocalPlayerKnown()) return;
  platform::FormBusyGuard alive(*this);
  const std::optional<CheckedMove> move =
      CheckMove(*this, {
                           [slotI] { return InventorySlot(slotI); },
                           [slotC] { return BankSlots[slotC].ItemNum; },
                           "Il n'y a Aucun objet dans le slot " + platform::CStr(slotI) + " de l'inventaire.",
                           "Il y a déja un objet dans le slot "_cp + platform::CStr(slotC) + " du coffre.",
                           "Combiens d'objet(s) voulez-vous métre dans le coffre?"_cp,
                           "Valeur supérieur au nombre d'objet."_cp,
                       });
  if (!move) return;
  // The worn slot is given up only now that the item really goes.
  const int32_t me = LocalPlayerIndex;
  if (GetPlayerWornHelmetSlot(me) == slotI) SetPlayerWornHelmetSlot(me, 0);
  if (GetPlayerWornArmorSlot(me) == slotI) SetPlayerWornArmorSlot(me, 0);
  if (GetPlayerWornShieldSlot(me) == slotI) SetPlayerWornShieldSlot(me, 0);
  if (GetPlayerWornWeaponSlot(me) == slotI) SetPlayerWornWeaponSlot(me, 0);
  SendPacket(MakePacket("FROMINVTOCOFFRE", slotI, slotC, move->amount, move->item));
  AfterMove();
}

void Frmbank::TakeFromChest(int32_t invSlot, int32_t chestSlot) {
  if (!MoveAllowed || !SlotsExist(invSlot, chestSlot) || !LocalPlayerKnown()) return;
  platform::FormBusyGuard alive(*this);
  const std::optional<CheckedMove> move =
      CheckMove(*this, {
                           [chestSlot] { return ChestSlot(chestSlot); },
                           [invSlot] { return InventorySlot(invSlot).item; },
                           "Il n'y a aucun objet dans le slot " + platform::CStr(chestSlot) + " du coffre.",
                           "Il y a déja un objet dans le slot "_cp + platform::CStr(invSlot) + " de l'inventaire.",
                           "Combiens d'objet(s) voulez-vous mettre dans le coffre ?",
                           "Valeur supérieur au nombre d'objets ."_cp,
                       });
  if (!move) return;
  SendPacket(MakePacket("FROMCOFFRETOINV", chestSlot, invSlot, move->amount));
  AfterMove();
}

void Frmbank::AfterMove() {
  MoveAllowed = false;
  // Asked again after a move without the closing separator, as the server
  // has always received it.
  SendPacket(PacketBuilder("COFFREITEM").FinishWithoutClosingSeparator());
  ActPic();
}

void Frmbank::DragOverBox(bool chest, int32_t k) {
  if (!DragFromInv && !DragFromChest) {
    BankInvSlot = chest ? 0 : k;
    BankChestSlot = chest ? k : 0;
    DragFromInv = !chest;
    DragFromChest = chest;
  }
  const platform::PictureBox& box = chest ? Picture2[k] : Picture1[k];
  platform::Shape& frame = chest ? Shape1 : Shape3;
  frame.Move(box.Left() - 1, box.Top() - 1, frame.Width(), frame.Height());
  frame.SetVisible(true);
}

void Frmbank::DropOnBox(bool chest, int32_t k) {
  if (chest) {
    if (DragFromChest) {
      DragFromChest = false;
      return;
    }
    DragFromInv = false;
    BankChestSlot = k;
    DansCoffre(k, BankInvSlot);
    if (!IsLoaded()) return;
    BankInvSlot = 0;
    BankChestSlot = 0;
  } else {
    if (DragFromInv) {
      DragFromInv = false;
      return;
    }
    DragFromChest = false;
    BankInvSlot = k;
    TakeFromChest(k, BankChestSlot);
  }
}

void Frmbank::ShowTooltip(bool chest, int32_t k) {
  int32_t item = 0, amount = 0, durability = 0;
  if (chest) {
    const InvSlotRecord& s = BankSlots[k];
    item = s.ItemNum;
    amount = s.Amount;
    durability = s.Durability;
  } else if (LocalPlayerKnown()) {
    item = GetPlayerInventoryItem(LocalPlayerIndex, k);
    amount = GetPlayerInventoryAmount(LocalPlayerIndex, k);
    durability = GetPlayerInventoryDurability(LocalPlayerIndex, k);
  }
  if (item <= 0) return;
  nom.SetCaption("Nom : " + ItemNameOf(item));
  nb.SetCaption("Nombre : " + platform::CStr(amount == 0 ? 1 : amount));
  dur.SetCaption("Durabilité : "_cp + (durability <= 0 ? std::string("Ind.") : platform::CStr(durability)));
  // A line longer than the tooltip widens it; each line keeps its place
  // where it fits and is centred where it does not.
  int32_t widest = kTooltipWidth;
  for (const platform::Label* line : {&nom, &nb, &dur}) widest = std::max(widest, line->Width() + 8);
  picture3.SetWidth(widest);
  const int32_t designLefts[] = {Twips(825), Twips(720), Twips(660)};
  int32_t i = 0;
  for (platform::Label* line : {&nom, &nb, &dur}) {
    const int32_t designLeft = designLefts[i++];
    line->SetLeft(designLeft + line->Width() <= widest ? designLeft : (widest - line->Width()) / 2);
  }
  // Below the box and to its left, drawn over the other boxes; kept inside
  // the window, and above the box where the window's foot leaves no room
  // below it, so it never hides the box it describes.
  const platform::PictureBox& box = chest ? Picture2[k] : Picture1[k];
  const int32_t left = std::clamp(box.Left() - (chest ? 89 : 40), 0, std::max(0, Width() - widest));
  int32_t top = box.Top() + 32;
  if (top + picture3.Height() > Height()) top = std::max(0, box.Top() - picture3.Height());
  picture3.Move(left, top);
  picture3.ZOrder(0);
  picture3.SetVisible(true);
}

void Frmbank::CloseBank() {
  // The chest is the server's: without a connection nothing of it is
  // saved, so the window stays as it was and says so.
  if (!IsSocketConnected()) {
    AddChatText(bank_text::Unreachable(), ColourBrightRed);
    return;
  }
  BankInvSlot = 0;
  BankChestSlot = 0;
  frmTobrel().txtQ.SetVisible(false);
  AddChatText(bank_text::Saved(), 6);
  Unload();
}

Frmbank& frmbank() { return platform::FormInstance<Frmbank>(); }
