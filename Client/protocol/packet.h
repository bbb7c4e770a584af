// Packet text in both directions. A packet is its name, then every field
// preceded by FieldSeparator, then one more FieldSeparator and PacketEnd:
// "needmap" with the field "yes" is "needmap\0yes\0\xED". Numbers travel as
// decimal text; text travels as Windows-1252 bytes without escaping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/memory.h"

// The two framing characters (as one-character texts: FieldSeparator and
// PacketEnd of the engine's globals).
inline constexpr char FieldSeparatorChar = '\0';
inline constexpr char PacketEndChar = static_cast<char>(0xED);

// --- Outgoing ---------------------------------------------------------------

// Builds one outgoing packet. A text field can never carry a framing byte:
// it ends at its first code 0 (the unwritten rest of a fixed-length text),
// and 0xED (the letter "í") is replaced by '?', so one request always stays
// one packet on the wire.
class PacketBuilder {
 public:
  explicit PacketBuilder(std::string_view name);

  // The text as given, up to its first code 0 (0xED replaced).
  PacketBuilder& Text(std::string_view text);
  // The same without leading and trailing spaces (only the space character).
  PacketBuilder& TrimmedText(std::string_view text);
  // Plain decimal text: "-1", "0", "250".
  PacketBuilder& Number(int64_t value);

  // The finished packet, closing separator and PacketEnd included.
  std::string Finish() &&;
  std::string Finish() const&;
  // The few requests the server reads without the closing separator: the
  // fields, then PacketEnd directly ("COFFREITEM" after a bank move,
  // "EDITNPC" and "EDITCRAFT").
  std::string FinishWithoutClosingSeparator() const;

 private:
  std::string text_;
};

// Replaces each framing byte of a text by '?' (code 0 included: the text is
// not cut here).
std::string SafeFieldText(std::string_view text);

// MakePacket("playermsg", target, message) or MakePacket("WARPTO", 12): text
// arguments go through PacketBuilder::Text, whole numbers through Number.
template <class... Fields>
std::string MakePacket(std::string_view name, const Fields&... fields) {
  PacketBuilder builder(name);
  [[maybe_unused]] auto add = [&builder](const auto& field) {
    using T = std::decay_t<decltype(field)>;
    static_assert(!std::is_same_v<T, bool>, "send flags as numbers (0 or -1)");
    if constexpr (std::is_integral_v<T>) {
      builder.Number(static_cast<int64_t>(field));
    } else {
      static_assert(std::is_convertible_v<const T&, std::string_view>, "packet fields are text or whole numbers");
      builder.Text(std::string_view(field));
    }
  };
  (add(fields), ...);
  return std::move(builder).Finish();
}

// --- Incoming ---------------------------------------------------------------

// One received packet split at every FieldSeparator into fields 0..n (field
// 0 is the name). The closing separator gives one empty field after the last
// real one, which handlers ignore. Reading a field the packet does not have
// raises error 9; a number that does not fit its target raises error 6.
//
// Field boundaries are found as fields are read and kept as 4-byte offsets,
// so a packet costs its own bytes plus 4 bytes per field read: a server that
// sends megabytes of separators makes no table of them unless a handler
// reads that far.
class PacketFields {
 public:
  PacketFields() = default;
  explicit PacketFields(std::string_view packet) { Assign(packet); }
  PacketFields(const PacketFields&) = delete;
  PacketFields& operator=(const PacketFields&) = delete;

  // Copies the packet (without its PacketEnd). Storage is kept between
  // packets, so reusing one object allocates only when a packet is larger
  // than every one before (see Release). Raises error 7 for a packet of 4 GiB
  // or more.
  void Assign(std::string_view packet);
  // The same without a copy: the packet's storage becomes this object's.
  void Take(platform::ByteBuffer&& packet);
  // Forgets the packet; storage beyond a few kilobytes is given back.
  void Release();

  // Number of fields, name and closing empty field included.
  int64_t Count() const;
  // Field 0 as received (not lower-cased).
  std::string_view Name() const { return View(0); }

  std::string_view View(int64_t index) const;
  std::string Text(int64_t index) const { return std::string(View(index)); }
  std::string Trimmed(int64_t index) const;  // spaces removed at both ends
  // The leading number of the field, not rounded (for comparisons).
  double Number(int64_t index) const;
  // The field as a number when the whole field is one (spaces around it
  // allowed; digits with at most one decimal point, an optional sign),
  // not rounded; any other text, the empty one included, raises error 13.
  double StrictNumber(int64_t index) const;
  int32_t Long(int64_t index) const;
  int16_t Integer(int64_t index) const;
  uint8_t Byte(int64_t index) const;

  // Reads fields one after the other without keeping their boundaries, for
  // packets of millions of fields (the tiles of a whole map): walking them
  // costs no memory beyond the packet's own bytes. Reading past the last
  // field raises error 9, as View does.
  class Cursor {
   public:
    std::string_view Next();

   private:
    friend class PacketFields;
    Cursor(const char* at, const char* end, bool done) : at_(at), end_(end), done_(done) {}
    const char* at_;
    const char* end_;
    bool done_;
  };
  // A cursor whose first Next() is field `first` (error 9 when the packet
  // has no such field).
  Cursor FieldsFrom(int64_t first) const;

 private:
  // Finds boundaries until field `index` is known or the packet ends.
  void IndexUpTo(int64_t index) const;

  platform::ByteBuffer packet_;
  // ends_[i]: offset of the separator that ends field i (the packet's size
  // for the last field). Filled as far as fields have been asked for.
  mutable std::vector<uint32_t> ends_;
  mutable size_t scanned_ = 0;    // bytes searched for separators so far
  mutable bool indexed_ = false;  // the last field is in ends_
  mutable int64_t count_ = -1;    // counted without indexing, when asked
};
