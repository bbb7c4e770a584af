/*
 * Builds a colour from three numbers of a theme's ini file, read one by one through Component.
 * ThemeFolder must be set beforehand, as it forms part of the path.
 */
#include "windows/theme_colour.h"

#include <string>

#include "engine/ModINI.h"
#include "engine/modTypes.h"
#include "platform/paths.h"
#include "platform/surface.h"
#include "platform/vbruntime.h"

namespace {

int32_t Component(std::string_view section, std::string_view key, const std::string& file) {
  const int16_t value =
      ReadIniNumber(section, key, file, [](const std::string& v) { return platform::IntOf(v, "Couleur.ini"); });
  if (value < 0) platform::Raise(platform::ErrInvalidCall, "Couleur.ini");
  // 300 becomes 255, so the narrowing to 8 bits in ReadThemeColour loses nothing.
  return value > 255 ? 255 : value;
}

}  // namespace

int32_t ReadThemeColour(std::string_view section) {
  const std::string file = platform::AppPath() + ThemeFolder + "\\Couleur.ini";
  const int32_t r = Component(section, "R", file);
  // The green component is stored under the key "V".
  const int32_t g = Component(section, "V", file);
  const int32_t b = Component(section, "B", file);
  return platform::RGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}
