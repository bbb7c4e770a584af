// The run-time rules the client's code relies on: numbered run-time errors,
// checked arrays with explicit bounds, the leading-number conversions and the
// string helpers, all on Windows-1252 byte strings and independent of the C
// locale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Error numbers the client raises and reports (its error boxes show them).
enum ErrorNumber : int {
  ErrInvalidCall = 5,      // "Invalid procedure call or argument"
  ErrOverflow = 6,         // "Overflow"
  ErrOutOfMemory = 7,      // "Out of memory"
  ErrSubscript = 9,        // "Subscript out of range"
  ErrDivisionByZero = 11,  // "Division by zero"
  ErrTypeMismatch = 13,    // "Type mismatch"
  ErrBadFileName = 52,     // "Bad file name or number"
  ErrFileNotFound = 53,    // "File not found"
  ErrBadFileMode = 54,     // "Bad file mode"
  ErrInputPastEnd = 62,    // "Input past end of file"
  ErrPermissionDenied = 70,
  ErrPathFileAccess = 75,  // "Path/File access error"
  ErrPathNotFound = 76,    // "Path not found"
  ErrObjectNotSet = 91,    // "Object variable or With block variable not set"
  // Raised by forms and controls.
  ErrControlArrayElement = 340,   // "Control array element doesn't exist"
  ErrObjectUnloaded = 364,        // "Object was unloaded"
  ErrInvalidPropertyValue = 380,  // "Invalid property value"
  ErrInvalidPropertyIndex = 381,  // "Invalid property array index"
  ErrTextReadOnly = 383,          // "'Text' property is read-only"
  ErrFormAlreadyShown = 400,      // "Form already displayed; can't show modally"
  ErrInvalidPicture = 481,        // "Invalid picture"
};

// Standard description of an error number ("Overflow" for 6, ...); an
// unknown number gives "Application-defined or object-defined error".
std::string ErrorDescription(int number);

// The standard description of `number` followed by the file it concerns and
// the cause, e.g. "Path not found (/game/Config: Permission denied)", so
// that an error box tells the player what to fix.
std::string FileErrorDescription(int number, std::string_view file, std::string_view cause);

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, std::string description, std::string source);
  int Number() const { return number_; }
  const std::string& Description() const { return description_; }
  const std::string& Source() const { return source_; }

 private:
  int number_;
  std::string description_;
  std::string source_;
};

// Throws RuntimeError; an empty description takes the standard one.
[[noreturn]] void Raise(int number, std::string_view source = "KavrenGame", std::string_view description = "");

namespace detail {
// Number of elements of the bounds lo..hi (an empty range has hi = lo - 1);
// reversed bounds raise error 9. Worked out in 64 bits, so extreme bounds
// cannot overflow.
inline size_t BoundsCount(int32_t lo, int32_t hi) {
  const int64_t n = static_cast<int64_t>(hi) - lo + 1;
  if (n < 0) Raise(ErrSubscript, "KavrenGame");
  return static_cast<size_t>(n);
}
// A vector of n value-initialised elements; a size the machine cannot hold
// raises error 7 instead of escaping as a C++ allocation failure.
template <class T>
std::vector<T> MakeItems(uint64_t n) {
  try {
    if (n > std::vector<T>().max_size()) Raise(ErrOutOfMemory, "KavrenGame");
    return std::vector<T>(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    Raise(ErrOutOfMemory, "KavrenGame");
  } catch (const std::length_error&) {
    Raise(ErrOutOfMemory, "KavrenGame");
  }
}
}  // namespace detail

// The error trap of the client's larger procedures: runs `body` and returns
// the run-time error it raised, if any. Running out of memory (including a
// size too large for a container) is error 7 from `source`. Other
// exceptions pass through.
template <class Body>
std::optional<RuntimeError> TrapRuntimeError(Body&& body, std::string_view source = "KavrenGame") {
  try {
    body();
    return std::nullopt;
  } catch (const RuntimeError& e) {
    return e;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return RuntimeError(ErrOutOfMemory, ErrorDescription(ErrOutOfMemory), std::string(source));
}

// An array with explicit lower and upper bounds (Dim A(lo To hi)). An empty
// array has UBound() == LBound() - 1. Indexing outside the bounds raises
// error 9, never undefined behaviour. ReDim discards the contents (every
// element value-initialised); ReDimPreserve keeps the common elements. A
// size that cannot be allocated raises error 7 and leaves the array as it
// was.
template <class T>
class VbArray {
 public:
  VbArray() = default;
  VbArray(int32_t lo, int32_t hi) { ReDim(lo, hi); }

  void ReDim(int32_t lo, int32_t hi) {
    std::vector<T> fresh = detail::MakeItems<T>(detail::BoundsCount(lo, hi));
    items_.swap(fresh);
    lo_ = lo;
  }
  void ReDimPreserve(int32_t hi) {
    const size_t n = detail::BoundsCount(lo_, hi);
    try {
      items_.resize(n);
    } catch (const std::bad_alloc&) {
      Raise(ErrOutOfMemory, "KavrenGame");
    } catch (const std::length_error&) {
      Raise(ErrOutOfMemory, "KavrenGame");
    }
  }
  void Erase() { items_.clear(); }

  int32_t LBound() const { return lo_; }
  int32_t UBound() const { return static_cast<int32_t>(lo_ + static_cast<int64_t>(items_.size()) - 1); }
  size_t Count() const { return items_.size(); }
  bool InRange(int64_t i) const { return i >= lo_ && i - lo_ < static_cast<int64_t>(items_.size()); }

  T& operator[](int64_t i) {
    if (!InRange(i)) Raise(ErrSubscript, "KavrenGame");
    return items_[static_cast<size_t>(i - lo_)];
  }
  const T& operator[](int64_t i) const {
    if (!InRange(i)) Raise(ErrSubscript, "KavrenGame");
    return items_[static_cast<size_t>(i - lo_)];
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  int32_t lo_ = 0;
  std::vector<T> items_;
};

// An array with bounds like VbArray whose elements take memory only once
// reached: it holds storage from the lower bound up to the highest element
// written through the non-const index, and every element beyond reads as a
// value-initialised one. For large tables of which only the first few
// elements are ever used. Indexing outside the bounds raises error 9.
template <class T>
class LazyVbArray {
 public:
  LazyVbArray() = default;

  // New bounds, every element empty; nothing is allocated.
  void ReDim(int32_t lo, int32_t hi) {
    count_ = detail::BoundsCount(lo, hi);
    lo_ = lo;
    std::vector<T>().swap(items_);
  }
  // Every element empty again, bounds kept.
  void EmptyAll() { std::vector<T>().swap(items_); }

  int32_t LBound() const { return lo_; }
  int32_t UBound() const { return static_cast<int32_t>(lo_ + static_cast<int64_t>(count_) - 1); }
  size_t Count() const { return count_; }
  bool InRange(int64_t i) const { return i >= lo_ && i - lo_ < static_cast<int64_t>(count_); }
  // Elements that have storage (from the lower bound).
  size_t Reached() const { return items_.size(); }

  T& operator[](int64_t i) {
    if (!InRange(i)) Raise(ErrSubscript, "KavrenGame");
    const size_t k = static_cast<size_t>(i - lo_);
    if (k >= items_.size()) {
      try {
        // Grows geometrically, never past the bounds.
        items_.reserve(std::min(count_, std::max(k + 1, items_.size() * 2)));
        items_.resize(k + 1);
      } catch (const std::bad_alloc&) {
        Raise(ErrOutOfMemory, "KavrenGame");
      } catch (const std::length_error&) {
        Raise(ErrOutOfMemory, "KavrenGame");
      }
    }
    return items_[k];
  }
  const T& operator[](int64_t i) const {
    if (!InRange(i)) Raise(ErrSubscript, "KavrenGame");
    const size_t k = static_cast<size_t>(i - lo_);
    static const T empty{};
    return k < items_.size() ? items_[k] : empty;
  }

 private:
  int32_t lo_ = 0;
  size_t count_ = 0;
  std::vector<T> items_;
};

// A two-dimensional array with bounds on both axes (Tiles(0 To X, 0 To Y)).
template <class T>
class VbArray2 {
 public:
  VbArray2() = default;
  void ReDim(int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
    const uint64_t n1 = detail::BoundsCount(lo1, hi1);
    const uint64_t n2 = detail::BoundsCount(lo2, hi2);
    // Each count is at most 2^32, so the product could wrap: check first.
    if (n2 != 0 && n1 > std::vector<T>().max_size() / n2) Raise(ErrOutOfMemory, "KavrenGame");
    std::vector<T> fresh = detail::MakeItems<T>(n1 * n2);
    items_.swap(fresh);
    n1_ = static_cast<int64_t>(n1);
    n2_ = static_cast<int64_t>(n2);
    lo1_ = lo1;
    lo2_ = lo2;
  }
  int32_t LBound1() const { return lo1_; }
  int32_t UBound1() const { return static_cast<int32_t>(lo1_ + n1_ - 1); }
  int32_t LBound2() const { return lo2_; }
  int32_t UBound2() const { return static_cast<int32_t>(lo2_ + n2_ - 1); }
  bool InRange(int64_t i, int64_t j) const { return i >= lo1_ && i - lo1_ < n1_ && j >= lo2_ && j - lo2_ < n2_; }
  T& operator()(int64_t i, int64_t j) {
    if (!InRange(i, j)) Raise(ErrSubscript, "KavrenGame");
    return items_[static_cast<size_t>((i - lo1_) * n2_ + (j - lo2_))];
  }
  const T& operator()(int64_t i, int64_t j) const {
    if (!InRange(i, j)) Raise(ErrSubscript, "KavrenGame");
    return items_[static_cast<size_t>((i - lo1_) * n2_ + (j - lo2_))];
  }
  size_t Count() const { return items_.size(); }

 private:
  int32_t lo1_ = 0, lo2_ = 0;
  int64_t n1_ = 0, n2_ = 0;
  std::vector<T> items_;
};

// --- Numbers -------------------------------------------------------------

// The leading-number rule: leading blanks skipped, an optional sign, digits
// with at most one decimal point, the first other character ends it ("1e3"
// reads 1); no number gives 0. Never depends on the C locale.
double Val(std::string_view text);
// The typed-text variant: blanks, tabs and line ends are ignored wherever
// they stand, also inside the number ("1 000" reads as 1000).
double ValBlanksIgnored(std::string_view text);

// Round half to even, then check the target's range; out of range (or not a
// finite number) raises error 6 (overflow) with the given source.
uint8_t CByte(double value, std::string_view source = "KavrenGame");
int16_t CInt(double value, std::string_view source = "KavrenGame");
int32_t CLng(double value, std::string_view source = "KavrenGame");

// Shorthands for fields and settings: the leading number of the text,
// rounded and range-checked.
inline uint8_t ByteOf(std::string_view t, std::string_view source = "KavrenGame") { return CByte(Val(t), source); }
inline int16_t IntOf(std::string_view t, std::string_view source = "KavrenGame") { return CInt(Val(t), source); }
inline int32_t LngOf(std::string_view t, std::string_view source = "KavrenGame") { return CLng(Val(t), source); }

// --- Checked readings of typed numbers -----------------------------------
// A window reads a number typed by the player with one of these and refuses
// the entry itself when the answer is empty: none of them raises.

// Whether the whole text is one decimal number: blanks (spaces, tabs, line
// ends) around it, an optional sign, digits with at most one decimal point
// and an optional exponent, nothing else. The empty text is not a number.
bool IsNumeric(std::string_view text);
// The value of a text IsNumeric accepts; empty for any other text and for
// a value too large for a double.
std::optional<double> NumericValue(std::string_view text);
// The whole text as a number rounded half to even, when it fits a signed
// 32-bit integer / 0..255.
std::optional<int32_t> WholeNumberOf(std::string_view text);
std::optional<uint8_t> ByteNumberOf(std::string_view text);
// The number the text begins with, blanks ignored wherever they stand
// (ValBlanksIgnored), rounded half to even; empty when the text does not
// begin with a number or the value does not fit a signed 32-bit integer.
std::optional<int32_t> LeadingWholeNumberOf(std::string_view text);

// Decimal text of a whole number, without a leading space ("-1", "250").
std::string CStr(int64_t value);
// Str(): the same, with a leading space for values >= 0 (" 250").
std::string Str(int64_t value);

// --- Strings (Windows-1252 bytes; positions are 1-based) ------------------

std::string Trim(std::string_view s);  // spaces only, both ends
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
std::string Left(std::string_view s, int64_t n);   // n < 0 raises error 5
std::string Right(std::string_view s, int64_t n);  // n < 0 raises error 5
// Mid(s, start[, length]); length -1 (the default) takes the rest; start < 1
// or another negative length raises error 5; start past the end gives "".
std::string Mid(std::string_view s, int64_t start, int64_t length = -1);
// 1-based position of find in s starting at start (>= 1), 0 when absent;
// an empty find gives start (when start <= Len(s) + 1).
int64_t InStr(int64_t start, std::string_view s, std::string_view find);
inline int64_t InStr(std::string_view s, std::string_view find) { return InStr(1, s, find); }
std::string UCase(std::string_view s);  // Windows-1252 aware (é -> É)
std::string LCase(std::string_view s);
std::string Space(int64_t n);
std::string StringOf(int64_t n, char c);
std::string Replace(std::string_view s, std::string_view find, std::string_view with);
// Split at every occurrence of sep (no limit); "" gives one empty field.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// Fixed-width field: cut to width or padded on the right with spaces.
std::string FixedText(std::string_view s, size_t width);
// Chr(code) for 0..255 (else error 5) and Asc(first byte) (empty: error 5).
std::string Chr(int64_t code);
int Asc(std::string_view s);

}  // namespace platform
