#include "engine/modDirectX.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "engine/shutdown.h"
#include "platform/image.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "windows/frmTobrel.h"

GraphicsDevice DirectDrawObject;
PrimaryDisplay PrimarySurface;
platform::Surface BackBuffer;
platform::Surface* TextPassDC = nullptr;

platform::Surface SpritesSurface;
platform::Surface LargeSpritesSurface;
platform::Surface ItemsSurface;
platform::Surface BigSpritesSurface;
platform::Surface EmoticonsSurface;
platform::Surface SpellsSurface;
platform::Surface ArrowsSurface;
platform::Surface BloodSurface;
SurfaceDesc SpritesSurfaceDesc;
SurfaceDesc LargeSpritesSurfaceDesc;
SurfaceDesc ItemsSurfaceDesc;
SurfaceDesc BigSpritesSurfaceDesc;
SurfaceDesc EmoticonsSurfaceDesc;
SurfaceDesc SpellsSurfaceDesc;
SurfaceDesc ArrowsSurfaceDesc;
SurfaceDesc BloodSurfaceDesc;

int32_t LastTileSheet = 0;
platform::VbArray<platform::Surface> TileSheetSurfaces;
platform::VbArray<SurfaceDesc> TileSheetDescs;
platform::VbArray<uint8_t> TileSheetLoaded;

namespace {

// The client path of a file of the GFX folder.
std::string GfxPath(std::string_view file) {
  std::string path = platform::AppPath();
  path += "\\GFX\\";
  path += file;
  return path;
}

std::string TileSheetFile(int32_t n) { return "tiles" + platform::CStr(n) + ".png"; }

// Decodes a picture file; on failure shows the loading error box when asked.
std::optional<platform::Surface> LoadPictureSurface(std::string_view path, bool showError) {
  std::optional<platform::Surface> picture = platform::TryLoadPicture(path);
  if (!picture && showError) {
    std::string prompt = "Erreur de chargement de ";
    prompt += path;
    prompt += "\r\n";
    prompt += " ! Verifiez qu'il soit présent."_cp;
    platform::MsgBox(prompt, platform::vbOKOnly);
  }
  return picture;
}

// A sheet the game can do without: when its file is missing the surface
// stays empty (so every copy from it draws nothing) and no box is shown; a
// file that is present but cannot be read shows the loading error box and
// leaves the surface empty as well. Returns whether the sheet was loaded.
bool LoadOptionalSheet(platform::Surface& surface, SurfaceDesc& desc, std::string_view file) {
  surface = platform::Surface();
  desc = SurfaceDesc{};
  if (!FileExistsInAppFolder("GFX\\" + std::string(file))) return false;
  std::optional<platform::Surface> picture = LoadPictureSurface(GfxPath(file), true);
  if (!picture) return false;
  desc.Width = picture->Width();
  desc.Height = picture->Height();
  surface = std::move(*picture);
  SetColorKeyFromPixel(surface, 0, 0);
  return true;
}

void LoadRequiredSheet(platform::Surface& surface, SurfaceDesc& desc, std::string_view file) {
  surface = LoadSurfaceFromFile(GfxPath(file), desc);
  SetColorKeyFromPixel(surface, 0, 0);
}

// The tile-sheet tables must cover 0..LastTileSheet (CountTileSheets sizes
// them at start-up; this keeps a later load safe if it did not run).
void EnsureTileSheetTables() {
  if (TileSheetSurfaces.LBound() == 0 && TileSheetSurfaces.UBound() == LastTileSheet &&
      TileSheetDescs.UBound() == LastTileSheet && TileSheetLoaded.UBound() == LastTileSheet) {
    return;
  }
  TileSheetSurfaces.ReDim(0, LastTileSheet);
  TileSheetDescs.ReDim(0, LastTileSheet);
  TileSheetLoaded.ReDim(0, LastTileSheet);
}

void RegisterShutdownReleases() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  AddShutdownRelease("display mode", [] { DirectDrawObject.RestoreDisplayMode(); });
  AddShutdownRelease("graphics", [] { ReleaseGraphics(); });
}

}  // namespace

bool GraphicsDevice::TestCooperativeLevel() const { return !platform::AnySurfaceLost(); }

void GraphicsDevice::RestoreAllSurfaces() { platform::RestoreAllSurfaces(); }

void GraphicsDevice::RestoreDisplayMode() {}

platform::DrawResult PrimaryDisplay::Blt(const platform::Rect& dstRect, const platform::Surface& src,
                                         const platform::Rect& srcRect) {
  if (!Created || !platform::FormIsLoaded<FrmTobrel>()) return platform::DrawResult::NoSurface;
  platform::PictureBox& screen = frmTobrel().picScreen;
  platform::Surface& target = screen.Image();
  const platform::DrawResult result = target.BltClipped(dstRect, src, srcRect, target.Bounds());
  if (result == platform::DrawResult::Ok) screen.Refresh();
  return result;
}

int32_t CountTileSheets() {
  int32_t last = MaxTileSheet;
  for (int32_t n = 0; n <= MaxTileSheet; ++n) {
    if (!FileExistsInAppFolder("GFX\\Tiles" + platform::CStr(n) + ".png")) {
      last = n - 1;
      break;
    }
  }
  if (last < 0) last = 0;
  LastTileSheet = last;
  TileSheetSurfaces.ReDim(0, LastTileSheet);
  TileSheetDescs.ReDim(0, LastTileSheet);
  TileSheetLoaded.ReDim(0, LastTileSheet);
  return LastTileSheet;
}

void SetColorKeyFromPixel(platform::Surface& surface, int32_t x, int32_t y) {
  platform::ReadOnlyPixels pixels;
  if (surface.LockReadOnly(pixels) != platform::DrawResult::Ok) return;
  if (x < 0 || y < 0 || x >= pixels.Width || y >= pixels.Height) return;
  surface.SetColorKey(pixels.Row(y)[x]);
}

platform::Picture LoadImageFile(std::string_view path, bool showError) {
  std::optional<platform::Surface> picture = LoadPictureSurface(path, showError);
  if (!picture) return nullptr;
  return std::make_shared<const platform::Surface>(std::move(*picture));
}

platform::Surface LoadSurfaceFromFile(std::string_view path, SurfaceDesc& desc) {
  std::optional<platform::Surface> picture = LoadPictureSurface(path, true);
  if (!picture) platform::Raise(platform::ErrPathFileAccess);
  desc.Width = picture->Width();
  desc.Height = picture->Height();
  return std::move(*picture);
}

void LoadGraphicSurfaces() {
  static constexpr std::string_view kRequired[] = {"items.png", "sprites.png", "bigsprites.png",
                                                   "emoticons.png", "arrows.png"};
  for (std::string_view file : kRequired) {
    if (!FileExistsInAppFolder("GFX\\" + std::string(file))) {
      platform::MsgBox("Plusieur fichier manquent ! Veuillez vérifier le contenu du répertoire GFX."_cp,
                       platform::vbOKOnly, GameName);
      ShutdownClient();
      return;
    }
  }

  const int64_t width = (static_cast<int64_t>(MaxMapX) + 1) * 32;
  const int64_t height = (static_cast<int64_t>(MaxMapY) + 1) * 32;
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) platform::Raise(platform::ErrOverflow);
  try {
    BackBuffer.Create(static_cast<int32_t>(width), static_cast<int32_t>(height));
  } catch (const std::invalid_argument&) {
    platform::Raise(platform::ErrOutOfMemory);
  } catch (const std::bad_alloc&) {
    platform::Raise(platform::ErrOutOfMemory);
  }
  BackBuffer.ClearColorKey();

  LoadRequiredSheet(SpritesSurface, SpritesSurfaceDesc, "sprites.png");
  LoadOptionalSheet(LargeSpritesSurface, LargeSpritesSurfaceDesc, "sprites120.png");
  EnsureTileSheetTables();
  for (int32_t n = 0; n <= LastTileSheet; ++n) {
    const bool loaded = LoadOptionalSheet(TileSheetSurfaces[n], TileSheetDescs[n], TileSheetFile(n));
    TileSheetLoaded[n] = loaded ? 1 : 0;
  }
  LoadRequiredSheet(ItemsSurface, ItemsSurfaceDesc, "items.png");
  LoadRequiredSheet(BigSpritesSurface, BigSpritesSurfaceDesc, "bigsprites.png");
  LoadRequiredSheet(EmoticonsSurface, EmoticonsSurfaceDesc, "emoticons.png");
  LoadOptionalSheet(SpellsSurface, SpellsSurfaceDesc, "spells.png");
  LoadRequiredSheet(ArrowsSurface, ArrowsSurfaceDesc, "arrows.png");
  LoadOptionalSheet(BloodSurface, BloodSurfaceDesc, "blood.png");
}

void StartGraphics() {
  DirectDrawObject.Created = true;
  RegisterShutdownReleases();
  frmTobrel().Show(platform::vbModeless);
  PrimarySurface.Created = true;
  LoadGraphicSurfaces();
}

void StartPreviewGraphics() {
  DirectDrawObject.Created = true;
  RegisterShutdownReleases();
  // Reaching the game window loads it without showing it.
  (void)frmTobrel();
  LoadRequiredSheet(SpritesSurface, SpritesSurfaceDesc, "sprites.png");
}

void ReleaseGraphics() {
  DirectDrawObject.Created = false;
  PrimarySurface.Created = false;
  SpritesSurface = platform::Surface();
  LargeSpritesSurface = platform::Surface();
  for (int32_t n = TileSheetSurfaces.LBound(); n <= TileSheetSurfaces.UBound(); ++n) {
    if (TileSheetLoaded.InRange(n) && TileSheetLoaded[n] == 1) TileSheetSurfaces[n] = platform::Surface();
  }
  ItemsSurface = platform::Surface();
  BigSpritesSurface = platform::Surface();
  EmoticonsSurface = platform::Surface();
  SpellsSurface = platform::Surface();
  ArrowsSurface = platform::Surface();
}

bool IsDisplayLost() { return DirectDrawObject.Created && !DirectDrawObject.TestCooperativeLevel(); }

void CopySurfaceToPicture(const platform::Surface& surface, platform::PictureBox& box, int32_t x,
                          int32_t y) {
  if (surface.IsEmpty()) return;
  const int32_t w = box.Width();
  const int32_t h = box.Height();
  surface.BltToDC(box.Image(), platform::Rect::FromSize(x, y, w, h), platform::Rect{0, 0, w, h});
  box.Refresh();
}
