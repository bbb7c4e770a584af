/*
 * Tries a theme picture under four extensions and keeps the last one that loads.
 */
#include "windows/theme_picture.h"

#include <array>
#include <string>

#include "engine/ModINI.h"
#include "engine/modDirectX.h"
#include "engine/modTypes.h"
#include "platform/paths.h"

platform::Picture LoadThemePicture(std::string_view pathInTheme) {
  static constexpr std::array<const char*, 4> kExtensions{".gif", ".jpg", ".png", ".bmp"};
  platform::Picture found;
  for (const char* ext : kExtensions) {
    // Leading backslashes are stripped below because the load adds its own after the program
    // folder.
    std::string relative = ThemeFolder + std::string(pathInTheme) + ext;
    while (!relative.empty() && relative.front() == '\\') relative.erase(0, 1);
    if (!FileExistsInAppFolder(relative)) continue;
    platform::Picture picture = LoadImageFile(platform::AppPath() + "\\" + relative, false);
    // A file that fails to load leaves the earlier find in place.
    if (picture) found = std::move(picture);
  }
  return found;
}
