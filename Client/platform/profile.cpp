// Private-profile INI files, read and written by hand.
//
// The writer edits the file as a list of raw lines: only the one line that
// holds the key (or the lines it adds) changes, every other byte of the file
// is written back as it was, whatever it holds. The new file is written
// beside the old one and renamed over it, so a crash leaves either the old
// or the new file, never half of one.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/paths.h"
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

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n", "\r" or "" (last line without one)
};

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

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < content.size()) {
    size_t stop = content.find_first_of("\r\n", at);
    Line line;
    if (stop == std::string::npos) {
      line.text = content.substr(at);
      at = content.size();
    } else {
      line.text = content.substr(at, stop - at);
      size_t endLength = (content[stop] == '\r' && stop + 1 < content.size() && content[stop + 1] == '\n') ? 2 : 1;
      line.end = content.substr(stop, endLength);
      at = stop + endLength;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

enum class ReadResult { Ok, Missing, Unreadable };

// Reads a whole regular file. Anything that is not a readable regular file
// of sane size is reported, never thrown.
ReadResult ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  // Non-blocking, so that a pipe or device in the file's place cannot hang
  // the client; such a thing is refused just below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
    ::close(fd);
    return ReadResult::Unreadable;
  }
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      content.clear();
      return ReadResult::Unreadable;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
    if (content.size() > static_cast<size_t>(kMaxFileSize)) {
      ::close(fd);
      content.clear();
      return ReadResult::Unreadable;
    }
  }
  ::close(fd);
  return ReadResult::Ok;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string CutValue(std::string_view v) { return std::string(v.substr(0, kMaxValueLength)); }

bool HasLineBreakOrZero(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// Writes `content` to a new file beside `path` and renames it into place.
bool ReplaceFile(const std::string& path, const std::string& content, std::optional<mode_t> mode) {
  std::string folder = ".";
  std::string name = path;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  std::string temp = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
  std::vector<char> tempName(temp.begin(), temp.end());
  tempName.push_back('\0');
  int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  if (mode) {
    ok = ::fchmod(fd, *mode & 07777) == 0;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(fd, 0666 & ~mask) == 0;
  }
  size_t written = 0;
  while (ok && written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      written += static_cast<size_t>(n);
    }
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(tempName.data(), path.c_str()) == 0;
  if (!ok) ::unlink(tempName.data());
  return ok;
}

}  // namespace

namespace {

// Successful writes so far: readers that keep values in memory compare it.
uint64_t gWriteCount = 0;

// The value of `key` in `section` of a file's contents; nothing when the key
// is missing or empty.
std::optional<std::string> FindValue(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  bool inSection = false;
  bool first = true;
  for (const Line& line : lines) {
    Parsed p = Classify(line.text, first);
    first = false;
    if (p.kind == LineKind::Section) {
      // Only the first section of that name counts.
      if (inSection) break;
      inSection = EqualsNoCase(p.name, section);
    } else if (p.kind == LineKind::Key && inSection && EqualsNoCase(p.name, key)) {
      std::string value = CutValue(Unquote(p.value));
      if (value.empty()) return std::nullopt;
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::string_view file) {
  const std::string fallback = CutValue(defaultValue);
  std::string content;
  if (ReadWholeFile(ResolvePath(file), content) != ReadResult::Ok) return fallback;
  return FindValue(SplitLines(content), TrimSpaces(section), TrimSpaces(key)).value_or(fallback);
}

std::vector<std::string> GetProfileStrings(std::string_view section, const std::vector<std::string_view>& keys,
                                           std::string_view file) {
  std::vector<std::string> values(keys.size());
  std::string content;
  if (ReadWholeFile(ResolvePath(file), content) != ReadResult::Ok) return values;
  const std::vector<Line> lines = SplitLines(content);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    values[i] = FindValue(lines, TrimSpaces(section), TrimSpaces(keys[i])).value_or(std::string());
  }
  return values;
}

uint64_t ProfileWriteCount() { return gWriteCount; }

bool WriteProfileString(std::string_view section, std::string_view key,
                        std::string_view value, std::string_view file) {
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  // Names and values that would read back as other lines are refused rather
  // than written into the file.
  if (section.empty() || key.empty() || HasLineBreakOrZero(section) || HasLineBreakOrZero(key) ||
      HasLineBreakOrZero(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';')
    return false;

  std::string path = ResolvePath(file);
  // Write through a link to the file it names, keeping the link.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }

  std::string content;
  std::optional<mode_t> mode;
  switch (ReadWholeFile(path, content)) {
    case ReadResult::Unreadable:
      return false;  // never replace a file we could not read
    case ReadResult::Missing:
      break;
    case ReadResult::Ok: {
      // A file the user made read-only stays as it is, as on Windows.
      if (::access(path.c_str(), W_OK) != 0) return false;
      struct stat st;
      if (::stat(path.c_str(), &st) == 0) mode = st.st_mode;
      break;
    }
  }

  std::vector<Line> lines = SplitLines(content);
  const std::string keyLine = std::string(key) + "=" + std::string(value);

  // Find the first section of that name and, inside it, the key.
  std::optional<size_t> header, keyAt;
  size_t lastContent = 0;  // last key or other non-comment line of the section
  for (size_t i = 0; i < lines.size(); ++i) {
    Parsed p = Classify(lines[i].text, i == 0);
    if (p.kind == LineKind::Section) {
      if (header) break;
      if (EqualsNoCase(p.name, section)) {
        header = i;
        lastContent = i;
      }
    } else if (header) {
      if (p.kind == LineKind::Key && EqualsNoCase(p.name, key)) {
        keyAt = i;
        break;
      }
      std::string_view t = TrimSpaces(lines[i].text);
      if (!t.empty() && t.front() != ';') lastContent = i;
    }
  }

  if (keyAt) {
    // Keep the spelling of the key already in the file.
    std::string& text = lines[*keyAt].text;
    Parsed p = Classify(text, *keyAt == 0);
    std::string mark = (*keyAt == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) ? text.substr(0, 3) : "";
    text = mark + std::string(p.name) + "=" + std::string(value);
  } else if (header) {
    if (lines[lastContent].end.empty()) lines[lastContent].end = "\r\n";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent) + 1, Line{keyLine, "\r\n"});
  } else {
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
    lines.push_back(Line{"[" + std::string(section) + "]", "\r\n"});
    lines.push_back(Line{keyLine, "\r\n"});
  }

  std::string updated;
  updated.reserve(content.size() + keyLine.size() + section.size() + 8);
  for (const Line& line : lines) {
    updated += line.text;
    updated += line.end;
  }
  if (mode && updated == content) return true;  // nothing to change
  const bool replaced = ReplaceFile(path, updated, mode);
  if (replaced) ++gWriteCount;
  return replaced;
}

}  // namespace platform
