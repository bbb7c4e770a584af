/*
 * Checks which texts count as a number when read as a whole, and which of those also give a 32-bit
 * whole number. One table feeds both functions, because a text can be numeric and still have no
 * whole value: 2147483648 is one more than the largest int32_t.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/vbruntime.h"

namespace {

TEST(TypedNumber, WholeTextTable) {
  struct Case {
    const char* text;
    bool numeric;
    // Empty both for text that is no number and for a number that does not fit after rounding; the
    // numeric column tells the two apart.
    std::optional<int32_t> whole;
  };
  const Case cases[] = {
      {"40", true, 40},
      {" 40 ", true, 40},
      {"\t-7\r\n", true, -7},
      {"+3", true, 3},
      {"2.5", true, 2},  // half to even
      {"3.5", true, 4},
      {".5", true, 0},
      {"1e3", true, 1000},
      {"1E+2", true, 100},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", true, std::nullopt},
      {"99999999999", true, std::nullopt},
      {"1e400", true, std::nullopt},
      {"", false, std::nullopt},
      {"   ", false, std::nullopt},
      {"-", false, std::nullopt},
      {".", false, std::nullopt},
      {"trois", false, std::nullopt},
      {"12abc", false, std::nullopt},
      {"1 000", false, std::nullopt},
      {"1e", false, std::nullopt},
      {"1.2.3", false, std::nullopt},
      {"&H10", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::IsNumeric(c.text), c.numeric);
    EXPECT_EQ(platform::WholeNumberOf(c.text), c.whole);
  }
}

}  // namespace
