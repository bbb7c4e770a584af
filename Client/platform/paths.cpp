// The program folder and the client's backslash paths on a case-sensitive
// file system.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/text.h"

namespace platform {

namespace {

// Guards both variables below; ResolvePath works on a copy, so it holds no lock while it touches
// the disk.
std::mutex gAppMutex;
std::string gAppFolder;  // on-disk (UTF-8) path, no trailing separator
bool gAppFolderSet = false;

// A lone "/" is kept, since stripping it would turn the root into an empty path.
std::string StripTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Falls back to the working folder when the link cannot be read, and to "." when that fails too,
// so the result is usable as a base either way.
std::string ExecutableFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
  }
  return StripTrailingSlashes(exe.parent_path().string());
}

// The folder is looked up on first use only; a SetAppPath call made earlier prevents the lookup
// altogether.
std::string AppFolderOnDisk() {
  std::lock_guard<std::mutex> lock(gAppMutex);
  if (!gAppFolderSet) {
    gAppFolder = ExecutableFolder();
    gAppFolderSet = true;
  }
  return gAppFolder;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// lstat does not follow links, so a dangling link counts as an existing name and ResolvePath keeps
// it. IsDirectory and FileExists follow links instead.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The entry of `folder` whose name equals `wanted` (Windows-1252) without
// regard to case; empty when there is none. When several differ only by
// case, the lowest name in byte order wins, so the choice never varies.
std::string FindCaseBlind(const std::string& folder, std::string_view wanted) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string cp = Utf8ToWin1252(name);
    // Names that Windows-1252 cannot spell can never match a client path.
    if (Win1252ToUtf8(cp) != name) continue;
    // readdir gives entries in no fixed order, so the whole folder is scanned: of "a.ini" and
    // "A.ini", "A.ini" wins because 'A' sorts before 'a'.
    if (EqualsNoCase(cp, wanted) && (best.empty() || name < best)) best = name;
  }
  ::closedir(dir);
  return best;
}

}  // namespace

std::string AppPath() { return Utf8ToWin1252(AppFolderOnDisk()); }

void SetAppPath(std::string folder) {
  std::lock_guard<std::mutex> lock(gAppMutex);
  gAppFolder = StripTrailingSlashes(std::move(folder));
  // ResolvePath takes back() of this folder and matches it as a prefix, so it must not be empty.
  if (gAppFolder.empty()) gAppFolder = ".";
  gAppFolderSet = true;
}

std::string ResolvePath(std::string_view clientPath) {
  const std::string appDisk = AppFolderOnDisk();
  const std::string appCp = Utf8ToWin1252(appDisk);

  std::string base;
  std::string_view rest;
  // The prefix must end at a component boundary: with "/opt/game", the path "/opt/game/x" matches
  // but "/opt/gamedata/x" does not. The last test covers a program folder of "/", whose separator
  // is already part of the prefix. The comparison itself is case-sensitive.
  if (clientPath.substr(0, appCp.size()) == appCp &&
      (clientPath.size() == appCp.size() || IsSeparator(clientPath[appCp.size()]) || appCp.back() == '/')) {
    base = appDisk;
    rest = clientPath.substr(appCp.size());
  } else if (!clientPath.empty() && clientPath.front() == '/') {
    base = "/";
    rest = clientPath;
  } else {
    base = appDisk;
    rest = clientPath;
  }

  // Components in client spelling; "." is dropped and ".." steps back, but
  // never above the base folder, so a name taken from outside cannot reach
  // files beside the program folder.
  std::vector<std::string_view> parts;
  size_t at = 0;
  // Running until at passes the size lets the last component need no special case; the empty parts
  // this and doubled separators give are dropped. "Config\..\a\\b" leaves "a" and "b".
  while (at <= rest.size()) {
    size_t next = at;
    while (next < rest.size() && !IsSeparator(rest[next])) ++next;
    std::string_view part = rest.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }

  std::string path = base;
  bool onDisk = true;  // every component so far exists
  for (std::string_view part : parts) {
    std::string given = Win1252ToUtf8(part);
    if (onDisk) {
      // The exact spelling is tried first: it wins over names differing in case and saves reading
      // the folder.
      std::string candidate = Join(path, given);
      if (Exists(candidate)) {
        path = std::move(candidate);
        continue;
      }
      std::string found = IsDirectory(path) ? FindCaseBlind(path, part) : std::string();
      if (!found.empty()) {
        path = Join(path, found);
        continue;
      }
      // Below a missing component nothing can exist, so the rest is appended without lookups. If
      // only "config" exists, "Config\Sub\New.ini" becomes "config/Sub/New.ini" under the base.
      onDisk = false;
    }
    path = Join(path, given);
  }
  return path;
}

bool FileExists(std::string_view clientPath) {
  struct stat st;
  std::string path = ResolvePath(clientPath);
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileStamp StampFile(std::string_view clientPath) { return StampDiskFile(ResolvePath(clientPath)); }

// Hands out the one shared value by reference, so an assignment through it applies to later
// StampDiskFile calls.
int64_t& FileSettleNs() {
  static int64_t settle = int64_t{2'000'000'000};
  return settle;
}

FileStamp StampDiskFile(const std::string& diskPath) {
  FileStamp stamp;
  struct stat st;
  // A file that cannot be examined gives the default stamp, so two such stamps compare as the same
  // version.
  if (::stat(diskPath.c_str(), &st) != 0) return stamp;
  stamp.Exists = true;
  stamp.Device = static_cast<uint64_t>(st.st_dev);
  stamp.Inode = static_cast<uint64_t>(st.st_ino);
  stamp.Size = static_cast<int64_t>(st.st_size);
  stamp.ChangedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.StatusChangedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  // Taking the later time catches a file whose modification time was set back. With a settle time
  // of 2 s, a change at 10.0 s is Recent at 11.5 s (10.0 > 9.5) but not at 12.0 s. A time in the
  // future also counts as Recent.
  stamp.Recent = std::max(stamp.ChangedNs, stamp.StatusChangedNs) > nowNs - FileSettleNs();
  return stamp;
}

bool FolderExists(std::string_view clientPath) { return IsDirectory(ResolvePath(clientPath)); }

bool MakeFolder(std::string_view clientPath, std::string* reason) {
  std::string path = ResolvePath(clientPath);
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The outcome is judged by whether the folder is there now, not by create_directories, which
  // also returns false when the folder already existed.
  if (IsDirectory(path)) return true;
  if (reason != nullptr) *reason = ec ? ec.message() : "a file of that name is in the way";
  return false;
}

}  // namespace platform
