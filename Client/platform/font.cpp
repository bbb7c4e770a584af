#include "platform/font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <climits>
#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/coverage_blend.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr int32_t kDefaultHeight = 16;
constexpr int32_t kFixedsysAdvance = 8;
constexpr int32_t kFixedsysCell = 18;
constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr const char* kFallbackFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFixedsysFamily = "DejaVu Sans Mono";

// Windows faces the font configuration knows no stand-in for, and the
// installed family closest to each in width. Tahoma is the
// narrow sibling of Verdana, which DejaVu Sans follows; its condensed cut
// keeps the captions laid out for Tahoma on the lines they were made for.
struct StandIn {
  const char* face;  // lower case
  const char* family;
};
constexpr StandIn kStandIns[] = {
    {"tahoma", "DejaVu Sans Condensed"},
    // Impact is a narrow display face: the condensed cut keeps its captions
    // to the width they were laid out for.
    {"impact", "DejaVu Sans Condensed"},
};

const char* StandInFor(const std::string& lowerFace) {
  for (const StandIn& s : kStandIns) {
    if (lowerFace == s.face) return s.family;
  }
  return nullptr;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Win1252Lower(c);
  return out;
}

void EnsureTtf() {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    throw FontError(std::string("cannot start the font engine: ") + TTF_GetError());
  }
}

bool IsGenericFamily(std::string_view family) {
  return family == "sans-serif" || family == "serif" || family == "monospace" || family == "cursive" ||
         family == "fantasy" || family == "system-ui" || family == "emoji" || family == "math";
}

struct MatchedFile {
  std::string path;
  bool boldFace = false;
  bool italicFace = false;
};

// How closely a match must answer the family asked for.
enum class Matching {
  kAny,     // whatever fontconfig picks
  kListed,  // the family or a stand-in the font configuration lists for it
  kExact,   // the family itself
};

// Finds the installed font file of a family. Unless any match will do, a
// face name nobody has installed finds nothing, rather than whatever
// fontconfig would pick.
bool MatchFamily(const std::string& familyUtf8, bool bold, bool italic, Matching matching, bool monospace,
                 MatchedFile& out) {
  const bool strict = matching != Matching::kAny;
  if (FcInit() == FcFalse) return false;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (monospace) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);

  std::vector<std::string> accepted;
  if (matching == Matching::kExact) accepted.push_back(Lower(familyUtf8));
  FcChar8* value = nullptr;
  for (int i = 0; matching == Matching::kListed && FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch;
       ++i) {
    const std::string family = Lower(reinterpret_cast<const char*>(value));
    if (IsGenericFamily(family)) break;
    accepted.push_back(family);
  }

  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;

  bool ok = false;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    ok = true;
    if (strict) {
      // A font may list several family names (e.g. "DejaVu Sans" and
      // "DejaVu Sans Condensed"); any of them counts.
      ok = false;
      FcChar8* name = nullptr;
      for (int i = 0; !ok && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        const std::string lower = Lower(reinterpret_cast<const char*>(name));
        ok = std::find(accepted.begin(), accepted.end(), lower) != accepted.end();
      }
    }
    // A face that cannot draw the game's letters (a symbol face the
    // configuration found for an unknown name) is no stand-in.
    FcCharSet* charset = nullptr;
    if (ok && FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch && charset != nullptr) {
      ok = detail::CoversGameText([charset](uint32_t cp) { return FcCharSetHasChar(charset, cp) == FcTrue; });
    }
    if (ok) {
      out.path = reinterpret_cast<const char*>(file);
      int weight = FC_WEIGHT_REGULAR;
      int slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      out.boldFace = weight >= FC_WEIGHT_DEMIBOLD;
      out.italicFace = slant != FC_SLANT_ROMAN;
    }
  }
  FcPatternDestroy(match);
  return ok;
}

int32_t AdvanceOf(TTF_Font* font, Uint32 ch) {
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, ch, &minx, &maxx, &miny, &maxy, &advance) != 0) return 0;
  return advance;
}

}  // namespace

namespace detail {
bool CoversGameText(const std::function<bool(uint32_t codePoint)>& has) {
  for (uint32_t c = 0x21; c < 0x7F; ++c) {
    if (!has(c)) return false;
  }
  for (uint32_t c = 0xC0; c <= 0xFF; ++c) {
    if (c != 0xD7 && c != 0xF7 && !has(c)) return false;  // the letters, not the signs
  }
  return true;
}
}  // namespace detail

// fontconfig's configuration parser loses one small block per process when
// it first loads its configuration; leak checking (in sanitized builds) is
// told so, or every program that draws text would fail its leak check.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:FcInitLoadConfigAndFonts\nleak:libfontconfig.so\n";
}

class FontImpl {
 public:
  ~FontImpl() {
    // Cached fonts die with the program; by then the font engine may have
    // been shut down, and its fonts with it.
    if (font != nullptr && TTF_WasInit() > 0) TTF_CloseFont(font);
  }
  std::string faceName;
  std::string filePath;
  bool bold = false, italic = false, underline = false, fixedsys = false;
  TTF_Font* font = nullptr;
  int32_t cellHeight = 0;
  int32_t glyphTop = 0;                      // offset of the rendered line inside the cell
  std::optional<Font::InkRows> gameTextInk;  // measured on first use

  // Text is measured character by character, and controls measure their
  // lines on every paint: each character's advance and each pair's kerning
  // are asked of the font engine once (game text has 256 characters).
  // Advances() and Kernings() make the tables; a kerning is kUnknownKerning
  // until KerningOf() asks for it.
  static constexpr int32_t kUnknownKerning = INT32_MIN;
  const int32_t* Advances() {
    if (!advancesKnown) {
      for (int b = 0; b < 256; ++b) {
        advances[static_cast<size_t>(b)] = AdvanceOf(font, detail::Win1252ToCodePoint(static_cast<unsigned char>(b)));
      }
      advancesKnown = true;
    }
    return advances.data();
  }
  int32_t* Kernings() {
    if (kernings.empty()) kernings.assign(size_t{256} * 256, kUnknownKerning);
    return kernings.data();
  }
  // The kerning of `byte` after `previous`, asked of the font engine once
  // per pair; nothing is kerned after a NUL.
  int32_t KerningOf(unsigned char previous, unsigned char byte) {
    if (previous == 0) return 0;
    int32_t& kerning = Kernings()[size_t{previous} * 256 + byte];
    if (kerning == kUnknownKerning) {
      kerning =
          TTF_GetFontKerningSizeGlyphs32(font, detail::Win1252ToCodePoint(previous), detail::Win1252ToCodePoint(byte));
    }
    return kerning;
  }

  // The coverage (0..255) of a rendered line, whatever its colour. Most
  // texts come back frame after frame, so recent lines are kept, by their
  // Windows-1252 text (a hit needs no conversion).
  //
  // The coverage is stored with a margin of zeros (kPadLeft columns left,
  // kPadRight right, kPadY rows above and below), so the outlined drawing
  // can read one pixel around the text, and both drawings whole runs of
  // eight or sixteen pixels past its last column, without bounds tests.
  static constexpr int32_t kPadLeft = 2;
  static constexpr int32_t kPadRight = static_cast<int32_t>(coverage_blend::kWidestLanes) + 2;
  static constexpr int32_t kPadY = 2;
  struct Coverage {
    int32_t width = 0;  // of the text itself
    int32_t height = 0;
    int32_t stride = 0;          // width + kPadLeft + kPadRight
    std::vector<uint8_t> alpha;  // (height + 2 * kPadY) rows of `stride`
    // Per stored row, the columns (text coordinates) of its first non-zero
    // coverage and one past its last; first >= end for a blank row.
    std::vector<int32_t> first, end;
    // Per stored row, the columns the outlined drawing (the text and its
    // copies one pixel right, down, left and up) covers: its first and one
    // past its last; touchFirst >= touchEnd where it covers nothing.
    std::vector<int32_t> touchFirst, touchEnd;
    // Coverage at text row `row` (-kPadY..height+kPadY-1), column 0.
    const uint8_t* Row(int64_t row) const { return alpha.data() + (row + kPadY) * stride + kPadLeft; }
  };
  const Coverage* CoverageOf(std::string_view text);

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // A busy frame draws a few hundred different lines (50 players' names,
  // guilds and five-line bubbles), all of them again the next frame: the
  // cache holds well more than that, and when full it forgets the line
  // drawn longest ago, so a frame's lines never push each other out.
  static constexpr size_t kCoverageCacheSize = 1024;
  struct Cached {
    Coverage coverage;
    std::list<const std::string*>::iterator recent;  // its place in recent_
  };
  std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> coverage_;
  std::list<const std::string*> recent_;  // the cached texts, last drawn first

  std::array<int32_t, 256> advances{};
  bool advancesKnown = false;
  std::vector<int32_t> kernings;  // by pair of bytes, kUnknownKerning until asked
};

const FontImpl::Coverage* FontImpl::CoverageOf(std::string_view text) {
  if (auto it = coverage_.find(text); it != coverage_.end()) {
    recent_.splice(recent_.begin(), recent_, it->second.recent);
    return &it->second.coverage;
  }
  const std::string utf8 = Win1252ToUtf8(text);
  if (utf8.empty()) return nullptr;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  if (rendered == nullptr) return nullptr;  // nothing drawable (e.g. only zero-width text)
  SDL_Surface* argb = rendered;
  if (rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
    argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (argb == nullptr) return nullptr;
  }
  Coverage c;
  c.width = argb->w;
  c.height = argb->h;
  c.stride = c.width + kPadLeft + kPadRight;
  const int32_t rows = c.height + 2 * kPadY;
  c.alpha.assign(static_cast<size_t>(c.stride) * static_cast<size_t>(rows), 0);
  c.first.assign(static_cast<size_t>(rows), c.width);
  c.end.assign(static_cast<size_t>(rows), 0);
  for (int32_t y = 0; y < c.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                        static_cast<std::ptrdiff_t>(y) * argb->pitch);
    uint8_t* out = c.alpha.data() + static_cast<size_t>(y + kPadY) * static_cast<size_t>(c.stride) + kPadLeft;
    int32_t first = c.width, end = 0;
    for (int32_t x = 0; x < c.width; ++x) {
      out[x] = static_cast<uint8_t>(row[x] >> 24);
      if (out[x] != 0) {
        first = std::min(first, x);
        end = x + 1;
      }
    }
    c.first[static_cast<size_t>(y + kPadY)] = first;
    c.end[static_cast<size_t>(y + kPadY)] = end;
  }
  SDL_FreeSurface(argb);

  // Row r is covered by the text's own row r, reaching one column further
  // each side (the copies drawn one right and one left), and by rows r - 1
  // and r + 1 (the copies drawn one down and one up).
  c.touchFirst.assign(static_cast<size_t>(rows), c.width + 1);
  c.touchEnd.assign(static_cast<size_t>(rows), -1);
  for (int32_t r = -1; r <= c.height; ++r) {
    const size_t stored = static_cast<size_t>(r + kPadY);
    int32_t first = c.width + 1, end = -1;
    if (c.first[stored] < c.end[stored]) {
      first = c.first[stored] - 1;
      end = c.end[stored] + 1;
    }
    for (const size_t next : {stored - 1, stored + 1}) {
      if (c.first[next] < c.end[next]) {
        first = std::min(first, c.first[next]);
        end = std::max(end, c.end[next]);
      }
    }
    c.touchFirst[stored] = first;
    c.touchEnd[stored] = end;
  }
  if (coverage_.size() >= kCoverageCacheSize) {
    coverage_.erase(coverage_.find(*recent_.back()));
    recent_.pop_back();
  }
  auto& [key, cached] = *coverage_.emplace(std::string(text), Cached{std::move(c), {}}).first;
  recent_.push_front(&key);
  cached.recent = recent_.begin();
  return &cached.coverage;
}

namespace {

// The text's cut at a NUL (the font engine would end the text there).
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

Font::Font(std::unique_ptr<FontImpl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<const Font> Font::Get(std::string_view faceName, int32_t height, bool bold, bool italic,
                                      bool underline) {
  using Key = std::tuple<std::string, int32_t, bool, bool, bool>;
  static std::map<Key, std::shared_ptr<const Font>> cache;
  Key key{Lower(faceName), height, bold, italic, underline};
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  EnsureTtf();
  auto impl = std::make_unique<FontImpl>();
  impl->faceName = std::string(faceName);
  impl->bold = bold;
  impl->italic = italic;
  impl->underline = underline;
  impl->fixedsys = std::get<0>(key) == "fixedsys";

  MatchedFile matched;
  bool found = false;
  if (impl->fixedsys) {
    found = MatchFamily(kFixedsysFamily, bold, italic, Matching::kListed, true, matched) ||
            MatchFamily("monospace", bold, italic, Matching::kAny, true, matched);
  } else {
    // Our own stand-in goes before the ones the font configuration lists
    // (which name any sans face for Tahoma), after the face itself.
    const std::string face = Win1252ToUtf8(faceName);
    const char* standIn = StandInFor(std::get<0>(key));
    found = (standIn != nullptr && (MatchFamily(face, bold, italic, Matching::kExact, false, matched) ||
                                    MatchFamily(standIn, bold, italic, Matching::kListed, false, matched))) ||
            MatchFamily(face, bold, italic, Matching::kListed, false, matched) ||
            MatchFamily(kFallbackFamily, bold, italic, Matching::kListed, false, matched);
  }
  if (!found) matched = MatchedFile{kFallbackFile, false, false};
  impl->filePath = matched.path;

  // Open at a first size, then settle the size on the height asked.
  const int32_t firstSize = height == 0 ? kDefaultHeight : std::clamp(std::abs(height), 1, 1000);
  impl->font = TTF_OpenFont(impl->filePath.c_str(), firstSize);
  if (impl->font == nullptr && impl->filePath != kFallbackFile) {
    impl->filePath = kFallbackFile;
    matched = MatchedFile{kFallbackFile, false, false};
    impl->font = TTF_OpenFont(impl->filePath.c_str(), firstSize);
  }
  if (impl->font == nullptr) {
    throw FontError("cannot open a font for \"" + Win1252ToUtf8(faceName) + "\": " + TTF_GetError());
  }
  int style = TTF_STYLE_NORMAL;
  if (bold && !matched.boldFace) style |= TTF_STYLE_BOLD;
  if (italic && !matched.italicFace) style |= TTF_STYLE_ITALIC;
  if (underline) style |= TTF_STYLE_UNDERLINE;
  TTF_SetFontStyle(impl->font, style);

  TTF_Font* font = impl->font;
  if (impl->fixedsys) {
    // The largest size whose characters advance exactly 8 pixels and whose
    // line fits the 18-pixel cell.
    int chosen = 0;
    for (int size = 6; size <= 24; ++size) {
      if (TTF_SetFontSize(font, size) != 0) continue;
      if (AdvanceOf(font, 'M') == kFixedsysAdvance && TTF_FontHeight(font) <= kFixedsysCell) {
        chosen = size;
      }
    }
    if (chosen == 0) {
      throw FontError("no size of " + impl->filePath + " gives 8-pixel characters");
    }
    TTF_SetFontSize(font, chosen);
    impl->cellHeight = kFixedsysCell;
    impl->glyphTop = (kFixedsysCell - TTF_FontHeight(font)) / 2;
  } else if (height > 0 || height == 0) {
    // A cell height: the largest size whose line is not taller than it.
    const int32_t cell = height == 0 ? kDefaultHeight : std::min(height, 1000);
    int size = std::max(1, cell * cell / std::max(1, TTF_FontHeight(font)));
    TTF_SetFontSize(font, size);
    while (size > 1 && TTF_FontHeight(font) > cell) TTF_SetFontSize(font, --size);
    while (TTF_SetFontSize(font, size + 1) == 0 && TTF_FontHeight(font) <= cell) ++size;
    TTF_SetFontSize(font, size);
    impl->cellHeight = cell;
  } else {
    impl->cellHeight = TTF_FontHeight(font);  // opened at the em height
  }

  std::shared_ptr<const Font> made(new Font(std::move(impl)));
  cache.emplace(std::move(key), made);
  return made;
}

const std::string& Font::FaceName() const { return impl_->faceName; }
const std::string& Font::FilePath() const { return impl_->filePath; }
bool Font::Bold() const { return impl_->bold; }
bool Font::Italic() const { return impl_->italic; }
bool Font::Underline() const { return impl_->underline; }
bool Font::IsFixedsys() const { return impl_->fixedsys; }
int32_t Font::Height() const { return impl_->cellHeight; }
int32_t Font::TextHeight(std::string_view) const { return impl_->cellHeight; }

Font::InkRows Font::GameTextInk() const {
  if (impl_->gameTextInk) return *impl_->gameTextInk;
  std::string line;
  for (int b = 0x20; b <= 0xFF; ++b) {
    const char32_t cp = detail::Win1252ToCodePoint(static_cast<unsigned char>(b));
    if (cp != 0x7F && (cp < 0x80 || cp > 0x9F)) line.push_back(static_cast<char>(b));
  }
  // The rows of the line's coverage that hold ink, as Draw places them.
  InkRows ink{0, impl_->cellHeight};
  if (const FontImpl::Coverage* coverage = impl_->CoverageOf(line)) {
    int32_t first = coverage->height, end = 0;
    for (int32_t row = 0; row < coverage->height; ++row) {
      const size_t stored = static_cast<size_t>(row + FontImpl::kPadY);
      if (coverage->first[stored] >= coverage->end[stored]) continue;
      first = std::min(first, row);
      end = row + 1;
    }
    if (first < end) ink = InkRows{impl_->glyphTop + first, impl_->glyphTop + end};
  }
  impl_->gameTextInk = ink;
  return ink;
}

// The pen's travel, as the system measures text: the sum of the characters'
// advances with kerning, not the inked box (which may overhang it).
int32_t Font::TextWidth(std::string_view text) const {
  if (text.empty()) return 0;
  if (impl_->fixedsys) return kFixedsysAdvance * static_cast<int32_t>(text.size());
  // Each byte is one character; only NUL is character 0, after which the
  // font engine kerns nothing.
  const int32_t* advances = impl_->Advances();
  int64_t width = 0;
  unsigned char previous = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    width += impl_->KerningOf(previous, byte) + advances[byte];
    previous = byte;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX));
}

int32_t Font::Advance(char c) const {
  if (impl_->fixedsys) return kFixedsysAdvance;
  return impl_->Advances()[static_cast<unsigned char>(c)];
}

int32_t Font::Kerning(char left, char right) const {
  if (impl_->fixedsys) return 0;
  return impl_->KerningOf(static_cast<unsigned char>(left), static_cast<unsigned char>(right));
}

DrawResult Font::Draw(Surface& target, int32_t x, int32_t y, std::string_view text, Color color) const {
  return Draw(target, x, y, text, color, target.Bounds());
}

namespace {

// What a text draw is keyed by on a recording surface. A font's address
// names it: Font::Get keeps every font it opened until the program ends, so
// no other font ever takes that address.
// `outline` is empty for plain text: text outlined in its own colour draws
// wider letters than the same text plain.
uint64_t TextKey(const void* font, int32_t x, int32_t y, std::string_view text, std::optional<Color> outline,
                 Color color, const Rect& clip) {
  uint64_t key = MixKey(reinterpret_cast<uintptr_t>(font), std::hash<std::string_view>{}(text));
  const int64_t outlineKey = outline ? int64_t{outline->Rgb()} : -1;
  for (const int64_t v : {int64_t{x}, int64_t{y}, static_cast<int64_t>(text.size()), outlineKey, int64_t{color.Rgb()},
                          int64_t{clip.Left}, int64_t{clip.Top}, int64_t{clip.Right}, int64_t{clip.Bottom}}) {
    key = MixKey(key, static_cast<uint64_t>(v));
  }
  return key;
}

// The part of `clip` inside `part` (empty when they do not meet).
Rect Within(const Rect& clip, const Rect& part) {
  return Rect{std::max(clip.Left, part.Left), std::max(clip.Top, part.Top), std::min(clip.Right, part.Right),
              std::min(clip.Bottom, part.Bottom)};
}

Rect Moved(const Rect& r, int64_t x, int64_t y, const Rect& clip) {
  const auto cut = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const Rect moved{cut(r.Left + x), cut(r.Top + y), cut(r.Right + x), cut(r.Bottom + y)};
  return Rect{std::max(moved.Left, clip.Left), std::max(moved.Top, clip.Top), std::min(moved.Right, clip.Right),
              std::min(moved.Bottom, clip.Bottom)};
}

}  // namespace

DrawResult Font::Draw(Surface& target, int32_t x, int32_t y, std::string_view text, Color color,
                      const Rect& clip) const {
  if (target.IsRecording() && !target.IsLost() && !target.IsEmpty()) {
    const std::string_view cut = UpToNul(text);
    if (cut.empty()) return DrawResult::Ok;
    const FontImpl::Coverage* coverage = impl_->CoverageOf(cut);
    if (coverage == nullptr) return DrawResult::Ok;
    const Rect box{0, impl_->glyphTop, coverage->width, impl_->glyphTop + coverage->height};
    if (target.Defer(Moved(box, x, y, clip), TextKey(this, x, y, cut, std::nullopt, color, clip),
                     [this, &target, x, y, line = std::string(cut), color, clip](const Rect& part) {
                       Draw(target, x, y, line, color, Within(clip, part));
                     })) {
      return DrawResult::Ok;
    }
  }
  LockedPixels dst;
  const DrawResult locked = target.Lock(dst);
  if (locked != DrawResult::Ok) return locked;
  const std::string_view cut = UpToNul(text);
  if (cut.empty()) return DrawResult::Ok;
  const FontImpl::Coverage* coverage = impl_->CoverageOf(cut);
  if (coverage == nullptr) return DrawResult::Ok;

  // Blend the coverage of each pixel over the target, inside the clip and
  // the surface.
  const int64_t clipLeft = std::max<int64_t>(clip.Left, 0);
  const int64_t clipTop = std::max<int64_t>(clip.Top, 0);
  const int64_t clipRight = std::min<int64_t>(clip.Right, dst.Width);
  const int64_t clipBottom = std::min<int64_t>(clip.Bottom, dst.Height);
  const int64_t top = static_cast<int64_t>(y) + impl_->glyphTop;
  const int64_t rowFrom = std::max<int64_t>(0, clipTop - top);
  const int64_t rowTo = std::min<int64_t>(coverage->height, clipBottom - top);
  const int64_t colFrom = std::max<int64_t>(0, clipLeft - x);
  const int64_t colTo = std::min<int64_t>(coverage->width, clipRight - x);
  const Pixel solid = color.ToPixel();
  for (int64_t row = rowFrom; row < rowTo; ++row) {
    const size_t stored = static_cast<size_t>(row + FontImpl::kPadY);
    const int64_t from = std::max<int64_t>(colFrom, coverage->first[stored]);
    const int64_t to = std::min<int64_t>(colTo, coverage->end[stored]);
    if (from >= to) continue;
    coverage_blend::PlainRow(dst.Row(static_cast<int32_t>(top + row)) + x + from, to - from, coverage->Row(row) + from,
                             solid);
  }
  return DrawResult::Ok;
}

DrawResult Font::DrawOutlined(Surface& target, int32_t x, int32_t y, std::string_view text, Color outline,
                              Color color) const {
  return DrawOutlined(target, x, y, text, outline, color, target.Bounds());
}

// Each pass of the five-call drawing touches a pixel at most once, and a
// blend reads only the pixel it writes, so applying the five coverages to
// each pixel in pass order gives the same pixels as the five passes.
DrawResult Font::DrawOutlined(Surface& target, int32_t x, int32_t y, std::string_view text, Color outline, Color color,
                              const Rect& clip) const {
  if (target.IsRecording() && !target.IsLost() && !target.IsEmpty()) {
    const std::string_view cut = UpToNul(text);
    const Rect box = OutlinedBounds(cut);
    if (box.IsEmpty()) return DrawResult::Ok;
    if (target.Defer(Moved(box, x, y, clip), TextKey(this, x, y, cut, outline, color, clip),
                     [this, &target, x, y, line = std::string(cut), outline, color, clip](const Rect& part) {
                       DrawOutlined(target, x, y, line, outline, color, Within(clip, part));
                     })) {
      return DrawResult::Ok;
    }
  }
  LockedPixels dst;
  const DrawResult locked = target.Lock(dst);
  if (locked != DrawResult::Ok) return locked;
  const std::string_view cut = UpToNul(text);
  if (cut.empty()) return DrawResult::Ok;
  const FontImpl::Coverage* coverage = impl_->CoverageOf(cut);
  if (coverage == nullptr) return DrawResult::Ok;

  // Text coordinates (column c, row r) of the target, relative to the
  // unshifted text: the outline reaches one pixel around it.
  const int64_t left = x;
  const int64_t top = static_cast<int64_t>(y) + impl_->glyphTop;
  const int64_t clipLeft = std::max<int64_t>(clip.Left, 0);
  const int64_t clipTop = std::max<int64_t>(clip.Top, 0);
  const int64_t clipRight = std::min<int64_t>(clip.Right, dst.Width);
  const int64_t clipBottom = std::min<int64_t>(clip.Bottom, dst.Height);
  const int64_t rowFrom = std::max<int64_t>(-1, clipTop - top);
  const int64_t rowTo = std::min<int64_t>(int64_t{coverage->height} + 1, clipBottom - top);
  const int64_t colFrom = std::max<int64_t>(-1, clipLeft - left);
  const int64_t colTo = std::min<int64_t>(int64_t{coverage->width} + 1, clipRight - left);
  const Pixel outlineSolid = outline.ToPixel();
  const Pixel solid = color.ToPixel();
  for (int64_t r = rowFrom; r < rowTo; ++r) {
    const size_t stored = static_cast<size_t>(r + FontImpl::kPadY);
    const int64_t from = std::max<int64_t>(colFrom, coverage->touchFirst[stored]);
    const int64_t to = std::min<int64_t>(colTo, coverage->touchEnd[stored]);
    if (from >= to) continue;
    // Rows r - 1 (the copy drawn one down), r (left, right, the colour) and
    // r + 1 (the copy drawn one up) reach this row.
    coverage_blend::OutlinedRow(dst.Row(static_cast<int32_t>(top + r)) + left + from, to - from,
                                coverage->Row(r - 1) + from, coverage->Row(r) + from, coverage->Row(r + 1) + from,
                                outlineSolid, solid);
  }
  return DrawResult::Ok;
}

Rect Font::OutlinedBounds(std::string_view text) const {
  const std::string_view cut = UpToNul(text);
  if (cut.empty()) return Rect{};
  const FontImpl::Coverage* coverage = impl_->CoverageOf(cut);
  if (coverage == nullptr) return Rect{};
  // The coverage and the outline's pixel around it.
  return Rect{-1, impl_->glyphTop - 1, coverage->width + 1, impl_->glyphTop + coverage->height + 1};
}

DrawResult Surface::DrawText(int32_t x, int32_t y, std::string_view text, const Font& font, Color color) {
  return font.Draw(*this, x, y, text, color);
}

DrawResult Surface::DrawText(int32_t x, int32_t y, std::string_view text, const Font& font, Color color,
                             const Rect& clip) {
  return font.Draw(*this, x, y, text, color, clip);
}

}  // namespace platform
