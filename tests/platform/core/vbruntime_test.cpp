/*
 * Tests array classes with chosen bounds, reading numbers from text, rounding conversions, string
 * functions with positions from 1, and the numbered errors they raise. Failures arrive as a
 * RuntimeError, which ErrorOf reduces to its number so that a check fits on one line, while
 * TrapRuntimeError hands back the whole error. Number reading and rounding are tested apart and
 * then joined in the field shorthands. The locale tests change state of the whole process, so they
 * save the current locale first and put it back after their checks.
 */
#include "platform/vbruntime.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "support/temp_folder.h"

// POSIX leaves this declaration to the program; posix_spawnp below passes it on as the child's
// environment.
extern char** environ;

namespace {

using namespace platform;

// Runs `body` and returns the number of the RuntimeError it raised (0 when
// none).
template <class F>
int ErrorOf(F&& body) {
  try {
    body();
  } catch (const RuntimeError& e) {
    // Exceptions of other types are not caught here, so they leave the helper and fail the test
    // instead of being counted as "no error".
    return e.Number();
  }
  return 0;
}

TEST(RuntimeErrorTest, CarriesNumberDescriptionAndSource) {
  try {
    Raise(ErrSubscript, "modGameLogic");
    // Without this line a Raise that returned would skip the handler and the test would pass with
    // nothing checked.
    FAIL() << "Raise returned";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 9);
    EXPECT_EQ(e.Description(), "Subscript out of range");
    EXPECT_EQ(e.Source(), "modGameLogic");
    EXPECT_NE(std::string(e.what()).find("9"), std::string::npos);
  }
  try {
    // A third argument takes the place of the standard description; 4242 below shows the general
    // text given for a number without one of its own.
    Raise(1000, "frmTobrel", "Custom text");
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 1000);
    EXPECT_EQ(e.Description(), "Custom text");
  }
  EXPECT_EQ(ErrorDescription(ErrOverflow), "Overflow");
  EXPECT_EQ(ErrorDescription(ErrInvalidCall), "Invalid procedure call or argument");
  EXPECT_EQ(ErrorDescription(4242), "Application-defined or object-defined error");
}

// --- Arrays --------------------------------------------------------------

TEST(VbArrayTest, BoundsAndCheckedIndex) {
  // Both bounds are inclusive, so 1 to 24 holds 24 elements and neither 0 nor 25 is a valid index.
  VbArray<int> a(1, 24);
  EXPECT_EQ(a.LBound(), 1);
  EXPECT_EQ(a.UBound(), 24);
  EXPECT_EQ(a.Count(), 24u);
  a[1] = 10;
  a[24] = 240;
  EXPECT_EQ(a[1], 10);
  EXPECT_EQ(a[24], 240);
  EXPECT_EQ(ErrorOf([&] { a[0] = 1; }), ErrSubscript);
  EXPECT_EQ(ErrorOf([&] { a[25] = 1; }), ErrSubscript);
  EXPECT_EQ(ErrorOf([&] { (void)a[-1]; }), ErrSubscript);
  EXPECT_EQ(ErrorOf([&] { (void)a[int64_t{1} << 40]; }), ErrSubscript);
  // The const reference selects the const index operator, which has to check the bounds as well.
  const VbArray<int>& c = a;
  EXPECT_EQ(ErrorOf([&] { (void)c[25]; }), ErrSubscript);

  VbArray<int> empty;
  // An empty array has its upper bound one below the lower, so a loop from LBound to UBound runs
  // zero times.
  EXPECT_EQ(empty.UBound(), empty.LBound() - 1);
  EXPECT_EQ(ErrorOf([&] { (void)empty[0]; }), ErrSubscript);
  // An upper bound of 4 would mean an empty array here; 3 is two below the lower bound and is
  // refused.
  EXPECT_EQ(ErrorOf([] { VbArray<int> bad(5, 3); }), ErrSubscript);
}

TEST(VbArrayTest, ReDimDiscardsAndReDimPreserveKeeps) {
  VbArray<std::string> a(0, 3);
  for (int i = 0; i <= 3; ++i) a[i] = "v" + std::to_string(i);

  // Only the upper bound is given and the lower one stays. Growing from 3 to 5 keeps the old
  // elements and adds empty ones; shrinking to 1 afterwards drops those from 2 up.
  a.ReDimPreserve(5);
  EXPECT_EQ(a.UBound(), 5);
  EXPECT_EQ(a[3], "v3");
  EXPECT_EQ(a[5], "");
  a.ReDimPreserve(1);
  EXPECT_EQ(a[1], "v1");
  EXPECT_EQ(ErrorOf([&] { (void)a[2]; }), ErrSubscript);

  a.ReDim(1, 4);
  EXPECT_EQ(a.LBound(), 1);
  // Index 1 held "v1" before the call, so an empty string here shows that ReDim discards old
  // contents even where the old and new ranges overlap.
  for (const std::string& s : a) EXPECT_EQ(s, "");
  EXPECT_EQ(ErrorOf([&] { (void)a[0]; }), ErrSubscript);

  a.ReDim(1, 0);  // an empty array with lower bound 1
  EXPECT_EQ(a.Count(), 0u);
  EXPECT_EQ(a.UBound(), 0);
  a.Erase();
  EXPECT_EQ(a.Count(), 0u);
}

TEST(VbArrayTest, ExtremeBoundsAreSafe) {
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  VbArray<int> a(lo, lo);
  a[lo] = 1;
  EXPECT_EQ(a.UBound(), lo);
  // The index is widened to 64 bits before subtracting; in 32 bits, lo - 1 would overflow before
  // the array could check it.
  EXPECT_EQ(ErrorOf([&] { (void)a[int64_t{lo} - 1]; }), ErrSubscript);
  a.ReDim(hi, hi);
  a[hi] = 2;
  EXPECT_EQ(ErrorOf([&] { (void)a[int64_t{hi} + 1]; }), ErrSubscript);
  // An empty array needs an upper bound one below the lower, so lo + 1 is the smallest lower bound
  // that can have one.
  VbArray<int> empty(lo + 1, lo);
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(ErrorOf([&] { empty.ReDimPreserve(lo + 1); }), 0);
  EXPECT_EQ(empty.Count(), 1u);

  // The whole 32-bit range on both axes cannot be held: error 7, and the
  // array keeps its old shape and contents.
  VbArray2<int64_t> grid;
  grid.ReDim(0, 1, 0, 1);
  grid(1, 1) = 11;
  // Each axis has 2^32 positions, together 2^64 cells. That product wraps to 0 in 64-bit
  // arithmetic, so an unchecked size would look like a tiny request that succeeds.
  EXPECT_EQ(ErrorOf([&] { grid.ReDim(lo, hi, lo, hi); }), ErrOutOfMemory);
  EXPECT_EQ(grid.UBound1(), 1);
  EXPECT_EQ(grid(1, 1), 11);
  // A refused shape must also leave the grid as it was, so the bounds have to be checked before
  // the old cells are given up.
  EXPECT_EQ(ErrorOf([&] { grid.ReDim(0, -2, 0, 1); }), ErrSubscript);
  EXPECT_EQ(grid(1, 1), 11);
}

// A lazy array has its bounds at once but memory only up to the highest
// element written; the rest reads as empty.
TEST(LazyVbArrayTest, BoundsAtOnceMemoryOnlyWhereReached) {
  LazyVbArray<int> a;
  // Two billion ints would take about 8 GB if they were allocated at once.
  a.ReDim(1, 2000000000);
  EXPECT_EQ(a.LBound(), 1);
  EXPECT_EQ(a.UBound(), 2000000000);
  EXPECT_EQ(a.Reached(), 0u);
  // Reads go through a const reference, so they use the const operator, which returns 0 for an
  // element not reached yet and leaves the memory as it is.
  const LazyVbArray<int>& c = a;
  EXPECT_EQ(c[1999999999], 0);
  EXPECT_EQ(a.Reached(), 0u);  // reading does not allocate
  a[3] = 30;
  // Memory runs from the lower bound to the highest index written: 1 to 3 makes three elements,
  // although only one was assigned.
  EXPECT_EQ(a.Reached(), 3u);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[3], 30);
  EXPECT_EQ(c[4], 0);
  EXPECT_EQ(ErrorOf([&] { a[0] = 1; }), ErrSubscript);
  EXPECT_EQ(ErrorOf([&] { (void)c[2000000001]; }), ErrSubscript);
  // Drops the values and the memory but keeps the bounds, unlike ReDim, which sets new ones.
  a.EmptyAll();
  EXPECT_EQ(a.Reached(), 0u);
  EXPECT_EQ(c[3], 0);
  EXPECT_EQ(a.UBound(), 2000000000);
  a.ReDim(1, 0);
  // With bounds 1 to 0 even the lower bound itself is out of range.
  EXPECT_FALSE(a.InRange(1));
  EXPECT_EQ(ErrorOf([&] { a.ReDim(5, 3); }), ErrSubscript);
}

TEST(VbArray2Test, BothAxesChecked) {
  VbArray2<int> grid;
  grid.ReDim(0, 2, 0, 3);
  EXPECT_EQ(grid.UBound1(), 2);
  EXPECT_EQ(grid.UBound2(), 3);
  EXPECT_EQ(grid.Count(), 12u);
  // Every cell is its own element.
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y <= 3; ++y) grid(x, y) = x * 10 + y;
  // Reading starts only after all cells are written, so two cells sharing storage would show up.
  // The values differ because y stays below 10.
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y <= 3; ++y) EXPECT_EQ(grid(x, y), x * 10 + y);
  EXPECT_EQ(ErrorOf([&] { (void)grid(3, 0); }), ErrSubscript);
  EXPECT_EQ(ErrorOf([&] { (void)grid(0, 4); }), ErrSubscript);
  EXPECT_EQ(ErrorOf([&] { (void)grid(-1, 0); }), ErrSubscript);
  grid.ReDim(0, 1, 0, 1);
  EXPECT_EQ(grid(1, 1), 0);
}

// --- Val -----------------------------------------------------------------

struct ValCase {
  const char* text;
  double expected;
};

// Val skips leading blanks, reads the longest plain decimal number and ignores the rest; with no
// digits the result is 0, not an error. "1.2.3" gives 1.2 because the second point ends the
// number.
TEST(ValTest, LeadingNumberRule) {
  const ValCase cases[] = {
      {"250", 250},
      {"-1", -1},
      {"+7", 7},
      {"  42", 42},
      {"\t\n 42", 42},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"1.5", 1.5},
      {".5", 0.5},
      {"-.25x", -0.25},
      {"3.", 3},
      {"1.2.3", 1.2},
      // No exponent: the letter ends the number.
      {"1e3", 1},
      {"2.5E-1", 2.5},
      {"1e", 1},
      {"1e+", 1},
      {"4d2", 4},
      {"1 2", 1},
      {"1,5", 1},
      {"0x10", 0},
      {"- 5", 0},
      {"007", 7},
      {"1e-400", 1},
      {"12 ", 12},
      {"-0.5", -0.5},
      {"3000000000", 3000000000.0},
      {"99999999999", 99999999999.0},
  };
  for (const ValCase& c : cases) EXPECT_DOUBLE_EQ(Val(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ValTest, HugeNumbersOverflow) {
  // 400 nines are close to 1e400, while a double ends near 1.8e308.
  EXPECT_EQ(ErrorOf([] { Val(std::string(400, '9')); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { ValBlanksIgnored(std::string(400, '9')); }), ErrOverflow);
  // An exponent is not read, so it cannot overflow either.
  EXPECT_EQ(ErrorOf([] { Val("1e400"); }), 0);
}

TEST(ValTest, BlanksIgnoredVariantSkipsInnerBlanks) {
  const ValCase cases[] = {
      {"1 000", 1000}, {" 1\t2\n3 ", 123}, {"- 5", -5}, {"1 . 5", 1.5}, {"12 a 3", 12}, {"", 0}, {"x1", 0}, {"1 e3", 1},
  };
  // Blanks are dropped wherever they stand, so "- 5" is -5 here but 0 for Val. Other characters
  // still end the number: "12 a 3" stays 12.
  for (const ValCase& c : cases) EXPECT_DOUBLE_EQ(ValBlanksIgnored(c.text), c.expected) << '"' << c.text << '"';
}

// Typed numbers: a text is a number only as a whole, and a reading that does
// not fit its target gives no value instead of an error.
TEST(TypedNumberTest, CheckedReadingsOfTypedText) {
  const std::optional<int32_t> none;
  const struct {
    const char* text;
    bool numeric;
    std::optional<int32_t> whole;
    std::optional<int32_t> byte;
    // Follows the rule of ValBlanksIgnored, then rounds: "1 000" gives 1000 and "1e3" gives 1,
    // since the exponent is not read. Unlike Val, text without a leading number gives no value
    // instead of 0.
    std::optional<int32_t> leading;
  } cases[] = {
      {"42", true, 42, 42, 42},
      {"  -7\t", true, -7, none, -7},
      {"+3", true, 3, 3, 3},
      {"2.5", true, 2, 2, 2},
      {"3.5", true, 4, 4, 4},
      {".5", true, 0, 0, 0},
      {"1e3", true, 1000, none, 1},
      {"255", true, 255, 255, 255},
      {"256", true, 256, none, 256},
      {"300", true, 300, none, 300},
      {"-1", true, -1, none, -1},
      {"2147483647", true, 2147483647, none, 2147483647},
      {"2147483648", true, none, none, none},
      {"-2147483648", true, INT32_MIN, none, INT32_MIN},
      {"-2147483649", true, none, none, none},
      {"1e400", true, none, none, 1},
      {"", false, none, none, none},
      {"   ", false, none, none, none},
      {"abc", false, none, none, none},
      {"12abc", false, none, none, 12},
      {"1 000", false, none, none, 1000},
      {"- 5", false, none, none, -5},
      {"1.2.3", false, none, none, 1},
      {"1e", false, none, none, 1},
      {"-", false, none, none, none},
      {".", false, none, none, none},
      {"+.x", false, none, none, none},
      {"0x10", false, none, none, 0},
      {"1,5", false, none, none, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsNumeric(c.text), c.numeric);
    // 1e400 is well-formed, so it counts as numeric, but it is too large for a double and
    // NumericValue has nothing to return.
    EXPECT_EQ(NumericValue(c.text).has_value(), c.numeric && std::string(c.text) != "1e400");
    EXPECT_EQ(WholeNumberOf(c.text), c.whole);
    const std::optional<uint8_t> byte = ByteNumberOf(c.text);
    // Widened to the type of the table column, so that a missing byte and a byte value compare in
    // the same way as the other readings.
    EXPECT_EQ(byte ? std::optional<int32_t>(*byte) : none, c.byte);
    EXPECT_EQ(LeadingWholeNumberOf(c.text), c.leading);
  }
}

// A French locale writes "1,5"; Val must still read "1.5" and stop at ",".
// The locale is built into a private folder when the system has the
// definitions; without them the check is skipped.
bool MakeCommaLocale(const std::string& folder, std::string& name) {
  for (const char* installed : {"fr_FR.UTF-8", "fr_FR.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
    // A successful call already switches the whole process to that locale, so the caller has to
    // restore the old one.
    if (std::setlocale(LC_ALL, installed)) {
      name = installed;
      return true;
    }
  }
  std::string target = folder + "/fr_FR.UTF-8";
  const char* argv[] = {"localedef", "-i", "fr_FR", "-f", "UTF-8", target.c_str(), nullptr};
  pid_t pid;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard output and error to /dev/null, which keeps localedef messages out
  // of the test log.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // posix_spawnp returns the error number itself. When it is not zero there is no child, so
  // waitpid must not be reached.
  int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // The locale files are complete only once localedef has ended. Its exit status is not examined;
  // the setlocale call below decides whether the result is usable.
  waitpid(pid, &status, 0);
  ::setenv("LOCPATH", folder.c_str(), 1);
  if (!std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    ::unsetenv("LOCPATH");
    return false;
  }
  name = "fr_FR.UTF-8";
  return true;
}

TEST(ValTest, IndependentOfTheCLocale) {
  testsupport::TempFolder folder;
  std::string name;
  // Copied into a string because later setlocale calls may overwrite the buffer behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!MakeCommaLocale(folder.Path(), name)) GTEST_SKIP() << "no locale with a decimal comma";
  // Proves that the C library now expects a comma; otherwise the checks below would pass without
  // showing anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << name;
  EXPECT_DOUBLE_EQ(Val("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(Val("1,5"), 1);
  EXPECT_DOUBLE_EQ(Val("-2.75e1"), -2.75);
  EXPECT_EQ(CLng(Val("2.5")), 2);
  std::setlocale(LC_ALL, saved.c_str());
  ::unsetenv("LOCPATH");
}

TEST(ValTest, UnaffectedByUtf8Locale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8";
  EXPECT_DOUBLE_EQ(Val(" 3.25 "), 3.25);
  std::setlocale(LC_ALL, saved.c_str());
}

// --- Rounding conversions --------------------------------------------------

TEST(ConversionTest, HalvesRoundToEven) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {3.5, 4},   {-0.5, 0}, {-1.5, -2},
               {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {0, 0},    {7, 7}};
  for (const auto& c : cases) {
    // A half goes to the even neighbour, so 1.5 and 2.5 both give 2. Anything off the exact half
    // goes to the nearest number: 2.5001 gives 3.
    EXPECT_EQ(CLng(c.in), c.out) << c.in;
    EXPECT_EQ(CInt(c.in), c.out) << c.in;
  }
  EXPECT_EQ(CByte(0.5), 0);
  EXPECT_EQ(CByte(254.5), 254);
  EXPECT_EQ(CByte(-0.5), 0);
}

TEST(ConversionTest, RangesAndOverflow) {
  EXPECT_EQ(CByte(255), 255);
  EXPECT_EQ(CByte(255.4), 255);
  EXPECT_EQ(CInt(-32768), -32768);
  EXPECT_EQ(CInt(32767.4), 32767);
  EXPECT_EQ(CInt(-32768.5), -32768);
  EXPECT_EQ(CLng(2147483647.0), 2147483647);
  EXPECT_EQ(CLng(-2147483648.0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(CLng(-2147483648.5), std::numeric_limits<int32_t>::min());

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares false with every number, so a check written only as "below minimum or above
  // maximum" would let it through.
  const double tooBig[] = {256, 255.5, -1, -0.6, nan, inf, -inf};
  for (double v : tooBig) EXPECT_EQ(ErrorOf([&] { CByte(v); }), ErrOverflow) << v;
  for (double v : {32767.5, 32768.0, -32769.0, -32768.6, nan, inf})
    EXPECT_EQ(ErrorOf([&] { CInt(v); }), ErrOverflow) << v;
  for (double v : {2147483647.5, 2147483648.0, -2147483649.0, -2147483648.6, 1e300, nan, -inf})
    EXPECT_EQ(ErrorOf([&] { CLng(v); }), ErrOverflow) << v;

  try {
    // The optional second argument becomes the source of the error raised on overflow.
    CByte(300, "modClientTCP");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Source(), "modClientTCP");
    EXPECT_EQ(e.Description(), "Overflow");
  }
}

TEST(ConversionTest, FieldShorthands) {
  EXPECT_EQ(ByteOf("250"), 250);
  EXPECT_EQ(ByteOf(" 12 points"), 12);
  EXPECT_EQ(ByteOf("abc"), 0);
  EXPECT_EQ(ErrorOf([] { ByteOf("256"); }), ErrOverflow);
  EXPECT_EQ(ErrorOf([] { ByteOf("-1"); }), ErrOverflow);
  EXPECT_EQ(IntOf("-32768"), -32768);
  EXPECT_EQ(LngOf("-1"), -1);
  EXPECT_EQ(LngOf("4000"), 4000);
  EXPECT_EQ(LngOf("2.5"), 2);
  EXPECT_EQ(LngOf("3.5xyz"), 4);
  EXPECT_EQ(ErrorOf([] { LngOf("99999999999"); }), ErrOverflow);
}

TEST(ConversionTest, NumberText) {
  EXPECT_EQ(CStr(250), "250");
  EXPECT_EQ(CStr(-1), "-1");
  EXPECT_EQ(CStr(0), "0");
  // Str keeps the first place for the sign and puts a blank there for zero and positive numbers;
  // CStr does not.
  EXPECT_EQ(Str(250), " 250");
  EXPECT_EQ(Str(0), " 0");
  EXPECT_EQ(Str(-3), "-3");
  // The text survives the way back.
  for (int64_t v : {int64_t{0}, int64_t{-2147483648LL}, int64_t{2147483647}}) EXPECT_EQ(LngOf(CStr(v)), v);
}

// --- Strings ---------------------------------------------------------------

TEST(StringTest, TrimOnlyTakesSpaces) {
  EXPECT_EQ(Trim("  ab c  "), "ab c");
  // Tabs stay, although Val skips them as leading blanks.
  EXPECT_EQ(Trim("\tab\t"), "\tab\t");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(LTrim("  ab  "), "ab  ");
  EXPECT_EQ(RTrim("  ab  "), "  ab");
}

TEST(StringTest, LeftRightMid) {
  EXPECT_EQ(Left("Bonjour", 3), "Bon");
  EXPECT_EQ(Left("Bon", 10), "Bon");
  EXPECT_EQ(Left("Bon", 0), "");
  EXPECT_EQ(Right("Bonjour", 4), "jour");
  EXPECT_EQ(Right("Bon", 10), "Bon");
  // Positions count from 1, so 4 is the "j". A start past the end or a length that is too long
  // gives what is there, possibly nothing; a start of 0 or a negative length is an error.
  EXPECT_EQ(Mid("Bonjour", 4), "jour");
  EXPECT_EQ(Mid("Bonjour", 4, 2), "jo");
  EXPECT_EQ(Mid("Bonjour", 7, 5), "r");
  EXPECT_EQ(Mid("Bonjour", 8), "");
  EXPECT_EQ(Mid("Bonjour", 100, 2), "");
  EXPECT_EQ(Mid("Bonjour", 1, 0), "");
  // One byte is one character, also for accented letters and the framing byte.
  const std::string text = "\xE9t\xE9\xED";  // "été" and 0xED
  EXPECT_EQ(Mid(text, 3, 1), "\xE9");
  EXPECT_EQ(Right(text, 1), "\xED");

  EXPECT_EQ(ErrorOf([] { Left("a", -1); }), ErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { Right("a", -1); }), ErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { Mid("a", 0); }), ErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { Mid("a", 1, -2); }), ErrInvalidCall);
}

TEST(StringTest, InStr) {
  EXPECT_EQ(InStr("needmap", "map"), 5);
  EXPECT_EQ(InStr("needmap", "xyz"), 0);
  EXPECT_EQ(InStr(6, "a,b,c", ","), 0);
  // The search begins at position 3, but the result still counts from the start of the text, hence
  // 4 and not 2.
  EXPECT_EQ(InStr(3, "a,b,c", ","), 4);
  EXPECT_EQ(InStr(4, "a,b,c", ","), 4);
  EXPECT_EQ(InStr("abc", ""), 1);
  // An empty pattern is found right at the start position, which may be one past the last
  // character (4 for "abc") but no further.
  EXPECT_EQ(InStr(4, "abc", ""), 4);
  EXPECT_EQ(InStr(5, "abc", ""), 0);
  EXPECT_EQ(InStr("", "a"), 0);
  EXPECT_EQ(InStr("MAP", "map"), 0);  // exact bytes
  // Built from pieces so that the zero byte is part of the text. The search has to go past it to
  // find 0xED as the sixth byte.
  const std::string packet = std::string("abc") + '\0' + "x" + '\xED';
  EXPECT_EQ(InStr(packet, std::string(1, '\xED')), 6);
  EXPECT_EQ(ErrorOf([] { InStr(0, "abc", "a"); }), ErrInvalidCall);
}

TEST(StringTest, CaseKnowsAccentedLetters) {
  // Most accented pairs lie 0x20 apart, like E9 and C9, but FF pairs with 9F and 9C with 8C, so
  // subtracting a fixed distance is not enough.
  EXPECT_EQ(UCase("d\xE9j\xE0 vu \xE7\xE0 \xFF \x9C"), "D\xC9J\xC0 VU \xC7\xC0 \x9F \x8C");
  EXPECT_EQ(LCase("\xC9T\xC9 \x8A\x8E"), "\xE9t\xE9 \x9A\x9E");
  // Not letters: multiplication and division signs, digits, the German sharp s.
  EXPECT_EQ(UCase("\xF7\xD7"
                  "1\xDF"),
            "\xF7\xD7"
            "1\xDF");
  // These two signs are also exactly 0x20 apart, so a rule based on distance alone would turn one
  // into the other.
  EXPECT_EQ(LCase("\xD7\xF7"), "\xD7\xF7");
}

TEST(StringTest, BuildersAndSplitting) {
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(StringOf(2, 'x'), "xx");
  EXPECT_EQ(ErrorOf([] { Space(-1); }), ErrInvalidCall);
  EXPECT_EQ(Replace("a-b-c", "-", "--"), "a--b--c");
  // Matches are taken from the left and do not overlap: the first two letters become "b" and the
  // single "a" left over stays.
  EXPECT_EQ(Replace("aaa", "aa", "b"), "ba");
  EXPECT_EQ(Replace("abc", "", "x"), "abc");

  using V = std::vector<std::string>;
  // Empty text gives one empty field, not an empty list.
  EXPECT_EQ(Split("", ","), V{""});
  EXPECT_EQ(Split("a,b,,c", ","), (V{"a", "b", "", "c"}));
  // A packet split at its separators ends with one empty field.
  const std::string sep(1, '\0');
  EXPECT_EQ(Split("needmap" + sep + "yes" + sep, sep), (V{"needmap", "yes", ""}));
  EXPECT_EQ(Split("a<>b", "<>"), (V{"a", "b"}));

  // The result has exactly the requested length, padded with spaces on the right or cut.
  EXPECT_EQ(FixedText("Nom", 5), "Nom  ");
  EXPECT_EQ(FixedText("Longname", 4), "Long");
  EXPECT_EQ(FixedText("", 2), "  ");
}

TEST(StringTest, ChrAndAsc) {
  EXPECT_EQ(Chr(0), std::string(1, '\0'));
  EXPECT_EQ(Chr(237), "\xED");
  // Only the first byte counts, read as unsigned: 0xE9 is 233, where a signed char would give -23.
  EXPECT_EQ(Asc("\xE9t\xE9"), 233);
  EXPECT_EQ(Asc("A"), 65);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(Asc(Chr(c)), c);
  EXPECT_EQ(ErrorOf([] { Chr(256); }), ErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { Chr(-1); }), ErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { Asc(""); }), ErrInvalidCall);
}

}  // namespace

TEST(TrapRuntimeError, ReturnsWhatTheBodyRaised) {
  // An empty optional means that the body ran to its end without an error.
  EXPECT_FALSE(platform::TrapRuntimeError([] {}).has_value());

  auto raised = platform::TrapRuntimeError([] { platform::Raise(platform::ErrSubscript, "Handler"); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->Number(), platform::ErrSubscript);
  EXPECT_EQ(raised->Description(), "Subscript out of range");
  EXPECT_EQ(raised->Source(), "Handler");

  // Running out of memory, or asking a container for more than it can hold,
  // is error 7 from the trap's own source.
  for (auto thrower : {+[] { throw std::bad_alloc(); }, +[] { std::vector<int>().reserve(SIZE_MAX); }}) {
    // These exceptions carry no source, so the second argument supplies it. The standard
    // length_error thrown by reserve derives from logic_error, which must still pass through
    // below, so the trap cannot simply catch that base class.
    auto memory = platform::TrapRuntimeError(thrower, "Main");
    ASSERT_TRUE(memory.has_value());
    EXPECT_EQ(memory->Number(), platform::ErrOutOfMemory);
    EXPECT_EQ(memory->Description(), "Out of memory");
    EXPECT_EQ(memory->Source(), "Main");
  }

  // Anything else is not a run-time error of the client and is not swallowed.
  EXPECT_THROW(platform::TrapRuntimeError([] { throw std::logic_error("bug"); }), std::logic_error);
}
