// Window pictures of the theme folder, looked up by name without extension.
#pragma once

#include <string_view>

#include "platform/forms.h"

// The picture program folder + ThemeFolder + `pathInTheme` + extension, for
// each extension in the order ".gif", ".jpg", ".png", ".bmp": when several
// exist, the last one that loads is the one returned (".bmp" before ".png"
// before ".jpg" before ".gif"). Nothing when none exists or loads; no box.
platform::Picture LoadThemePicture(std::string_view pathInTheme);
