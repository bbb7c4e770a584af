// Keyed and opaque copies of our surfaces side by side with SDL_BlitSurface
// on SDL surfaces that share the very same pixel memory and colour key.
// Sizes: a 32 x 32 tile onto a 640 x 480 back buffer, and a whole 640 x 480
// picture.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/surface.h"

namespace {

using platform::BlitKey;
using platform::LockedPixels;
using platform::Pixel;
using platform::Rect;
using platform::Surface;

constexpr Pixel kKey = platform::MakePixel(255, 0, 255);

// A sheet whose cells look like sprites: an opaque blob in each 32 x 32 cell
// on the key colour, about half of the pixels keyed.
Surface MakeSheet(int32_t w, int32_t h) {
  Surface s(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t cx = x % 32 - 16, cy = y % 32 - 16;
      const bool inside = cx * cx + cy * cy < 12 * 12 + (x * 7 + y * 13) % 40;
      s.SetPixel(x, y, inside ? platform::MakePixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90) : kKey);
    }
  }
  s.SetColorKey(kKey);
  return s;
}

SDL_Surface* Wrap(Surface& s) {
  LockedPixels px;
  if (s.Lock(px) != platform::DrawResult::Ok) std::abort();
  SDL_Surface* w =
      SDL_CreateRGBSurfaceWithFormatFrom(px.Bits, px.Width, px.Height, 32, px.Pitch * 4, SDL_PIXELFORMAT_RGB888);
  if (w == nullptr) std::abort();
  return w;
}

struct Scene {
  Surface src;
  Surface dst{640, 480};
  Rect srcRect;
  int32_t x, y;
  explicit Scene(int32_t size)
      : src(MakeSheet(size == 32 ? 448 : 640, size == 32 ? 320 : 480)),
        srcRect(size == 32 ? Rect{96, 64, 128, 96} : Rect{0, 0, 640, 480}),
        x(size == 32 ? 301 : 0),
        y(size == 32 ? 203 : 0) {
    dst.Fill(platform::Color(20, 120, 40));
  }
};

void SetPixelsProcessed(benchmark::State& state, const Rect& r) {
  state.SetItemsProcessed(state.iterations() * r.Width() * r.Height());
  state.counters["ns_per_blit"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Our copy of the scene, keyed or opaque.
template <BlitKey kKeying>
void BltFastScene(benchmark::State& state) {
  Scene scene(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.dst.BltFast(scene.x, scene.y, scene.src, scene.srcRect, kKeying));
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, scene.srcRect);
}

// SDL's copy of the same scene on the same pixels; `prepare` makes the
// source keyed or opaque.
void SdlBlitScene(benchmark::State& state, void (*prepare)(SDL_Surface* src)) {
  Scene scene(static_cast<int32_t>(state.range(0)));
  SDL_Surface* src = Wrap(scene.src);
  SDL_Surface* dst = Wrap(scene.dst);
  prepare(src);
  SDL_Rect from{scene.srcRect.Left, scene.srcRect.Top, scene.srcRect.Width(), scene.srcRect.Height()};
  for (auto _ : state) {
    SDL_Rect to{scene.x, scene.y, 0, 0};
    benchmark::DoNotOptimize(SDL_BlitSurface(src, &from, dst, &to));
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  SetPixelsProcessed(state, scene.srcRect);
}

void BM_KeyedBltFast(benchmark::State& state) { BltFastScene<BlitKey::SourceKey>(state); }
void BM_SdlKeyedBlit(benchmark::State& state) {
  SdlBlitScene(state, [](SDL_Surface* src) { SDL_SetColorKey(src, SDL_TRUE, kKey); });
}
void BM_OpaqueBltFast(benchmark::State& state) { BltFastScene<BlitKey::None>(state); }
void BM_SdlOpaqueBlit(benchmark::State& state) {
  SdlBlitScene(state, [](SDL_Surface* src) { SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE); });
}

// The night overlay: 32 x 32 AND copies over a whole 960 x 768 back buffer.
void BM_AndOverlayFrame(benchmark::State& state) {
  Surface sheet = MakeSheet(448, 320);
  Surface back(960, 768);
  back.Fill(platform::Color(200, 180, 160));
  for (auto _ : state) {
    for (int32_t y = 0; y < 768; y += 32)
      for (int32_t x = 0; x < 960; x += 32) back.BitBlt(x, y, 32, 32, sheet, 32, 64, platform::RasterOp::SrcAnd);
    benchmark::ClobberMemory();
  }
}

// The window copy of a whole frame, clipped by the view margins.
void BM_ClippedFrameCopy(benchmark::State& state) {
  Surface back = MakeSheet(960, 768);
  Surface window(640, 480);
  for (auto _ : state) {
    benchmark::DoNotOptimize(window.BltClipped(Rect{-32, -32, 928, 736}, back, back.Bounds(), window.Bounds()));
    benchmark::ClobberMemory();
  }
}

// Doubling a 320 x 240 picture to 640 x 480 (stretch).
void BM_StretchDouble(benchmark::State& state) {
  Surface src = MakeSheet(320, 240);
  Surface dst(640, 480);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dst.Blt(dst.Bounds(), src, src.Bounds(), BlitKey::SourceKey));
    benchmark::ClobberMemory();
  }
}

// One outlined overlay text as the frame's text pass draws it: four black
// copies around the coloured one, in the 8-pixel fixed font.
void BM_OutlinedText(benchmark::State& state) {
  auto font = platform::Font::Get("Fixedsys", 18);
  Surface back(960, 768);
  const std::string name = "Aldric de Kavren";
  for (auto _ : state) {
    const int32_t x = 300, y = 200;
    back.DrawText(x + 1, y, name, *font, platform::Color(0, 0, 0));
    back.DrawText(x, y + 1, name, *font, platform::Color(0, 0, 0));
    back.DrawText(x - 1, y, name, *font, platform::Color(0, 0, 0));
    back.DrawText(x, y - 1, name, *font, platform::Color(0, 0, 0));
    back.DrawText(x, y, name, *font, platform::Color(255, 255, 0));
    benchmark::ClobberMemory();
  }
}

// A frame's outlined texts when they all differ (every player saying
// something of his own): `state.range(0)` lines of bubble text and names,
// each drawn once per frame in one pass.
void BM_OutlinedDistinctTexts(benchmark::State& state) {
  auto font = platform::Font::Get("Fixedsys", 18);
  Surface back(960, 768);
  std::vector<std::string> texts;
  for (int64_t n = 0; n < state.range(0); ++n) texts.push_back("Joueur " + std::to_string(n) + " dit bonjour ");
  for (auto _ : state) {
    int32_t y = 0;
    for (const std::string& text : texts) {
      font->DrawOutlined(back, 40 + (y % 5) * 150, (y * 7) % 740, text, platform::Color(0, 0, 0),
                         platform::Color(255, 255, 255));
      ++y;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_KeyedBltFast)->Arg(32)->Arg(640);
BENCHMARK(BM_SdlKeyedBlit)->Arg(32)->Arg(640);
BENCHMARK(BM_OpaqueBltFast)->Arg(32)->Arg(640);
BENCHMARK(BM_SdlOpaqueBlit)->Arg(32)->Arg(640);
BENCHMARK(BM_AndOverlayFrame);
BENCHMARK(BM_ClippedFrameCopy);
BENCHMARK(BM_StretchDouble);
BENCHMARK(BM_OutlinedText);
BENCHMARK(BM_OutlinedDistinctTexts)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
