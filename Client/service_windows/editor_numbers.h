// Readings of the numbers typed in the staff editors: none raises, an empty
// answer means the text is refused.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace editor_numbers {

// The decimal number at the start of `text` (blanks before it skipped: an
// optional sign, digits with at most one point), as a double, with how many
// characters it took; nothing when the text does not begin with a number.
inline std::optional<double> LeadingDecimal(std::string_view text, size_t& used) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
  }
  if (!digits) return std::nullopt;
  used = i;
  return std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
}

inline std::optional<int32_t> Fitting(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double rounded = std::nearbyint(v);  // halves to the even neighbour
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(rounded);
}

// The whole text, blanks around it allowed, as a whole number.
inline std::optional<int32_t> WholeNumber(std::string_view text) {
  size_t used = 0;
  const std::optional<double> v = LeadingDecimal(text, used);
  if (!v) return std::nullopt;
  for (size_t i = used; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t') return std::nullopt;
  return Fitting(*v);
}

// The number the text begins with: 0 when it begins with none, nothing when
// that number does not fit.
inline std::optional<int32_t> LeadingNumber(std::string_view text) {
  size_t used = 0;
  const std::optional<double> v = LeadingDecimal(text, used);
  if (!v) return 0;
  return Fitting(*v);
}

}  // namespace editor_numbers
