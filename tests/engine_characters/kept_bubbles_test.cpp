// A speech bubble drawn from the picture kept of it must leave exactly the
// pixels of the bubble drawn piece by piece, wherever it stands and whatever
// changed since the picture was made.
#include <random>
#include <string>
#include <vector>

#include "characters_fixture.h"
#include "engine/kept_pictures.h"
#include "engine/modCharacters.h"
#include "engine/modText.h"

namespace chartest {
namespace {

class KeptBubbleTest : public CharactersTest {
 protected:
  void SetUp() override {
    BackBuffer = platform::Surface();  // the whole map held again
    CharactersTest::SetUp();
    ForgetKeptSpeechBubbles();
    CreateGameFont("Fixedsys", 18);
    SetPlayerTileX(2, 5);
    SetPlayerTileY(2, 2);
  }
  void TearDown() override {
    ForgetKeptSpeechBubbles();
    CreateGameFont("Fixedsys", 18);
    CharactersTest::TearDown();
  }

  // A background where every pixel differs from its neighbours, so text
  // blended over the wrong pixel shows.
  static void Noise() {
    platform::LockedPixels p;
    ASSERT_EQ(BackBuffer.Pixels().Lock(p), platform::DrawResult::Ok);
    for (int32_t y = 0; y < p.Height; ++y) {
      for (int32_t x = 0; x < p.Width; ++x) {
        p.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 5 + y * 53),
                                          static_cast<uint8_t>(x * y + 7)) |
                      (static_cast<platform::Pixel>((x + y) & 1) << 24);
      }
    }
  }

  // Player 2's bubble drawn from its kept picture equals it drawn piece by
  // piece over the same background; `times` draws in a row (the later ones
  // from the picture made by the first).
  static void ExpectSameAsPieces(const std::string& label, int times = 2) {
    Noise();
    DrawSpeechBubblePieces(2);
    const platform::Surface expected = BackBuffer.Pixels().Clone();
    for (int k = 0; k < times; ++k) {
      Noise();
      DrawSpeechBubble(2);
      ExpectSameAs(expected, label + ", draw " + std::to_string(k + 1));
    }
    ExpectCutPlaysRight(expected, label);
  }

  // Keeps the draws of a recorded surface.
  struct Holder : platform::DrawRecorder {
    std::vector<platform::RecordedDraw> draws;
    void Add(platform::RecordedDraw draw) override { draws.push_back(std::move(draw)); }
    void Settle() override { ADD_FAILURE() << "settled"; }
  };

  // The bubble held back while the back buffer is recorded, then played cut
  // to each quarter of its area and to a band across it: the pixels drawn
  // whole inside the part, the background outside.
  static void ExpectCutPlaysRight(const platform::Surface& expected, const std::string& label) {
    platform::Surface& back = BackBuffer.Pixels();
    Noise();
    const platform::Surface background = back.Clone();
    Holder holder;
    back.StartRecording(&holder);
    DrawSpeechBubble(2);
    back.StopRecording();
    // Kept pictures only: a bubble drawn piece by piece is several draws.
    if (holder.draws.size() != 1 || !holder.draws.front().Clippable) return;
    const platform::Rect a = holder.draws.front().Area;
    const int32_t midX = (a.Left + a.Right) / 2, midY = (a.Top + a.Bottom) / 2;
    const platform::Rect parts[] = {{a.Left, a.Top, midX, midY},
                                    {midX, a.Top, a.Right, midY},
                                    {a.Left, midY, midX, a.Bottom},
                                    {midX, midY, a.Right, a.Bottom},
                                    {a.Left - 5, midY - 7, a.Right + 5, midY + 6}};
    for (const platform::Rect& part : parts) {
      SCOPED_TRACE(label + ", cut to " + std::to_string(part.Left) + "," + std::to_string(part.Top));
      ASSERT_EQ(back.BitBlt(0, 0, back.Width(), back.Height(), background, 0, 0), platform::DrawResult::Ok);
      back.DrawRecorded(holder.draws.front(), holder, part);
      int32_t wrong = 0;
      for (int32_t y = 0; y < back.Height(); ++y) {
        for (int32_t x = 0; x < back.Width(); ++x) {
          const bool inside = x >= part.Left && x < part.Right && y >= part.Top && y < part.Bottom;
          wrong += back.GetPixel(x, y) != (inside ? expected : background).GetPixel(x, y);
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }

  // Cell `cell` of the overlay sheet: a random picture with about a quarter
  // of its pixels in the key colour (black).
  static void HolesIn(int32_t cell, uint32_t seed) {
    std::mt19937 random(seed);
    for (int32_t y = 0; y < 32; ++y) {
      for (int32_t x = 0; x < 32; ++x) {
        const bool key = random() % 4 == 0;
        TileSheetSurfaces[0].SetPixel((cell % 14) * 32 + x, (cell / 14) * 32 + y,
                                      key ? 0 : testsupport::CellColour(kOverlayCells + 200 + (x + y) % 40));
      }
    }
  }
};

TEST_F(KeptBubbleTest, KeptPictureEqualsThePiecesWhereverItStands) {
  struct Case {
    const char* label;
    std::string text;
    int32_t tileX, tileY;
    int32_t scrollX = 0, scrollY = 0;
    bool holes = false;  // keyed holes in the cells under the text
  };
  const Case cases[] = {
      {"four lines", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm", 5, 2},
      {"one short line", "Salut !", 5, 2},
      {"two lines", "aaa bbb ccc ddd eee fff", 5, 2},
      {"five lines and words past them", std::string(60, 'x') + " y z " + std::string(30, 'w'), 5, 2},
      {"lines past both sides", "Qui veut venir chasser les loups pres de la riviere ce soir avec moi ?", 6, 3},
      {"accented text", "\xE9t\xE9 \xE0 la for\xEAt pr\xE8s du ch\xE2teau", 5, 2},
      {"scrolled view", "aaaa bbbb cccc dddd eeee ffff gggg hhhh", 5, 2, 13, 7},
      {"holes under the text", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk", 5, 2, 0, 0, true},
      {"cut at the left edge", "aaaa bbbb cccc dddd eeee ffff gggg hhhh", 0, 2},
      {"cut at the top edge", "aaaa bbbb cccc dddd eeee ffff gggg hhhh", 5, 0},
      {"cut at the right edge", "aaaa bbbb cccc dddd eeee ffff gggg hhhh", 14, 2},
      {"cut at the bottom edge", "aaaa bbbb cccc dddd eeee ffff gggg hhhh", 5, 13},
      {"wholly outside", "aaaa bbbb", 15, 15, 0, -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.holes) {
      for (const int32_t cell : {5, 16, 17, 19}) HolesIn(cell, 99 + static_cast<uint32_t>(cell));
    }
    ViewScrollX = c.scrollX;
    ViewScrollY = c.scrollY;
    SetPlayerTileX(2, c.tileX);
    SetPlayerTileY(2, c.tileY);
    SpeechBubbles[2].Text = c.text;
    ExpectSameAsPieces(c.label);
  }
  // Inside the back buffer the bubbles were kept.
  EXPECT_GT(KeptSpeechBubbleBytes(), 0u);
}

TEST_F(KeptBubbleTest, NoStalePictureAfterAChange) {
  const std::string text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii";
  struct Case {
    const char* label;
    void (*change)();
  };
  const Case cases[] = {
      {"text changed by one letter", [] { SpeechBubbles[2].Text[7] = 'Z'; }},
      {"font of another size", [] { CreateGameFont("Fixedsys", 12); }},
      {"font of another face", [] { CreateGameFont("Tahoma", 18); }},
      {"cell of the frame repainted",
       [] {
         TileSheetSurfaces[0].FillRect(platform::Rect::FromSize(5 * 32, 0, 32, 32),
                                       platform::Color::FromPixel(testsupport::CellColour(kOverlayCells + 77)));
       }},
      {"one pixel of a side cell", [] { TileSheetSurfaces[0].SetPixel(5 * 32 + 3, 32 + 9, 0x00123456); }},
      {"colour key changed", [] { TileSheetSurfaces[0].SetColorKey(testsupport::CellColour(kOverlayCells + 5)); }},
      {"colour key removed", [] { TileSheetSurfaces[0].ClearColorKey(); }},
      {"sheet loaded again", [] { TileSheetSurfaces[0] = MakeSheet(14, 2, 32, 32, kOverlayCells + 500); }},
      {"overlay sheet gone", [] { TileSheetLoaded[0] = 0; }},
      {"back buffer holding less than the map",
       [] {
         BackBuffer.SetKeptExtent(300, 230);
         BackBuffer.Create(512, 512);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SpeechBubbles[2].Text = text;
    ExpectSameAsPieces(std::string(c.label) + ", before");
    c.change();
    // Both inside a frame's pass of bubbles and outside one.
    ExpectSameAsPieces(std::string(c.label) + ", after");
    BeginSpeechBubbles();
    ExpectSameAsPieces(std::string(c.label) + ", after, in a pass");
    EndSpeechBubbles();
    SetUp();
  }
}

TEST_F(KeptBubbleTest, ManyBubblesStayInTheirBoundAndRight) {
  // Different texts until the kept pictures have reached their bound more
  // than once over: the oldest go, the memory stays in the bound, and a
  // text seen long ago is drawn right again.
  const std::string first = "Premier message de la serie, assez long pour cinq lignes pleines de mots";
  SpeechBubbles[2].Text = first;
  ExpectSameAsPieces("first", 1);
  const std::size_t one = KeptSpeechBubbleBytes();
  ASSERT_GT(one, 0u);
  const int texts = static_cast<int>(2 * KeptPictures::kMaxBytes / one) + 2;
  std::size_t most = 0;
  for (int k = 0; k < texts; ++k) {
    SpeechBubbles[2].Text = first + " " + std::to_string(k);
    Noise();
    DrawSpeechBubble(2);
    most = std::max(most, KeptSpeechBubbleBytes());
  }
  EXPECT_LE(most, KeptPictures::kMaxBytes);
  EXPECT_GT(most, KeptPictures::kMaxBytes / 2);
  SpeechBubbles[2].Text = first;
  ExpectSameAsPieces("first again");
  // In one pass with more bubbles than fit, each is still right.
  BeginSpeechBubbles();
  for (int k = 0; k < texts; k += texts / 7) {
    SpeechBubbles[2].Text = first + " " + std::to_string(k);
    ExpectSameAsPieces("in one pass " + std::to_string(k), 1);
  }
  EndSpeechBubbles();
  EXPECT_LE(KeptSpeechBubbleBytes(), KeptPictures::kMaxBytes);
}

TEST_F(KeptBubbleTest, PicturesNotDrawnForAWhileAreGivenBack) {
  SpeechBubbles[2].Text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";
  SpeechBubbles[3].Text = "Un autre message";
  SetPlayerTileX(3, 8);
  SetPlayerTileY(3, 6);
  auto frame = [](bool both) {
    BeginSpeechBubbles();
    DrawSpeechBubble(2);
    if (both) DrawSpeechBubble(3);
    EndSpeechBubbles();
  };
  frame(true);
  const std::size_t two = KeptSpeechBubbleBytes();
  ASSERT_GT(two, 0u);
  // Player 3's bubble drawn no more: its picture goes after kIdlePasses
  // frames, player 2's stays while it is drawn.
  for (uint64_t k = 0; k < KeptPictures::kIdlePasses; ++k) frame(false);
  EXPECT_EQ(KeptSpeechBubbleBytes(), two);
  frame(false);
  const std::size_t one = KeptSpeechBubbleBytes();
  EXPECT_GT(one, 0u);
  EXPECT_LT(one, two);
  // No bubble at all for as long: nothing is held.
  for (uint64_t k = 0; k <= KeptPictures::kIdlePasses; ++k) {
    BeginSpeechBubbles();
    EndSpeechBubbles();
  }
  EXPECT_EQ(KeptSpeechBubbleBytes(), 0u);
  ExpectSameAsPieces("drawn again");
}

}  // namespace
}  // namespace chartest
