// Colours of the theme's Couleur.ini.
#pragma once

#include <cstdint>
#include <string_view>

// RGB(R, V, B) of `section` in the Couleur.ini of the theme folder (program
// folder + ThemeFolder + "\Couleur.ini"). Each component is the leading
// number of its value (empty reads as 0) taken as a 16-bit integer; above
// 255 counts as 255. Raises error 6 for a component beyond a 16-bit integer
// and error 5 for a negative one.
int32_t ReadThemeColour(std::string_view section);
