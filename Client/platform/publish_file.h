// Files the client writes (settings, the map cache, screenshots, downloads,
// the protection key). The bytes go to a fresh temporary file beside the
// target, or to a spare the writer names (below), are flushed to the disk,
// and only then take the target's name: a crash, a full disk or a second
// client at the same moment leaves the old file whole or the new one whole,
// never half of one.
//
// Where the file system offers it, the temporary file has no name at all
// (O_TMPFILE) until it is whole: a writer killed halfway leaves nothing.
// Such a file is named by a link of its /proc path. Where that link fails
// for any reason but a taken name (a file system without hard links, a
// confinement profile that forbids links or cannot name a file that has no
// name) its bytes go to a named file instead, which is published or fails
// with its own error, and from then on the process makes named ones from
// the start. Elsewhere, and for a file taken from the spare, it has a name
// only this client makes:
//
//   .<target>.KavrenGame-<host>-<unique>
//
// where <host> is the running kernel's boot id (32 hexadecimal digits) and
// <unique> twelve random hexadecimal digits. The name is created
// exclusively, so it is never a link or a FIFO someone left in the folder.
//
// Every temporary file is held, from the moment it has its name until it
// is published or dropped, by a lock on its open file (a lock of the open
// file description, so two writers of one process hold apart as two
// processes do). A writer killed halfway leaves its named file behind,
// unheld; RemoveAbandonedTemporaryFiles takes such files away without ever
// meeting one that a live writer holds. Locks are only sure to be seen by
// the kernel that took them (a network folder may keep them local to each
// host), so a file is judged only on the boot of the host that named it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class PublishMode {
  Replace,       // the new file replaces whatever had the name
  KeepExisting,  // the name is given only when nothing has it; nothing is replaced
};

// A temporary file on its way to its name, for a writer that has the bytes
// a piece at a time (a download). The temporary file never outlives the
// object.
//
// A writer that replaces files of one folder again and again (the map
// cache) may name a spare: a hidden file in the target's folder that holds
// the storage of the last file replaced. On a memory file system, freeing a
// replaced file's pages and taking fresh ones for the next costs about as
// much as writing the bytes; writing over the spare's pages costs neither.
// The spare is taken by renaming it to the temporary name, so two writers
// never both get it, and written over only when it is a regular file of
// this user's with no other name that nobody else has open (a write lease
// is granted only then): whoever still reads the file it was sees no change.
// Otherwise it is dropped and a fresh file made. Publish(Replace) then keeps
// the file it replaces as the next spare, when none is there, by giving it
// the spare's name as a second one (not where links are refused).
class PendingFile {
 public:
  // Creates the temporary file beside `diskPath` (a path on disk) with the
  // permission bits given, or those a new file gets (0666 less the umask);
  // over the spare `spareName` of the target's folder when one is usable.
  explicit PendingFile(std::string diskPath, std::optional<uint32_t> permissions = std::nullopt,
                       std::string_view spareName = {});
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // 0 while everything has succeeded, else the system's error number of the
  // first failure (nothing more is written after one).
  int Error() const { return error_; }
  // Where the bytes are until published, for a check of the whole file: the
  // temporary name, or for a file without one a path that opens it in this
  // process (/proc/self/fd/N).
  const std::string& TemporaryPath() const { return temp_.empty() ? unnamedPath_ : temp_; }

  // Appends the bytes; false when they could not be written.
  bool Write(std::string_view bytes);
  // Flushes the file to the disk, closes it and gives it its name. Returns
  // 0 when done, EEXIST when the name is taken under KeepExisting, and
  // otherwise the system's error number. The temporary file is gone
  // afterwards, whatever the result.
  int Publish(PublishMode mode);

 private:
  bool MakeFresh();
  bool MakeUnnamed();
  bool MakeNamed();
  void NameUnnamed(PublishMode mode);
  void MoveToNamed();
  void NameNamed(PublishMode mode);
  void ClaimSpare();
  void Discard();

  std::string target_;
  std::string folder_;       // the target's folder
  std::string namePrefix_;   // the folder and ".<target>.", for temporary names
  std::string temp_;         // the temporary name, held by this writer; empty when none
  std::string unnamedPath_;  // the file without a name, as this process opens it; empty when none
  std::string spare_;        // the spare's path; empty for none
  bool overSpare_ = false;   // the temporary file is the spare, written over
  uint64_t written_ = 0;
  int fd_ = -1;
  int error_ = 0;
};

// Removes from `folder` (a path on disk) the temporary files that writers
// of PendingFile on this host, since it last started, left there when they
// died before publishing: regular files of this user's with the name
// PendingFile gives them for a target whose name `ownKind` accepts, that no
// live writer holds. The type of each is looked at before it is opened.
// Anything else is left alone whatever its age: other names (another
// program's temporary files, an earlier build's), names made on another
// host or before the host last started, links, FIFOs, folders, other
// users' files.
void RemoveAbandonedTemporaryFiles(const std::string& folder, bool (*ownKind)(std::string_view targetName));

// For tests: a call at each step where another writer of the folder may
// meet this one's temporary file before it is held (just made; just taken
// from the spare) and once it is written and flushed, just before it gets
// its name (again for the named file a file without a name moved to,
// where its link failed). Null (the default) calls nothing.
enum class PendingStep { Made, SpareTaken, Naming };
void SetPendingStepHook(void (*hook)(PendingStep step, const std::string& temporaryPath));

// For tests: false makes every temporary file a named one, as on a file
// system without files that have no name. True is the default.
void SetUnnamedTemporaryFiles(bool allowed);

// The whole write in one call, as PendingFile: 0, EEXIST (KeepExisting and
// the name is taken) or the system's error number.
int PublishFile(const std::string& diskPath, std::string_view bytes, PublishMode mode,
                std::optional<uint32_t> permissions = std::nullopt, std::string_view spareName = {});

}  // namespace platform
