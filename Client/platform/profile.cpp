// Private-profile INI files, read and written by hand.
//
// The writer finds the lines it changes by their places in the file: only
// the one line that holds the key (or the lines it adds) changes, every
// other byte of the file is written back as it was, whatever it holds. The new file is written
// beside the old one and renamed over it, so a crash leaves either the old
// or the new file, never half of one.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/publish_file.h"
#include "platform/text.h"

namespace platform {

namespace {

// The client reads values into a 255-byte buffer that also holds the
// terminating zero.
constexpr size_t kMaxValueLength = 254;
// A settings file is a few hundred bytes; anything this large is not one
// and is treated as unreadable rather than loaded into memory.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpaces(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

enum class LineKind { Other, Section, Key };

struct Parsed {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

Parsed Classify(std::string_view text, bool firstLine) {
  if (firstLine && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 mark
  std::string_view t = TrimSpaces(text);
  Parsed p;
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    size_t close = t.find(']');
    p.kind = LineKind::Section;
    p.name = TrimSpaces(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return p;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = LineKind::Key;
  p.name = TrimSpaces(t.substr(0, eq));
  p.value = TrimSpaces(t.substr(eq + 1));
  return p;
}

// The line at the start of `rest`: the length of its text and of its end
// ("\r\n", "\n", "\r", or nothing for a last line without one). False when
// `rest` may hold only part of the line (`final` says nothing follows).
// `from` bytes of `rest` are already known to hold no line end.
bool CutLine(std::string_view rest, bool final, size_t& textLength, size_t& endLength, size_t from = 0) {
  size_t stop = from;
  while (stop < rest.size() && rest[stop] != '\n' && rest[stop] != '\r') ++stop;
  if (stop == rest.size()) {
    if (!final) return false;
    textLength = stop;
    endLength = 0;
    return true;
  }
  if (rest[stop] == '\r' && stop + 1 == rest.size() && !final) return false;  // "\r\n" cut in two
  textLength = stop;
  endLength = (rest[stop] == '\r' && stop + 1 < rest.size() && rest[stop + 1] == '\n') ? 2 : 1;
  return true;
}

enum class ReadResult { Ok, Missing, Unreadable };

// An open settings file, closed when it goes.
class SettingsFile {
 public:
  // Anything that is not a readable regular file of sane size is reported
  // (with the system's reason), never thrown. Non-blocking, so that a pipe
  // or device in the file's place cannot hang the client.
  explicit SettingsFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
      result_ = errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
      reason_ = std::strerror(errno);
      return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      Refuse(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
      Refuse("not a regular file");
    } else if (st.st_size > kMaxFileSize) {
      Refuse("the file holds " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(kMaxFileSize) +
             " a settings file may hold");
    } else {
      size_ = st.st_size;
    }
  }
  ~SettingsFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  ReadResult Result() const { return result_; }
  const std::string& Reason() const { return reason_; }
  int Fd() const { return fd_; }
  off_t Size() const { return size_; }
  // A read that failed, or a file that grew past the cap while read.
  void Refuse(std::string reason) {
    result_ = ReadResult::Unreadable;
    reason_ = std::move(reason);
  }

 private:
  int fd_ = -1;
  ReadResult result_ = ReadResult::Ok;
  std::string reason_;
  off_t size_ = 0;
};

// Appends up to `wanted` bytes of the file to `into`: false (the file
// refused) on a read error or past the cap, `eof` at its end.
bool ReadMore(SettingsFile& file, std::string& into, size_t wanted, size_t& total, bool& eof) {
  const size_t old = into.size();
  into.resize(old + wanted);
  for (;;) {
    const ssize_t got = ::read(file.Fd(), into.data() + old, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      into.resize(old);
      file.Refuse(std::strerror(errno));
      return false;
    }
    into.resize(old + static_cast<size_t>(got));
    eof = got == 0;
    total += static_cast<size_t>(got);
    if (total > static_cast<size_t>(kMaxFileSize)) {
      file.Refuse("the file grew past the " + std::to_string(kMaxFileSize) + " bytes a settings file may hold");
      return false;
    }
    return true;
  }
}

// The lines of a file, read a chunk at a time: what is held is one chunk
// and the longest line, whatever the size of the file.
class LineReader {
 public:
  explicit LineReader(SettingsFile& file) : file_(file) {}
  // The next line's text (valid until the next call); false at the end of
  // the file and when it could not be read (the file then says why). With
  // `skipEmpty`, empty lines are passed over in one sweep (a padded file is
  // mostly line ends); `fileStart` says whether the line is the file's first.
  bool Next(std::string_view& text, bool skipEmpty = false, bool* fileStart = nullptr) {
    for (;;) {
      if (skipEmpty) {
        const char* p = buffer_.data() + at_;
        const char* end = buffer_.data() + buffer_.size();
        while (p < end && (*p == '\n' || *p == '\r')) ++p;
        at_ = static_cast<size_t>(p - buffer_.data());
      }
      const std::string_view rest(buffer_.data() + at_, buffer_.size() - at_);
      if (rest.empty() && eof_) return false;
      size_t textLength = 0, endLength = 0;
      if (CutLine(rest, eof_, textLength, endLength, scanned_)) {
        if (fileStart != nullptr) *fileStart = consumed_ + at_ == 0;
        text = rest.substr(0, textLength);
        at_ += textLength + endLength;
        scanned_ = 0;
        return true;
      }
      // A long line is searched only in what each read adds (a "\r" last
      // may still start a "\r\n").
      scanned_ = rest.empty() || rest.back() != '\r' ? rest.size() : rest.size() - 1;
      consumed_ += at_;
      buffer_.erase(0, at_);
      at_ = 0;
      if (!ReadMore(file_, buffer_, kChunk, total_, eof_)) return false;
    }
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  SettingsFile& file_;
  std::string buffer_;
  size_t at_ = 0;
  size_t consumed_ = 0;  // bytes dropped from the front of the buffer
  size_t scanned_ = 0;
  size_t total_ = 0;
  bool eof_ = false;
};

// Reads a whole file (for rewriting it), in one piece of its own size.
ReadResult ReadWholeFile(const std::string& path, std::string& content, std::string& reason) {
  content.clear();
  SettingsFile file(path);
  if (file.Result() == ReadResult::Ok) {
    // One byte more than its size, so that the end is seen without growing.
    const size_t size = static_cast<size_t>(file.Size());
    content.reserve(size + 1);
    size_t total = 0;
    bool eof = false;
    while (!eof) {
      const size_t wanted = content.size() <= size ? size + 1 - content.size() : 64 * 1024;
      if (!ReadMore(file, content, wanted, total, eof)) break;
    }
  }
  if (file.Result() != ReadResult::Ok) {
    content.clear();
    reason = file.Reason();
  }
  return file.Result();
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string CutValue(std::string_view v) { return std::string(v.substr(0, kMaxValueLength)); }

bool HasLineBreakOrZero(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

namespace {

// Successful writes so far: readers that keep values in memory compare it.
uint64_t gWriteCount = 0;

// One pass over the file, line by line, up to the end of the first section
// named `section`: the value of each key asked for (the first line of the
// key in that section), empty when missing. Stops early once every key is
// found. False when the file cannot be read.
bool FindValues(std::string_view section, const std::vector<std::string_view>& keys, std::string_view file,
                std::vector<std::string>& values) {
  values.assign(keys.size(), std::string());
  SettingsFile settings(ResolvePath(file));
  if (settings.Result() != ReadResult::Ok) return false;
  section = TrimSpaces(section);
  std::vector<bool> found(keys.size(), false);
  size_t left = keys.size();
  LineReader reader(settings);
  std::string_view text;
  bool inSection = false;
  bool first = true;
  while (left > 0 && reader.Next(text, true, &first)) {
    Parsed p = Classify(text, first);
    if (p.kind == LineKind::Section) {
      // Only the first section of that name counts.
      if (inSection) break;
      inSection = EqualsNoCase(p.name, section);
    } else if (p.kind == LineKind::Key && inSection) {
      for (size_t i = 0; i < keys.size(); ++i) {
        if (found[i] || !EqualsNoCase(p.name, TrimSpaces(keys[i]))) continue;
        found[i] = true;
        --left;
        values[i] = CutValue(Unquote(p.value));
      }
    }
  }
  return true;
}

}  // namespace

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             std::string_view file) {
  std::vector<std::string> values;
  FindValues(section, {key}, file, values);
  return values[0].empty() ? CutValue(defaultValue) : values[0];
}

std::vector<std::string> GetProfileStrings(std::string_view section, const std::vector<std::string_view>& keys,
                                           std::string_view file) {
  std::vector<std::string> values;
  FindValues(section, keys, file, values);
  return values;
}

uint64_t ProfileWriteCount() { return gWriteCount; }

std::string ProfileFileProblem(std::string_view file) {
  SettingsFile settings(ResolvePath(file));
  return settings.Result() == ReadResult::Unreadable ? settings.Reason() : std::string();
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value, std::string_view file,
                        std::string* reason) {
  std::string ignored;
  std::string& why = reason != nullptr ? *reason : ignored;
  why.clear();
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  // Names and values that would read back as other lines are refused rather
  // than written into the file.
  if (section.empty() || key.empty() || HasLineBreakOrZero(section) || HasLineBreakOrZero(key) ||
      HasLineBreakOrZero(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';') {
    why = "the section, key or value cannot be written as one line";
    return false;
  }

  std::string path = ResolvePath(file);
  // Write through a link to the file it names, keeping the link.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }

  std::string content;
  std::optional<mode_t> mode;
  switch (ReadWholeFile(path, content, why)) {
    case ReadResult::Unreadable: return false;  // never replace a file we could not read
    case ReadResult::Missing: why.clear(); break;
    case ReadResult::Ok: {
      // A file the user made read-only stays as it is, as on Windows.
      if (::access(path.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
        return false;
      }
      struct stat st;
      if (::stat(path.c_str(), &st) == 0) mode = st.st_mode;
      break;
    }
  }

  // Find, by their places in the file, the first section of that name and,
  // inside it, the key, or else the section's last line that is neither
  // blank nor a comment (a new key goes after it).
  const std::string_view all(content);
  bool headerFound = false;
  bool keyFound = false;
  size_t keyStart = 0, keyLength = 0;
  size_t lastStart = 0, lastLength = 0, lastEnd = 0;
  for (size_t at = 0; at < all.size();) {
    size_t textLength = 0, endLength = 0;
    CutLine(all.substr(at), true, textLength, endLength);
    if (textLength == 0) {
      at += endLength;
      continue;
    }
    const std::string_view text = all.substr(at, textLength);
    const Parsed p = Classify(text, at == 0);
    if (p.kind == LineKind::Section) {
      if (headerFound) break;
      if (EqualsNoCase(p.name, section)) {
        headerFound = true;
        lastStart = at, lastLength = textLength, lastEnd = endLength;
      }
    } else if (headerFound) {
      if (p.kind == LineKind::Key && EqualsNoCase(p.name, key)) {
        keyFound = true;
        keyStart = at, keyLength = textLength;
        break;
      }
      const std::string_view t = TrimSpaces(text);
      if (!t.empty() && t.front() != ';') lastStart = at, lastLength = textLength, lastEnd = endLength;
    }
    at += textLength + endLength;
  }

  const std::string keyLine = std::string(key) + "=" + std::string(value);
  std::string updated;
  updated.reserve(content.size() + keyLine.size() + section.size() + 8);
  if (keyFound) {
    // Keep the spelling of the key already in the file.
    const std::string_view text = all.substr(keyStart, keyLength);
    const Parsed p = Classify(text, keyStart == 0);
    const bool mark = keyStart == 0 && text.substr(0, 3) == "\xEF\xBB\xBF";
    updated.append(all.substr(0, keyStart));
    if (mark) updated.append(text.substr(0, 3));
    updated.append(p.name);
    updated += '=';
    updated.append(value);
    updated.append(all.substr(keyStart + keyLength));
  } else if (headerFound) {
    const size_t cut = lastStart + lastLength + lastEnd;
    updated.append(all.substr(0, cut));
    if (lastEnd == 0) updated += "\r\n";
    updated += keyLine;
    updated += "\r\n";
    updated.append(all.substr(cut));
  } else {
    updated = content;
    if (!updated.empty() && updated.back() != '\n' && updated.back() != '\r') updated += "\r\n";
    updated += "[" + std::string(section) + "]\r\n";
    updated += keyLine;
    updated += "\r\n";
  }
  if (mode && updated == content) return true;  // nothing to change
  // A file past the cap could no longer be read: it stays as it was.
  if (updated.size() > static_cast<size_t>(kMaxFileSize)) {
    why = "the file would grow past the " + std::to_string(kMaxFileSize) + " bytes a settings file may hold";
    return false;
  }
  const int err =
      PublishFile(path, updated, PublishMode::Replace, mode ? std::optional<uint32_t>(*mode) : std::nullopt);
  if (err != 0) {
    why = std::strerror(err);
    return false;
  }
  ++gWriteCount;
  return true;
}

}  // namespace platform
