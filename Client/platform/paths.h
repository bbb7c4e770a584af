// The program folder and the client's backslash-separated relative paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The folder that holds the executable (no trailing separator), as game
// text (Windows-1252, like every path the client builds from it). Tests and
// the run script may point it elsewhere; SetAppPath takes the folder as it
// is named on disk (UTF-8).
std::string AppPath();
void SetAppPath(std::string folder);

// Resolves a path given in the client's form ("Config\Client.ini", or
// AppPath() + "\Config\Client.ini"; game text, Windows-1252) to a path on
// disk (UTF-8): '\' and '/' both separate components; each existing
// component is matched without regard to case; components that do not exist
// keep the spelling given. An absolute client path that starts with AppPath()
// is resolved under it.
std::string ResolvePath(std::string_view clientPath);

bool FileExists(std::string_view clientPath);    // a regular file
bool FolderExists(std::string_view clientPath);  // a directory
// Creates the folder (and missing parents); false on failure, with the
// system's reason in `reason` when given.
bool MakeFolder(std::string_view clientPath, std::string* reason = nullptr);

// What tells one version of a file from another without reading it: which
// file it is, its size, the time its contents last changed and the time the
// file last changed at all (which a program setting its modification time
// back cannot set back). Two equal stamps name the same contents unless the
// file was rewritten in place within the file system's time step; `Recent`
// says its last change is too close to now for the stamp to be trusted yet
// (the caller reads the file again).
struct FileStamp {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ChangedNs = 0;        // time of last change of the contents, nanoseconds since 1970
  int64_t StatusChangedNs = 0;  // time of last change of the contents or the file's status
  bool Recent = false;

  bool SameFileVersion(const FileStamp& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
           ChangedNs == other.ChangedNs && StatusChangedNs == other.StatusChangedNs;
  }
};
FileStamp StampFile(std::string_view clientPath);
// The same for a path on disk (UTF-8), as the platform's own modules name
// files.
FileStamp StampDiskFile(const std::string& diskPath);
// How long after its last change a file's stamp stays Recent, in
// nanoseconds: 2 s, since a change this close to now may be followed by
// another in the same time step of the file system (coarse clocks tick
// every few milliseconds, some file systems every two seconds), which the
// stamp would not show. Tests change it to reach either side at once.
int64_t& FileSettleNs();

}  // namespace platform
