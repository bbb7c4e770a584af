#include "service_windows/frmsprites.h"

#include <array>
#include <string>

#include "engine/modText.h"
#include "engine/modTypes.h"
#include "platform/text.h"
#include "protocol/builders.h"
#include "protocol/client_tcp.h"
#include "protocol/packet.h"
#include "service_windows/item_lookup.h"
#include "service_windows/window_frame.h"
#include "windows/frmTobrel.h"

namespace sprite_text {
const std::string& AlreadyYours() { return "Tu as déjà cette apparence."_cp; }
const std::string& Changed() { return "Ton apparence viens d'être changée"_cp; }
const std::string& BuyQuestion() { return "Êtes-vous sur de vouloir acheter ce sprite?"_cp; }
const std::string& BuyTitle() { return "Achat de Sprite"_cp; }
const std::string& Unreachable() { return "Le serveur n'a pas pu être joint : ton apparence n'a pas été changée."_cp; }
}  // namespace sprite_text

namespace {

// The window is 11970 x 10530 twips outside; this is its client area under
// a fixed single border and a title bar.
constexpr int32_t kClientWidth = 792;
constexpr int32_t kClientHeight = 673;

std::vector<SpriteZone> BuildZones() {
  constexpr std::array<int32_t, 5> kTops{3120, 4560, 6000, 7320, 8760};
  constexpr std::array<int32_t, 14> kLefts{600,  1320, 2040, 2880, 3720, 4440,  5280,
                                           6120, 6840, 7680, 8520, 9360, 10080, 10920};
  // Per grid cell, row by row: the label number and the sprite it asks for.
  struct Cell {
    int32_t label, sprite;
  };
  constexpr std::array<std::array<Cell, 14>, 4> kRows{{
      {{{1, 1},
        {7, 2},
        {12, 3},
        {16, 4},
        {20, 5},
        {24, 6},
        {28, 7},
        {32, 8},
        {36, 9},
        {40, 10},
        {44, 11},
        {48, 12},
        {52, 13},
        {56, 14}}},
      {{{3, 15},
        {8, 16},
        {13, 17},
        {17, 18},
        {21, 19},
        {25, 20},
        {29, 21},
        {33, 22},
        {37, 23},
        {41, 25},
        {45, 26},
        {49, 27},
        {53, 38},
        {57, 39}}},
      {{{4, 40},
        {9, 41},
        {14, 43},
        {18, 93},
        {22, 159},
        {26, 160},
        {30, 164},
        {34, 166},
        {38, 171},
        {42, 176},
        {46, 177},
        {50, 181},
        {54, 182},
        {58, 188}}},
      {{{5, 189},
        {10, 190},
        {15, 192},
        {19, 0},
        {23, 42},
        {27, 44},
        {31, 170},
        {35, 173},
        {39, 174},
        {43, 175},
        {47, 178},
        {51, 179},
        {55, 180},
        {59, 185}}},
  }};
  constexpr std::array<Cell, 3> kLastRow{{{6, 195}, {11, 201}, {2, 197}}};

  std::vector<SpriteZone> zones(59);
  auto place = [&zones](Cell c, int32_t left, int32_t top) {
    const int32_t width = c.label <= 6 ? 375 : 495;
    zones[static_cast<size_t>(c.label - 1)] = SpriteZone{c.label, left, top, width, 975, c.sprite};
  };
  for (size_t r = 0; r < kRows.size(); ++r) {
    for (size_t col = 0; col < kLefts.size(); ++col) place(kRows[r][col], kLefts[col], kTops[r]);
  }
  for (size_t col = 0; col < kLastRow.size(); ++col) place(kLastRow[col], kLefts[col], kTops[4]);
  // Three zones stand off the grid lines, over their characters.
  zones[9].top = 7440;
  zones[14].left = 2160;
  zones[14].top = 7440;
  zones[1].left = 2160;
  return zones;
}

}  // namespace

const std::vector<SpriteZone>& SpriteZones() {
  static const std::vector<SpriteZone> zones = BuildZones();
  return zones;
}

Frmsprites::Frmsprites() : Form("frmsprites") {
  BorderStyle = platform::vbFixedSingle;
  SetCaption("Magasin d'apparence");
  Move(0, 0, kClientWidth, kClientHeight);
  CenterOnScreen();
  for (const SpriteZone& z : SpriteZones()) {
    auto zone = std::make_unique<platform::Label>(*this, "Label" + std::to_string(z.label));
    PlaceZone(*zone, z.left, z.top, z.width, z.height);
    const int32_t sprite = z.sprite;
    zone->OnClick = [this, sprite] { ZoneClicked(sprite); };
    zones_.push_back(std::move(zone));
  }
  PlaceZone(labfermer, 10320, 9960, 975, 375);
  labfermer.OnClick = [this] { Unload(); };
  OnLoad = [this] {
    SetPicture(LoadFixedPicture("\\Themes\\Thème_v2.5\\Jeu\\apparence.png"_cp));
    SendPacket(MakePacket("258"));
  };
}

void Frmsprites::ZoneClicked(int32_t sprite) {
  // Before a character is known there is no appearance to change.
  if (!LocalPlayerKnown()) return;
  if (GetPlayerSprite(LocalPlayerIndex) == sprite) {
    AddChatText(sprite_text::AlreadyYours(), ColourBrightRed);
    return;
  }
  // The change is announced only when the request can leave; offline the
  // shop stays open as it was.
  if (!IsSocketConnected()) {
    AddChatText(sprite_text::Unreachable(), ColourBrightRed);
    return;
  }
  RequestSetOwnSprite(sprite);
  // Said as the request leaves: the server's answer confirms the purchase.
  AddChatText(sprite_text::Changed(), ColourYellow);
  Unload();
  frmTobrel().Show();
}

Frmsprites& frmsprites() { return platform::FormInstance<Frmsprites>(); }
