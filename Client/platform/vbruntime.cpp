// Run-time errors, the leading-number conversions and the string helpers.
// Every conversion here is written by hand or with std::from_chars so that
// nothing depends on the C locale (a French desktop uses ',' as its decimal
// point, while packets and INI files always use '.').
#include "platform/vbruntime.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text.h"

namespace platform {

std::string ErrorDescription(int number) {
  switch (number) {
    case ErrInvalidCall: return "Invalid procedure call or argument";
    case ErrOverflow: return "Overflow";
    case ErrOutOfMemory: return "Out of memory";
    case ErrSubscript: return "Subscript out of range";
    case ErrDivisionByZero: return "Division by zero";
    case ErrTypeMismatch: return "Type mismatch";
    case ErrBadFileName: return "Bad file name or number";
    case ErrFileNotFound: return "File not found";
    case ErrBadFileMode: return "Bad file mode";
    case ErrInputPastEnd: return "Input past end of file";
    case ErrPermissionDenied: return "Permission denied";
    case ErrPathFileAccess: return "Path/File access error";
    case ErrPathNotFound: return "Path not found";
    case ErrObjectNotSet: return "Object variable or With block variable not set";
    case ErrControlArrayElement: return "Control array element doesn't exist";
    case ErrObjectUnloaded: return "Object was unloaded";
    case ErrInvalidPropertyValue: return "Invalid property value";
    case ErrInvalidPropertyIndex: return "Invalid property array index";
    case ErrTextReadOnly: return "'Text' property is read-only";
    case ErrFormAlreadyShown: return "Form already displayed; can't show modally";
    case ErrInvalidPicture: return "Invalid picture";
    default: return "Application-defined or object-defined error";
  }
}

std::string FileErrorDescription(int number, std::string_view file, std::string_view cause) {
  return ErrorDescription(number) + " (" + std::string(file) + ": " + std::string(cause) + ")";
}

namespace {
std::string WhatText(int number, const std::string& description, const std::string& source) {
  return "Run-time error " + std::to_string(number) + ": " + description + " (" + source + ")";
}
}  // namespace

// The base class is initialised before the members, so WhatText reads both strings before they are
// moved from.
RuntimeError::RuntimeError(int number, std::string description, std::string source)
    : std::runtime_error(WhatText(number, description, source)),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

// The exception holds its own copies of the texts, so the views passed in need not outlive the
// call.
void Raise(int number, std::string_view source, std::string_view description) {
  std::string text = description.empty() ? ErrorDescription(number) : std::string(description);
  throw RuntimeError(number, std::move(text), std::string(source));
}

// --- Numbers -------------------------------------------------------------

namespace {

// Wider than the Trim functions below, which remove only spaces: number reading also passes over
// tabs and line ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Converts the plain number text `digits` ("123.45e-6", no sign) to a
// double. An exponent too large for a double raises overflow; one too
// small gives 0.
double ParseUnsigned(const std::string& digits, bool hasNonZeroDigit, int64_t magnitude) {
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  (void)end;
  // from_chars gives the same error for too large and too small, and leaves value unset by the
  // parse, so the sign of magnitude decides. "1e400" arrives with 401 and raises; "1e-400" arrives
  // with -399 and gives 0.
  if (ec == std::errc::result_out_of_range) {
    if (!hasNonZeroDigit || magnitude < 0) return 0;
    Raise(ErrOverflow);
  }
  if (ec != std::errc() || !std::isfinite(value)) Raise(ErrOverflow);
  return value;
}

// Shared scanner of both leading-number rules and of typed whole numbers.
// With `blanksAnywhere`, blanks inside the number are skipped too ("1 000"
// reads as 1000). The leading-number rules end a number at its first
// character that is neither a digit nor its one decimal point, so "1e3"
// reads 1; only a text already known to be one whole number
// (`withExponent`) has its exponent read.
double ScanNumber(std::string_view text, bool blanksAnywhere, bool withExponent = false) {
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };
  auto skipInner = [&] {
    if (blanksAnywhere) skipBlanks();
  };
  skipBlanks();
  bool negative = false;
  // Blanks after the sign are skipped only with blanksAnywhere: "- 5" then reads -5, while
  // otherwise the loop stops at the blank and the result is 0.
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
    skipInner();
  }
  std::string digits;
  bool anyDigit = false, nonZero = false, seenPoint = false;
  // Decimal position of the first non-zero digit relative to the point,
  // used only to tell an exponent overflow from an underflow.
  int64_t intDigitsAfterFirstNonZero = 0, leadingFractionZeros = 0;
  while (i < n) {
    char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      if (c != '0') nonZero = true;
      // "0012.5" counts 2 here, since the zeros in front do not count. "0.004" counts no integer
      // digit and 2 leading fraction zeros.
      if (!seenPoint && nonZero) ++intDigitsAfterFirstNonZero;
      if (seenPoint && !nonZero) ++leadingFractionZeros;
      digits.push_back(c);
      ++i;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      digits.push_back('.');
      ++i;
    } else {
      break;
    }
    skipInner();
  }
  // A text such as "-", "." or "abc" ends here. The test must come before digits.front(), which
  // needs a string that is not empty.
  if (!anyDigit) return 0;
  if (digits.front() == '.') digits.insert(digits.begin(), '0');

  // Optional exponent (E or D, as the old run time wrote double exponents):
  // taken only when at least one digit follows.
  int64_t exponent = 0;
  // The letter found is not copied: 'e' is appended further down whichever was typed, because
  // from_chars does not know 'd' as an exponent mark.
  if (withExponent && i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    auto skipInnerAt = [&] {
      if (blanksAnywhere)
        while (j < n && IsBlank(text[j])) ++j;
    };
    skipInnerAt();
    bool expNegative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      expNegative = text[j] == '-';
      ++j;
      skipInnerAt();
    }
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) {
        // Saturate: anything past a few thousand is over- or underflow anyway.
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
        skipInnerAt();
      }
      if (expNegative) exponent = -exponent;
      digits += 'e';
      digits += std::to_string(exponent);
    }
  }
  // For "0.004e3" this is -2 + 3 = 1. It is only a rough size, enough to tell the two kinds of
  // range error apart.
  int64_t magnitude = (intDigitsAfterFirstNonZero > 0 ? intDigitsAfterFirstNonZero : -leadingFractionZeros) + exponent;
  double value = ParseUnsigned(digits, nonZero, magnitude);
  // The sign is applied last because ParseUnsigned takes text without one. "-0" gives a negative
  // zero, which the integer conversions turn into plain 0.
  return negative ? -value : value;
}

// Half-to-even rounding that does not depend on the floating-point
// environment's rounding mode.
double RoundHalfEven(double value) {
  // floor goes towards minus infinity, so diff is never negative, also for negative input. 2.5
  // gives lower 2, which is even, and stays 2; 3.5 becomes 4; -2.5 gives lower -3, which is odd,
  // and becomes -2. Callers rule out NaN and infinity first.
  double lower = std::floor(value);
  double diff = value - lower;
  if (diff > 0.5) return lower + 1;
  if (diff < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

template <class T>
T Convert(double value, std::string_view source) {
  if (!std::isfinite(value)) Raise(ErrOverflow, source);
  double rounded = RoundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max()))
    Raise(ErrOverflow, source);
  return static_cast<T>(rounded);
}

}  // namespace

// Neither reads exponents, but a long enough run of digits can still exceed a double and raise
// overflow.
double Val(std::string_view text) { return ScanNumber(text, false); }
double ValBlanksIgnored(std::string_view text) { return ScanNumber(text, true); }

uint8_t CByte(double value, std::string_view source) { return Convert<uint8_t>(value, source); }
int16_t CInt(double value, std::string_view source) { return Convert<int16_t>(value, source); }
int32_t CLng(double value, std::string_view source) { return Convert<int32_t>(value, source); }

namespace {

// Whether the text from `i` on is a number's mantissa start (digits, or a
// point followed by a digit), blanks skipped when `blanksAnywhere`.
bool MantissaStartsAt(std::string_view text, size_t i, bool blanksAnywhere) {
  // i is a copy, so the caller's position does not move. A point counts only with a digit after
  // it: ".5" starts a number, "." and ".x" do not.
  const size_t n = text.size();
  auto skip = [&] {
    if (blanksAnywhere)
      while (i < n && IsBlank(text[i])) ++i;
  };
  skip();
  if (i < n && IsDigit(text[i])) return true;
  if (i < n && text[i] == '.') {
    ++i;
    skip();
    return i < n && IsDigit(text[i]);
  }
  return false;
}

// Rounds and checks like Convert but answers with an empty optional instead of raising. An empty
// input stays empty, so the readers below can pass their result straight in.
template <class T>
std::optional<T> Fitting(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const double rounded = RoundHalfEven(*value);
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(rounded);
}

// Val without its overflow error: a value too large for a double is no value.
std::optional<double> ScanWithoutRaising(std::string_view text, bool blanksAnywhere, bool withExponent) {
  // Only RuntimeError becomes an empty answer; a failed allocation while the digits are collected
  // still passes through.
  try {
    return ScanNumber(text, blanksAnywhere, withExponent);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace

// Checks the form without working out a value. What it accepts must be something ScanNumber reads
// to the end when exponents are allowed, or NumericValue would return the value of only a part of
// the text. "5.", ".5" and "1d3" pass; "1 000", "- 5" and "1e" do not.
bool IsNumeric(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  const std::string_view core = text.substr(b, e - b);
  size_t i = 0;
  const size_t n = core.size();
  if (i < n && (core[i] == '+' || core[i] == '-')) ++i;
  bool anyDigit = false, seenPoint = false;
  for (; i < n; ++i) {
    if (IsDigit(core[i])) {
      anyDigit = true;
    } else if (core[i] == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  if (i < n && (core[i] == 'e' || core[i] == 'E' || core[i] == 'd' || core[i] == 'D')) {
    ++i;
    if (i < n && (core[i] == '+' || core[i] == '-')) ++i;
    if (i >= n || !IsDigit(core[i])) return false;
    while (i < n && IsDigit(core[i])) ++i;
  }
  // Anything left over, such as the "x" of "12x" or a second point, makes the text not a number.
  return i == n;
}

std::optional<double> NumericValue(std::string_view text) {
  if (!IsNumeric(text)) return std::nullopt;
  // Unlike Val, this reads the exponent, so "1e3" is 1000 and not 1. Blanks inside need no
  // skipping because IsNumeric has refused them.
  return ScanWithoutRaising(text, false, true);
}

// "2.5" gives 2 and "1e3" gives 1000; for the byte form, "256" gives an empty answer.
std::optional<int32_t> WholeNumberOf(std::string_view text) { return Fitting<int32_t>(NumericValue(text)); }
std::optional<uint8_t> ByteNumberOf(std::string_view text) { return Fitting<uint8_t>(NumericValue(text)); }

// ScanNumber returns 0 both for "0" and for "abc", so the start of the text is checked first to
// tell them apart. "1 000 x" gives 1000, "- 5" gives -5 and "abc" gives nothing. The sign is
// stepped over here because MantissaStartsAt does not accept one.
std::optional<int32_t> LeadingWholeNumberOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (!MantissaStartsAt(text, i, true)) return std::nullopt;
  return Fitting<int32_t>(ScanWithoutRaising(text, true, false));
}

std::string CStr(int64_t value) { return std::to_string(value); }
std::string Str(int64_t value) { return value >= 0 ? " " + std::to_string(value) : std::to_string(value); }

// --- Strings -------------------------------------------------------------

std::string LTrim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return std::string(s.substr(b));
}

std::string RTrim(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return std::string(s.substr(0, e));
}

// The second loop stops at b, so a text of spaces only gives an empty string.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

// n is cut to the text's size while still 64 bits wide, so the cast to size_t loses nothing and a
// large n returns the whole text.
std::string Left(std::string_view s, int64_t n) {
  if (n < 0) Raise(ErrInvalidCall);
  return std::string(s.substr(0, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size())))));
}

std::string Right(std::string_view s, int64_t n) {
  if (n < 0) Raise(ErrInvalidCall);
  // take never exceeds the size, so the subtraction below cannot wrap; n = 0 gives an empty
  // string.
  size_t take = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size())));
  return std::string(s.substr(s.size() - take));
}

// For Mid("abcdef", 3, 2), available is 6 - 2 = 4 and take is 2, giving "cd". The length is
// compared with what is available instead of being added to start, a sum that could overflow for a
// huge length.
std::string Mid(std::string_view s, int64_t start, int64_t length) {
  if (start < 1 || length < -1) Raise(ErrInvalidCall);
  const int64_t size = static_cast<int64_t>(s.size());
  if (start > size) return "";
  int64_t available = size - (start - 1);
  int64_t take = (length == -1 || length > available) ? available : length;
  return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(take)));
}

// Positions are 1-based outside and 0-based in find, hence the -1 and +1: InStr(3, "banana", "an")
// searches from index 2, finds index 3 and returns 4. The test against size + 1 comes before the
// one for an empty find, so a start further out gives 0 even then.
int64_t InStr(int64_t start, std::string_view s, std::string_view find) {
  if (start < 1) Raise(ErrInvalidCall);
  const int64_t size = static_cast<int64_t>(s.size());
  if (start > size + 1) return 0;
  if (find.empty()) return start;
  size_t at = s.find(find, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// Each byte is replaced by exactly one byte, so the length and all positions stay the same.
std::string UCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Win1252Upper(c);
  return out;
}

std::string LCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Win1252Lower(c);
  return out;
}

std::string Space(int64_t n) { return StringOf(n, ' '); }

// The negative test must come before the cast, which would turn -1 into a huge size. A count too
// large to allocate leaves as a standard exception, which TrapRuntimeError turns into error 7.
std::string StringOf(int64_t n, char c) {
  if (n < 0) Raise(ErrInvalidCall);
  return std::string(static_cast<size_t>(n), c);
}

// An empty find would match at pos without moving it, and the loop would never end. The search
// goes on after the match in s, so inserted text is not searched again: replacing "aa" by "a" in
// "aaa" gives "aa".
std::string Replace(std::string_view s, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(find, pos);
    if (at == std::string_view::npos) break;
    out.append(s.substr(pos, at - pos));
    out.append(with);
    pos = at + find.size();
  }
  out.append(s.substr(pos));
  return out;
}

// The result has one field more than there are separators, and empty fields are kept: "a,,b,"
// gives "a", "", "b" and "". An empty sep returns the whole text as one field, since the loop
// would not advance with it.
std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string> fields;
  if (sep.empty()) {
    fields.emplace_back(s);
    return fields;
  }
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(sep, pos);
    if (at == std::string_view::npos) break;
    fields.emplace_back(s.substr(pos, at - pos));
    pos = at + sep.size();
  }
  fields.emplace_back(s.substr(pos));
  return fields;
}

// With width 5, "abc" gets two spaces and "abcdef" becomes "abcde", so the result is always
// exactly width bytes.
std::string FixedText(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(width, s.size())));
  out.resize(width, ' ');
  return out;
}

std::string Chr(int64_t code) {
  if (code < 0 || code > 255) Raise(ErrInvalidCall);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

// Read as unsigned, so é gives 233 and not a negative number, and Chr(Asc(s)) returns the first
// byte again.
int Asc(std::string_view s) {
  if (s.empty()) Raise(ErrInvalidCall);
  return static_cast<unsigned char>(s[0]);
}

}  // namespace platform
