/*
 * Loads the picture sheets of the GFX folder into shared surfaces, holds the buffer the map is
 * drawn in, and copies finished frames and icons into the windows. CountTileSheets fixes
 * LastTileSheet and sizes the three tile tables, which the loading loop then fills. StartGraphics
 * marks the device created, registers the shutdown releases, shows the game window and then loads
 * the sheets; PrimarySurface refuses copies until that window is loaded. Surfaces and descriptions
 * are globals, so every load replaces what they held and ReleaseGraphics empties surfaces in
 * place.
 */
#include "engine/modDirectX.h"

#include <algorithm>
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
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/surface_update.h"
#include "platform/text.h"
#include "windows/frmTobrel.h"

GraphicsDevice DirectDrawObject;
PrimaryDisplay PrimarySurface;
MapBackBuffer BackBuffer;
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

// The highest tile sheet number, not a count: the tables run from 0, so a value of 5 means six
// entries.
int32_t LastTileSheet = 0;
platform::VbArray<platform::Surface> TileSheetSurfaces;
platform::VbArray<SurfaceDesc> TileSheetDescs;
// 1 for a sheet whose picture was loaded, 0 for one that is missing or unreadable. ReleaseGraphics
// uses it to pick the surfaces to empty.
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
// A picture file, or nothing with the reason in `error` (the file and why:
// missing, damaged, too large). A file that is there but cannot be loaded
// is logged, whether or not a box is shown.
std::optional<platform::Surface> LoadPictureSurface(std::string_view path, bool showError,
                                                    std::string* error = nullptr) {
  std::string reason;
  std::optional<platform::Surface> picture = platform::TryLoadPicture(path, &reason);
  if (!picture) {
    if (platform::FileExists(path)) platform::LogProblem(platform::Utf8ToWin1252(reason));
    // The reason is handed on in UTF-8; LoadSurfaceFromFile converts it to Windows-1252 when it
    // raises the error.
    if (error != nullptr) *error = reason;
  }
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
  // Both are emptied before any test, so a sheet that fails to load again does not leave its old
  // picture or size behind.
  surface = platform::Surface();
  desc = SurfaceDesc{};
  if (!FileExistsInAppFolder("GFX\\" + std::string(file))) return false;
  std::optional<platform::Surface> picture = LoadPictureSurface(GfxPath(file), true);
  if (!picture) return false;
  // The size is read before the move below, which takes the contents of the picture.
  desc.Width = picture->Width();
  desc.Height = picture->Height();
  surface = std::move(*picture);
  // The colour key goes on the final surface, after the move: set on the old one, it would be
  // replaced with it. The top left pixel gives the transparent colour.
  SetColorKeyFromPixel(surface, 0, 0);
  return true;
}

// For a sheet the game cannot run without. LoadSurfaceFromFile raises an error when the load
// fails, before the assignment, so the surface and its description change only on success.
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

// Called from both StartGraphics and StartPreviewGraphics; the static flag keeps the releases from
// being registered twice when a preview is followed by the game.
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
  // The form is tested before frmTobrel() is called, because that call would load the window. A
  // frame drawn before start-up or after release ends here with NoSurface.
  if (!Created || !platform::FormIsLoaded<FrmTobrel>()) return platform::DrawResult::NoSurface;
  platform::PictureBox& screen = frmTobrel().picScreen;
  platform::Surface& target = screen.Image();
  // Different sizes mean a stretched copy, which cannot be compared pixel for pixel with the
  // screen, so the whole picture box is redrawn.
  if (dstRect.Width() != srcRect.Width() || dstRect.Height() != srcRect.Height()) {
    const platform::DrawResult result = target.BltClipped(dstRect, src, srcRect, target.Bounds());
    if (result == platform::DrawResult::Ok) screen.RefreshDrawing(target.Bounds());
    return result;
  }
  // The same picture again (nothing moved, nothing animated) is not sent to
  // the screen again: the window is drawn only when the frame changed, and
  // then only the rows of the game screen that changed.
  if (srcRect.IsEmpty() || srcRect.Left < 0 || srcRect.Top < 0 || srcRect.Right > src.Width() ||
      srcRect.Bottom > src.Height()) {
    return platform::DrawResult::InvalidRect;
  }
  platform::Rect changed;
  const platform::DrawResult result =
      platform::CopyChangedPixels(target, dstRect.Left, dstRect.Top, src, srcRect, changed);
  if (result == platform::DrawResult::Ok && !changed.IsEmpty()) screen.RefreshDrawing(changed);
  return result;
}

// A number to compare with an earlier one to see whether the game screen was drawn on since. It is
// 0 while there is no screen to ask.
uint64_t PrimaryDisplay::ContentVersion() const {
  if (!Created || !platform::FormIsLoaded<FrmTobrel>()) return 0;
  return frmTobrel().picScreen.Image().ContentVersion();
}

// --- MapBackBuffer ----------------------------------------------------------------

namespace {
// Room left of and above the view (the partly visible column and row before
// it) and the same right of and below it.
constexpr int32_t kViewMargin = 32;

// Right and bottom are exclusive: on a map 960 wide, a tile from 928 to 960 is inside. Empty or
// reversed rectangles are refused. The 64-bit parameters let callers pass a sum such as x plus
// width without overflow.
bool InsideMap(int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t width, int32_t height) {
  return left >= 0 && top >= 0 && left < right && top < bottom && right <= width && bottom <= height;
}
}  // namespace

// Negative sizes become 0, because a negative kept size has a meaning of its own: no limit, the
// whole map is held.
void MapBackBuffer::SetKeptExtent(int32_t width, int32_t height) {
  keptWidth_ = std::max(width, 0);
  keptHeight_ = std::max(height, 0);
}

// Holds the smaller of the map and the kept extent on each axis. With a kept extent of 704 by 544,
// a map of 960 by 480 gets 704 by 480 pixels.
void MapBackBuffer::Allocate() {
  const int32_t w = keptWidth_ < 0 ? mapWidth_ : std::min(mapWidth_, keptWidth_);
  const int32_t h = keptHeight_ < 0 ? mapHeight_ : std::min(mapHeight_, keptHeight_);
  pixels_.Create(w, h);
}

// The map size is stored in full even when fewer pixels are held, since the copies below check
// their bounds against the map.
void MapBackBuffer::Create(int32_t width, int32_t height) {
  if (width < 0 || height < 0) throw std::invalid_argument("back buffer size must not be negative");
  mapWidth_ = width;
  mapHeight_ = height;
  Allocate();
}

// Takes over a ready surface as a whole map: the map size becomes the size of the surface and the
// kept limits are dropped, until FitView sets them again.
MapBackBuffer& MapBackBuffer::operator=(platform::Surface&& surface) {
  pixels_ = std::move(surface);
  mapWidth_ = pixels_.Width();
  mapHeight_ = pixels_.Height();
  keptWidth_ = -1;
  keptHeight_ = -1;
  return *this;
}

// A view of 640 by 480 keeps 704 by 544 pixels, 32 more on each side. The sum is made in 64 bits
// and clamped, so a huge view cannot overflow. An unchanged extent returns early and leaves the
// pixels alone. Before Create there is no map to hold, so only the extent is stored.
void MapBackBuffer::FitView(int32_t viewWidth, int32_t viewHeight) {
  const int64_t w = std::clamp<int64_t>(int64_t{viewWidth} + 2 * kViewMargin, 0, INT32_MAX);
  const int64_t h = std::clamp<int64_t>(int64_t{viewHeight} + 2 * kViewMargin, 0, INT32_MAX);
  if (keptWidth_ == w && keptHeight_ == h) return;
  SetKeptExtent(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (!IsEmpty()) Allocate();
}

platform::DrawResult MapBackBuffer::BltFast(int32_t x, int32_t y, const platform::Surface& src,
                                            const platform::Rect& srcRect, platform::BlitKey key) {
  if (HoldsWholeMap()) return pixels_.BltFast(x, y, src, srcRect, key);
  if (IsEmpty() || src.IsEmpty()) return platform::DrawResult::NoSurface;
  if (IsLost() || src.IsLost()) return platform::DrawResult::SurfaceLost;
  const int64_t right = int64_t{x} + srcRect.Width();
  const int64_t bottom = int64_t{y} + srcRect.Height();
  // The test is against the map, not the pixels held. With a map 960 wide and 704 pixels held, a
  // tile at x 690 is valid and is cut at 704, while one at x 940 ends at 972 and gives
  // InvalidRect.
  if (!InsideMap(x, y, right, bottom, mapWidth_, mapHeight_)) return platform::DrawResult::InvalidRect;
  return pixels_.BltClipped(platform::Rect{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)}, src,
                            srcRect, pixels_.Bounds(), key);
}

platform::DrawResult MapBackBuffer::Blt(const platform::Rect& dstRect, const platform::Surface& src,
                                        const platform::Rect& srcRect, platform::BlitKey key) {
  if (HoldsWholeMap()) return pixels_.Blt(dstRect, src, srcRect, key);
  if (IsEmpty() || src.IsEmpty()) return platform::DrawResult::NoSurface;
  if (IsLost() || src.IsLost()) return platform::DrawResult::SurfaceLost;
  // Same rule as in BltFast: leaving the map is an error, leaving only the held pixels cuts the
  // copy.
  if (!InsideMap(dstRect.Left, dstRect.Top, dstRect.Right, dstRect.Bottom, mapWidth_, mapHeight_)) {
    return platform::DrawResult::InvalidRect;
  }
  return pixels_.BltClipped(dstRect, src, srcRect, pixels_.Bounds(), key);
}

// Draws several layers at the same position, in array order, so later ones lie on top. Layers with
// a null source are skipped. The combined copy is used only when every layer fits in the held
// pixels.
void MapBackBuffer::BltFastLayers(int32_t x, int32_t y, const platform::LayerCopy* layers, std::size_t count) {
  // A block that reaches past the pixels held is cut off layer by layer, as
  // its copies would be.
  for (std::size_t k = 0; k < count; ++k) {
    if (layers[k].Source == nullptr) continue;
    if (x < 0 || y < 0 || int64_t{x} + layers[k].SourceRect.Width() > pixels_.Width() ||
        int64_t{y} + layers[k].SourceRect.Height() > pixels_.Height()) {
      // One layer that does not fit sends all of them through BltFast, from the first, so the
      // drawing order stays the same. Nothing has been drawn before this point.
      for (std::size_t n = 0; n < count; ++n) {
        if (layers[n].Source != nullptr) BltFast(x, y, *layers[n].Source, layers[n].SourceRect, layers[n].Key);
      }
      return;
    }
  }
  pixels_.BltFastLayers(x, y, layers, count);
}

// Stops at the first missing number: with sheets 0 to 5 and 7 present the result is 5, and sheet 7
// is not used. With no gap the result is MaxTileSheet.
int32_t CountTileSheets() {
  int32_t last = MaxTileSheet;
  for (int32_t n = 0; n <= MaxTileSheet; ++n) {
    if (!FileExistsInAppFolder("GFX\\Tiles" + platform::CStr(n) + ".png")) {
      last = n - 1;
      break;
    }
  }
  // Without sheet 0 the loop gives -1; 0 keeps one entry in the tables, whose surface then stays
  // empty.
  if (last < 0) last = 0;
  LastTileSheet = last;
  TileSheetSurfaces.ReDim(0, LastTileSheet);
  TileSheetDescs.ReDim(0, LastTileSheet);
  TileSheetLoaded.ReDim(0, LastTileSheet);
  return LastTileSheet;
}

// Makes the colour of one pixel transparent. When the surface cannot be locked or the pixel lies
// outside it, the key stays as it was.
void SetColorKeyFromPixel(platform::Surface& surface, int32_t x, int32_t y) {
  platform::ReadOnlyPixels pixels;
  if (surface.LockReadOnly(pixels) != platform::DrawResult::Ok) return;
  if (x < 0 || y < 0 || x >= pixels.Width || y >= pixels.Height) return;
  surface.SetColorKey(pixels.Row(y)[x]);
}

// Returns a null picture on failure, so callers must test it. The surface is shared and read-only,
// so several holders can use one copy.
platform::Picture LoadImageFile(std::string_view path, bool showError) {
  std::optional<platform::Surface> picture = LoadPictureSurface(path, showError);
  if (!picture) return nullptr;
  return std::make_shared<const platform::Surface>(std::move(*picture));
}

platform::Surface LoadSurfaceFromFile(std::string_view path, SurfaceDesc& desc) {
  std::string error;
  std::optional<platform::Surface> picture = LoadPictureSurface(path, true, &error);
  // The error's description names the file and the reason, so the box that
  // ends the client says what was wrong.
  if (!picture) platform::Raise(platform::ErrPathFileAccess, "KavrenGame", platform::Utf8ToWin1252(error));
  desc.Width = picture->Width();
  desc.Height = picture->Height();
  return std::move(*picture);
}

void LoadGraphicSurfaces() {
  static constexpr std::string_view kRequired[] = {"items.png", "sprites.png", "bigsprites.png", "emoticons.png",
                                                   "arrows.png"};
  // All required files are looked for before anything is loaded, so a missing one ends in a single
  // message and an orderly shutdown instead of an error halfway through loading.
  for (std::string_view file : kRequired) {
    if (!FileExistsInAppFolder("GFX\\" + std::string(file))) {
      platform::MsgBox("Plusieur fichier manquent ! Veuillez vérifier le contenu du répertoire GFX."_cp,
                       platform::vbOKOnly, GameName);
      ShutdownClient();
      return;
    }
  }

  // MaxMapX and MaxMapY are the highest indexes, hence the 1 added, and a tile is 32 pixels wide:
  // a MaxMapX of 30 gives 992. In 64 bits a result past INT32_MAX can be seen and raised as an
  // overflow instead of wrapping round.
  const int64_t width = (static_cast<int64_t>(MaxMapX) + 1) * 32;
  const int64_t height = (static_cast<int64_t>(MaxMapY) + 1) * 32;
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) platform::Raise(platform::ErrOverflow);
  {
    const platform::PictureBox& screen = frmTobrel().picScreen;
    // Set before Create, so the buffer is allocated once at the size the view needs and not first
    // for the whole map.
    BackBuffer.FitView(screen.Width(), screen.Height());
  }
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
  // Must come before the loop, which indexes all three tables from 0 to LastTileSheet.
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

// The order matters. The releases are registered before anything can fail, so a load that breaks
// off is still cleaned up at shutdown. The window is shown before PrimarySurface is marked
// created, and LoadGraphicSurfaces needs its picture box to size the back buffer.
void StartGraphics() {
  DirectDrawObject.Created = true;
  RegisterShutdownReleases();
  frmTobrel().Show(platform::vbModeless);
  PrimarySurface.Created = true;
  LoadGraphicSurfaces();
}

// Loads just the character sprites, for use before the game starts. It does not mark
// PrimarySurface as created and makes no back buffer; StartGraphics does both later.
void StartPreviewGraphics() {
  DirectDrawObject.Created = true;
  RegisterShutdownReleases();
  // Reaching the game window loads it without showing it.
  (void)frmTobrel();
  LoadRequiredSheet(SpritesSurface, SpritesSurfaceDesc, "sprites.png");
}

void ReleaseGraphics() {
  // The flags are cleared first, so from here on PrimarySurface refuses copies and IsDisplayLost
  // answers false.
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

// False while no device is created, so surfaces lost before start-up or after release do not
// count.
bool IsDisplayLost() { return DirectDrawObject.Created && !DirectDrawObject.TestCooperativeLevel(); }

// Fills the box with the part of the surface that starts at x, y, at the size of the box; x and y
// are a position in the source, not in the box. An empty surface leaves the box as it is.
void CopySurfaceToPicture(const platform::Surface& surface, platform::PictureBox& box, int32_t x, int32_t y) {
  if (surface.IsEmpty()) return;
  const int32_t w = box.Width();
  const int32_t h = box.Height();
  // The box is drawn again only when its picture changed: the frame loop
  // copies the same icons every frame.
  platform::Rect changed;
  if (platform::CopyChangedPixels(box.Image(), 0, 0, surface, platform::Rect::FromSize(x, y, w, h), changed) !=
      platform::DrawResult::Ok) {
    // The comparing copy refused the rectangle, so the plain copy is used instead. It does not
    // report what changed, so the whole box counts as changed and is refreshed.
    surface.BltToDC(box.Image(), platform::Rect::FromSize(x, y, w, h), platform::Rect{0, 0, w, h});
    changed = platform::Rect{0, 0, w, h};
  }
  if (!changed.IsEmpty()) box.Refresh();
}
