// Numbers read from packet fields: the lenient rule (the leading number,
// a decimal point allowed, any other character ends it) and the strict one
// (the whole field is one number, spaces around it allowed).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/vbruntime.h"
#include "protocol/packet.h"

namespace {

// The error number a reading raises, 0 when it raises none.
template <class F>
int ErrorOf(F&& read) {
  try {
    read();
  } catch (const platform::RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

TEST(NumberFieldsTest, LenientAndStrictRules) {
  const std::optional<double> typeMismatch;
  const struct {
    const char* text;
    double lenient;                // the leading number, not rounded
    int32_t asLong;                // rounded half to even (0 when it raises)
    int longError;                 // error of the 32-bit reading
    std::optional<double> strict;  // empty: error 13
  } cases[] = {
      {"1e3", 1, 1, 0, typeMismatch},
      {" 12 ", 12, 12, 0, 12},
      {"0.5", 0.5, 0, 0, 0.5},
      {"1.5", 1.5, 2, 0, 1.5},
      {"2.5", 2.5, 2, 0, 2.5},
      {"-0.5", -0.5, 0, 0, -0.5},
      {"3000000000", 3000000000.0, 0, platform::ErrOverflow, 3000000000.0},
      {"", 0, 0, 0, typeMismatch},
      {"abc", 0, 0, 0, typeMismatch},
      {"12abc", 12, 12, 0, typeMismatch},
      {"+7", 7, 7, 0, 7},
      {"1.", 1, 1, 0, 1},
      {".", 0, 0, 0, typeMismatch},
      {"1 2", 1, 1, 0, typeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const PacketFields fields(std::string("x") + '\0' + c.text + '\0');
    EXPECT_DOUBLE_EQ(fields.Number(1), c.lenient);
    EXPECT_EQ(ErrorOf([&] { (void)fields.Long(1); }), c.longError);
    if (c.longError == 0) {
      EXPECT_EQ(fields.Long(1), c.asLong);
    }
    if (c.strict) {
      EXPECT_DOUBLE_EQ(fields.StrictNumber(1), *c.strict);
    } else {
      EXPECT_EQ(ErrorOf([&] { (void)fields.StrictNumber(1); }), platform::ErrTypeMismatch);
    }
  }
}

}  // namespace
