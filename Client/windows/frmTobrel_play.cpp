/*
 * Turns released keys, clicks and list events of the game window into chat lines, panel changes
 * and server requests. WirePlayEvents and HandleGameKeyUp are the two entrances; both lead to the
 * same small actions, and requests built here go out through Send. The actions share the local
 * player's record in Players, the window's MemorisedSpellSlot and the QuestAccepted flag. Sending
 * a packet or showing a box can let other packets run, so the player is checked and looked up
 * again afterwards instead of being held by reference across the call.
 */
#include "windows/frmTobrel_play.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "engine/frame_marks.h"
#include "engine/modSCapture.h"
#include "engine/modSound.h"
#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/publish_file.h"
#include "platform/pump.h"
#include "platform/surface.h"
#include "platform/text.h"
#include "platform/vbruntime.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "windows/frmTobrel.h"
#include "engine/modChat.h"

namespace {

// In milliseconds of GetTickCount, and 64 bits wide so that the sum with the last attack time is
// made in 64 bits.
constexpr int64_t kCastInterval = 1000;
// F12 takes this rectangle of the window's client area: the game screen.
constexpr int32_t kAreaLeft = 8;
constexpr int32_t kAreaTop = 6;
constexpr int32_t kAreaWidth = 634;
constexpr int32_t kAreaHeight = 479;

// Through the builder: a typed "í" or code 0 never splits the request.
void Send(const std::string& name, std::initializer_list<std::string> fields) {
  PacketBuilder packet(name);
  // An empty list sends the name alone, as GUILDLEAVE does.
  for (const std::string& field : fields) packet.Text(field);
  SendPacket(std::move(packet).Finish());
}

// Must hold before Players is indexed with LocalPlayerIndex, and be asked again after anything
// that lets packets run.
bool HasLocalPlayer() { return Players.InRange(LocalPlayerIndex); }

// The spell in a slot of the local player (0: empty or no such slot).
int32_t SpellInSlot(int32_t slot) {
  // The order matters: the spell slots can be looked at only once the player is known to exist.
  if (!HasLocalPlayer() || !Players[LocalPlayerIndex].Spells.InRange(slot)) return 0;
  return Players[LocalPlayerIndex].Spells[slot];
}

// The cast itself, once the slot is known to be worth sending.
void Cast(int32_t slot, std::string_view walkingRefusal) {
  if (!HasLocalPlayer()) return;
  // Too early is dropped without a word, and the bound itself is still too early: with AttackTimer
  // at 5000 a cast at 6000 is ignored and one at 6001 goes on. Being tested first, it also keeps
  // the walking message from showing during the wait.
  if (platform::GetTickCount() <= Players[LocalPlayerIndex].AttackTimer + kCastInterval) return;
  if (Players[LocalPlayerIndex].Moving != 0) {
    AddChatText(walkingRefusal, ColourBrightRed);
    return;
  }
  Send("cast", {platform::CStr(slot)});
  // Sending let packets run: the table may have been made again.
  if (!HasLocalPlayer()) return;
  PlayerRecord& me = Players[LocalPlayerIndex];
  me.Attacking = 1;
  // The clock is read again, so the next wait counts from after the send.
  me.AttackTimer = platform::GetTickCount();
  me.CastFreeze = 1;
  // The casting pose shows at once, even on a still scene.
  MarkScene(SceneChange::Sprite);
}

void ShowQuestLog() {
  FrmTobrel& f = frmTobrel();
  const int32_t quest = HasLocalPlayer() ? Players[LocalPlayerIndex].CurrentQuest : 0;
  if (quest == 0) {
    AddChatText("Vous n'avez aucune quête en cours."_cp, ColourBrown);
    return;
  }
  // Reached only with a quest under way, so the refusal above leaves the panels as they were.
  f.ClearPic();
  // A quest the client does not know has no log to show.
  if (quest < 0 || !Quests.InRange(quest)) return;
  f.fra_fenetre.SetVisible(false);
  f.quetetxt.SetText(Quests[quest].LogText);
  f.picquete.SetVisible(true);
}

void ShowGuildAdmin() {
  FrmTobrel& f = frmTobrel();
  f.ClearPic();
  // The player is tested first because the rank look-up takes his index. ClearPic has already run
  // here, so a refused player sees its effect too, unlike in ShowQuestLog.
  if (!HasLocalPlayer() || GetPlayerGuildRank(LocalPlayerIndex) < 4) {
    AddChatText("Seuls les membres accès 4 et 5 peuvent ouvrir ce menu."_cp, ColourBrown);
    return;
  }
  f.fra_fenetre.SetVisible(true);
  f.picGuildAdmin.SetVisible(true);
}

void GuildRequest(const char* name) {
  const std::string player = frmTobrel().txtName.Text();
  // An empty name box sends nothing and says nothing.
  if (player.empty()) return;
  Send(name, {player});
}

// Lowest byte first: 300 on 4 bytes gives 2C 01 00 00. Bits above the asked width are dropped.
void AppendLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string EncodeBitmap(const platform::Surface& picture) {
  const int64_t width = picture.Width();
  const int64_t height = picture.Height();
  // Rounds a row up to a multiple of 4 bytes: 634 pixels take 1902 bytes, stored as 1904. With 479
  // rows the image is 912016 bytes and the file 912070.
  const int64_t rowBytes = (width * 3 + 3) / 4 * 4;
  const int64_t imageBytes = rowBytes * height;
  std::string out;
  out.reserve(static_cast<size_t>(54 + imageBytes));
  out += "BM";
  AppendLittleEndian(out, static_cast<uint64_t>(54 + imageBytes), 4);
  AppendLittleEndian(out, 0, 4);
  // Where the pixels start: 14 bytes of file header and the 40 bytes of the information header,
  // whose own size comes next.
  AppendLittleEndian(out, 54, 4);
  AppendLittleEndian(out, 40, 4);
  AppendLittleEndian(out, static_cast<uint64_t>(width), 4);
  // A positive height announces rows stored bottom up, so it must agree with the loop below.
  AppendLittleEndian(out, static_cast<uint64_t>(height), 4);
  AppendLittleEndian(out, 1, 2);
  // 24 bits a pixel; the zero after it means uncompressed.
  AppendLittleEndian(out, 24, 2);
  AppendLittleEndian(out, 0, 4);
  AppendLittleEndian(out, static_cast<uint64_t>(imageBytes), 4);
  // Horizontal, then vertical resolution, in pixels per metre.
  AppendLittleEndian(out, 2835, 4);
  AppendLittleEndian(out, 2835, 4);
  AppendLittleEndian(out, 0, 4);
  AppendLittleEndian(out, 0, 4);
  // Rows bottom up, each pixel blue, green, red, each row padded to 4 bytes.
  for (int64_t y = height - 1; y >= 0; --y) {
    for (int64_t x = 0; x < width; ++x) {
      const platform::Pixel p = picture.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
      out.push_back(static_cast<char>(platform::PixelBlue(p)));
      out.push_back(static_cast<char>(platform::PixelGreen(p)));
      out.push_back(static_cast<char>(platform::PixelRed(p)));
    }
    // Adds 0 to 3 zero bytes; the 1902-byte row above gets two.
    for (int64_t pad = width * 3; pad < rowBytes; ++pad) out.push_back('\0');
  }
  return out;
}

bool TakeScreenshot(bool wholeWindow) {
  FrmTobrel& f = frmTobrel();
  platform::Picture picture =
      wholeWindow ? CaptureWholeForm(f) : CaptureFormClient(f, kAreaLeft, kAreaTop, kAreaWidth, kAreaHeight);
  bool saved = false;
  // Without a captured picture, saved stays false and only the failure message follows.
  if (picture) {
    frmTobrel().ScreenShot.SetPicture(picture);
    const std::string bytes = EncodeBitmap(*picture);
    const std::string folder = platform::AppPath();
    // The first free number; a name taken between the test and the write
    // moves on to the next one, so no file is ever replaced.
    for (int64_t i = 0; i < 1000000; ++i) {
      const std::string name = folder + "\\Screenshot" + platform::CStr(i) + ".bmp";
      if (platform::FileExists(name)) {
        // Many numbers may be taken already; letting events run between two tests keeps the window
        // answering during the search.
        platform::DoEvents();
        continue;
      }
      const int result = platform::PublishFile(platform::ResolvePath(name), bytes, platform::PublishMode::KeepExisting);
      if (result == EEXIST) continue;
      // Any result other than EEXIST ends the search: 0 is success, while another error leaves
      // saved false and no further number is tried.
      saved = result == 0;
      break;
    }
  }
  if (saved) {
    AddChatText("Votre screenshot est enregistré."_cp, ColourYellow);
  } else {
    AddChatText("Votre screenshot n'a pas pu être enregistré."_cp, ColourBrightRed);
  }
  return saved;
}

void CastMemorisedSpell() {
  // A slot number is remembered, not a spell, so the cast concerns whatever that slot holds now.
  // Below 1 means nothing was memorised.
  const int32_t slot = frmTobrel().MemorisedSpellSlot;
  if (slot < 1) {
    AddChatText("Aucun jutsu n'est mémorisées !"_cp, ColourBrightRed);
    return;
  }
  Cast(slot, "Vous ne pouvez lancer de jutsu en marchant !");
}

void CastSelectedSpell() {
  // List lines count from 0 and spell slots from 1: the top line is slot 1, and no selection (-1)
  // becomes 0.
  const int32_t slot = frmTobrel().lstSpells.ListIndex() + 1;
  // No line selected counts as an empty slot.
  if (slot < 1 || SpellInSlot(slot) == 0) {
    AddChatText("Aucuns sort ici.", ColourBrightRed);
    return;
  }
  Cast(slot, "Vous ne pouvez lancer un sort en marchant !");
}

void MemoriseSelectedSpell() {
  FrmTobrel& f = frmTobrel();
  const int32_t slot = f.lstSpells.ListIndex() + 1;
  if (slot < 1 || SpellInSlot(slot) == 0) {
    AddChatText("Aucune magie à mémoriser !"_cp, ColourBrightRed);
    return;
  }
  f.MemorisedSpellSlot = slot;
  AddChatText("Mémorisation de la magie effectuée !"_cp, ColourBrightWhite);
}

void TurnInPlace() {
  if (!HasLocalPlayer()) return;
  PlayerRecord& me = Players[LocalPlayerIndex];
  if (me.Moving != 0) return;
  // The direction codes do not follow the order of a turn, hence the table: 0, 3, 1, 2, then 0
  // again, so four turns restore the facing. An unknown code leaves before anything is redrawn or
  // sent.
  switch (me.Direction) {
    case 0: me.Direction = 3; break;
    case 3: me.Direction = 1; break;
    case 1: me.Direction = 2; break;
    case 2: me.Direction = 0; break;
    default: return;
  }
  MarkScene(SceneChange::Sprite);
  SendFacing();
}

void HandleGameKeyUp(int keyCode) {
  switch (keyCode) {
    case platform::vbKeyF5: ShowGuildAdmin(); break;
    case platform::vbKeyF6: ShowQuestLog(); break;
    case platform::vbKeyInsert: CastMemorisedSpell(); break;
    case platform::vbKeyF11: TakeScreenshot(true); break;
    case platform::vbKeyF12: TakeScreenshot(false); break;
    case platform::vbKeyEnd: TurnInPlace(); break;
    default: break;
  }
}

void ShowInfoBox(int32_t /*index*/, std::string_view text) {
  FrmTobrel& f = frmTobrel();
  // txtQ is what gets shown and hidden, while TxtQ2 carries the text.
  f.txtQ.SetVisible(true);
  f.TxtQ2.SetText(std::string(text));
}

void NpcTextBoxOk() {
  // A quest number above 0 with QuestAccepted still false is a proposal waiting for an answer;
  // otherwise OK just closes the box.
  if (HasLocalPlayer() && Players[LocalPlayerIndex].CurrentQuest > 0 && !QuestAccepted) {
    const int answer = platform::MsgBox("Voulez-vous faire la quête proposée ?"_cp, platform::vbYesNo, "Quete");
    // The box let packets run: the proposal is read again.
    if (HasLocalPlayer() && Players[LocalPlayerIndex].CurrentQuest > 0 && !QuestAccepted) {
      if (answer == platform::vbYes) {
        // The flag is set before the send, which may let packets run, so their handling already
        // finds the quest accepted.
        QuestAccepted = true;
        Send("DEMAREQUETE", {platform::CStr(Players[LocalPlayerIndex].CurrentQuest)});
      } else {
        Players[LocalPlayerIndex].CurrentQuest = 0;
        QuestAccepted = false;
        // Quest number 0 tells the server of the refusal, the same request AbandonQuest makes.
        Send("DEMAREQUETE", {"0"});
      }
    }
  }
  frmTobrel().txtQ.SetVisible(false);
}

void AbandonQuest() {
  PlaySoundEffect("bip.wav");
  // The quest and its flag are cleared before the request goes out, so packets run by the send no
  // longer find a quest here.
  if (HasLocalPlayer()) Players[LocalPlayerIndex].CurrentQuest = 0;
  QuestAccepted = false;
  Send("DEMAREQUETE", {"0"});
  frmTobrel().picquete.SetVisible(false);
}

// Several handlers keep a reference to the window, so it must outlive them.
void WirePlayEvents(FrmTobrel& f) {
  f.lblCast.OnClick = [] { CastSelectedSpell(); };
  f.lstSpells.OnDblClick = [] { MemoriseSelectedSpell(); };
  f.OK.OnClick = [] { NpcTextBoxOk(); };
  // Enter typed in the text box closes it and goes no further.
  f.TxtQ2.OnKeyPress = [&f](int& keyAscii) {
    if (keyAscii != platform::vbKeyReturn) return;
    keyAscii = 0;
    f.txtQ.SetVisible(false);
  };
  f.qf.OnClick = [&f] { f.picquete.SetVisible(false); };
  f.artquete.OnClick = [] { AbandonQuest(); };

  f.cmdLeave.OnClick = [&f] {
    Send("GUILDLEAVE", {});
    // Both labels are reset at once, without waiting for an answer.
    f.lblGuild.SetCaption("");
    f.lblRank.SetCaption("0");
  };
  f.cmdTrainee.OnClick = [] { GuildRequest("GUILDTRAINEE"); };
  f.cmdMember.OnClick = [] { GuildRequest("GUILDMEMBER"); };
  f.cmdDisown.OnClick = [] { GuildRequest("GUILDDISOWN"); };
  f.cmdAccess.OnClick = [&f] {
    const std::string player = f.txtName.Text();
    const std::string access = f.txtAccess.Text();
    // The access level is only checked to be a number; it is sent as typed, with its range left
    // unchecked here.
    if (player.empty() || access.empty() || !platform::IsNumeric(access)) return;
    Send("GUILDCHANGEACCESS", {player, access});
  };

  f.picScreen.OnMouseDown = [](int button, int shift, int x, int y) {
    if (button != platform::vbLeftButton) return;
    // Turns a screen pixel into a map pixel, the view origin being counted in tiles of 32: a click
    // at x 40 with ViewOriginX 10 gives 360, inside tile column 11.
    SearchAtPixel(button, shift, static_cast<double>(x) + static_cast<double>(ViewOriginX) * 32,
                  static_cast<double>(y) + static_cast<double>(ViewOriginY) * 32);
  };
  // The chat line takes the focus from the game screen; a line that cannot
  // take it (hidden) leaves it where it is.
  f.picScreen.OnGotFocus = [&f] { (void)platform::TrapRuntimeError([&f] { f.txtMyTextBox.SetFocus(); }); };
}
