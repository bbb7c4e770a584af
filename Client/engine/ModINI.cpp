/*
 * Reads and writes single INI values through the platform profile calls, lists the client's
 * settings in one table, and keeps the display options of Account.ini in memory.
 * CheckDisplayOptionsFile compares the file's stamp, its path and the profile write count with
 * those of the last read and reloads on a difference. DisplayOptionText answers from that shared
 * cache, asking for the check first when the cache is empty or outdated. The start-up defaults are
 * rows of the table, filtered by IniDefaults and stored by WriteIniDefaults. Number conversion
 * errors end in RaiseSettingError, which rewrites their description.
 */
#include "engine/ModINI.h"

#include <utility>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

// Applied by both ReadIniValue and LoadDisplayOptions, so a display option has the same text
// whether it comes from the cache or straight from the file.
constexpr std::size_t kMaxValue = 254;

// The last component of a client path ('\' or '/' separated).
std::string_view LastComponent(std::string_view path) {
  // "maps\map12.zqm" is cut at 4 and gives "map12.zqm"; a path that ends in a separator gives an
  // empty name.
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

using W = IniDefaultWhen;

// Row order counts: IniDefaults copies rows in this order and WriteIniDefaults stores them so. The
// text fields are views of literals and constants that last as long as the program, so copied rows
// stay valid.
const std::vector<IniSetting> kSettings = {
    // Written when Config\Account.ini is missing, in this order.
    {"Config\\Client.ini", "INFO", "Account", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "INFO", "Password", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CONFIG", "WebSite", DefaultWebSite, W::AccountFileMissing, false},
    {"Config\\Client.ini", "CONFIG", "Version", "0.4", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine1", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine2", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine3", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine4", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine5", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine6", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine7", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine8", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine9", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine10", "", W::AccountFileMissing, false},
    {"Config\\Client.ini", "CREDIT", "CreditLine11", "", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "SpeechBubbles", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "NpcBar", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "NPCName", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "NPCDamage", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "PlayerBar", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "PlayerName", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "PlayerDamage", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "MapGrid", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "Music", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "Sound", "1", W::AccountFileMissing, false},
    {"Config\\Account.ini", "CONFIG", "AutoScroll", "1", W::AccountFileMissing, false},
    // Written when Config\Serveur.ini is missing.
    {"Config\\Serveur.ini", "SERVER0", "Name", "Server 0", W::ServerFileMissing, false},
    {"Config\\Serveur.ini", "SERVER0", "IP", "127.0.0.1", W::ServerFileMissing, false},
    {"Config\\Serveur.ini", "SERVER0", "Port", "4000", W::ServerFileMissing, false},
    // Read (or written by their windows) without a default.
    {"Config\\Client.ini", "CONFIG", "Debug", "", W::Never, false},
    {"Config\\Client.ini", "CONFIG", "Music", "", W::Never, false},
    {"Config\\Account.ini", "INFO", "Account", "", W::Never, false},
    {"Config\\Account.ini", "INFO", "Password", "", W::Never, false},
    {"Config\\Account.ini", "CONFIG", "NomObjet", "", W::Never, false},
    {"Config\\info.ini", "VERSION", "Version", "", W::Never, false},
    {"Config\\Serveur.ini", "SERVER0", "PORT", "", W::Never, false},
    {"Config\\IpConfig.ini", "IPCONFIG", "IP", "", W::Never, false},
    {"Config\\IpConfig.ini", "IPCONFIG", "PORT", "", W::Never, false},
    {"Config\\Ecriture.ini", "POLICE", "Police", "", W::Never, false},
    {"Config\\Ecriture.ini", "POLICE", "PoliceSize", "", W::Never, false},
    {"Config\\Ecriture.ini", "POLICE", "PoliceChat", "", W::Never, false},
    {"Config\\Ecriture.ini", "BARE", "R", "", W::Never, false},
    {"Config\\Ecriture.ini", "BARE", "G", "", W::Never, false},
    {"Config\\Ecriture.ini", "BARE", "B", "", W::Never, false},
    {"Config\\Updater.ini", "UPDATER", "Fin", "", W::Never, false},
    {"Themes.ini", "Themes", "Theme", "", W::Never, false},
    {"Couleur.ini", "FOND", "R", "", W::Never, true},
    {"Couleur.ini", "FOND", "V", "", W::Never, true},
    {"Couleur.ini", "FOND", "B", "", W::Never, true},
    {"Couleur.ini", "BARE", "R", "", W::Never, true},
    {"Couleur.ini", "BARE", "V", "", W::Never, true},
    {"Couleur.ini", "BARE", "B", "", W::Never, true},
};

}  // namespace

std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file) {
  std::string value = platform::GetProfileString(section, key, "", file);
  // Resized only when too long, because resizing a shorter text would pad it with null characters:
  // 300 characters become 254, while 10 stay 10.
  if (value.size() > kMaxValue) value.resize(kMaxValue);
  return value;
}

bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value, std::string_view file) {
  std::string reason;
  if (platform::WriteProfileString(section, key, value, file, &reason)) return true;
  // The message names the section, key and file but leaves out the value, since keys such as
  // Password pass through here too.
  platform::LogProblem("cannot save the setting [" + std::string(section) + "] " + std::string(key) + " in " +
                       std::string(file) + ": " + reason);
  return false;
}

// Every path must end in the throw: the function is declared noreturn, and ReadIniNumber returns
// nothing after calling it.
void RaiseSettingError(const platform::RuntimeError& error, std::string_view section, std::string_view key,
                       std::string_view file, std::string_view value) {
  // The file's own problem is asked for first. An unreadable file also yields an empty value, and
  // "no value" would then hide the real cause. Otherwise an empty value gives "no value", an
  // overflow "out of range", and any other error "not a number".
  std::string cause = platform::ProfileFileProblem(file);
  if (cause.empty()) {
    cause = value.empty() ? std::string("no value")
                          : "the value \"" + std::string(value) + "\" is " +
                                (error.Number() == platform::ErrOverflow ? "out of range" : "not a number");
  }
  const std::string where = std::string(file) + " [" + std::string(section) + "] " + std::string(key);
  throw platform::RuntimeError(error.Number(), platform::FileErrorDescription(error.Number(), where, cause),
                               error.Source());
}

namespace {

// A key's position here is also its position in the cached values, so "PlayerBar" is values[1].
// The comparison is exact: a key spelt in another case is not found here and is read from the
// file.
constexpr std::string_view kDisplayOptionKeys[] = {"NpcBar",       "PlayerBar", "PlayerName",   "NPCDamage",
                                                   "PlayerDamage", "NPCName",   "SpeechBubbles"};
constexpr std::size_t kDisplayOptionCount = std::size(kDisplayOptionKeys);

// The values count as current only while file, writeCount and stamp still match; loaded stays
// false until the first read, when values is still empty and must not be indexed.
struct DisplayOptionsCache {
  bool loaded = false;
  std::string file;  // the client path it was read from
  platform::FileStamp stamp;
  uint64_t writeCount = 0;
  std::vector<std::string> values;
  uint64_t generation = 0;  // counts the reads that changed a value
};

DisplayOptionsCache& DisplayOptions() {
  static DisplayOptionsCache cache;
  return cache;
}

std::string AccountIniPath() { return platform::AppPath() + "\\Config\\Account.ini"; }

// The stamp was taken by the caller before this read, so a file changed during the read differs
// from it at the next check.
void LoadDisplayOptions(DisplayOptionsCache& cache, std::string file, const platform::FileStamp& stamp) {
  // Counted before the read: a write during it makes the next use read again.
  cache.writeCount = platform::ProfileWriteCount();
  const std::vector<std::string_view> keys(std::begin(kDisplayOptionKeys), std::end(kDisplayOptionKeys));
  std::vector<std::string> values = platform::GetProfileStrings("CONFIG", keys, file);
  for (std::string& value : values) {
    if (value.size() > kMaxValue) value.resize(kMaxValue);
  }
  // Compared before the move below replaces the old values. The first load counts even when every
  // value is empty, taking the generation from 0 to 1; reading the same values again leaves it
  // alone.
  if (!cache.loaded || values != cache.values) ++cache.generation;
  cache.values = std::move(values);
  cache.file = std::move(file);
  cache.stamp = stamp;
  cache.loaded = true;
}

}  // namespace

void CheckDisplayOptionsFile() {
  DisplayOptionsCache& cache = DisplayOptions();
  std::string file = AccountIniPath();
  const platform::FileStamp stamp = platform::StampFile(file);
  // Recent is tested on the stamp of the last read, not the new one: a file read soon after a
  // change is read again at each check until a read stores a stamp that is no longer recent.
  if (cache.loaded && cache.file == file && cache.writeCount == platform::ProfileWriteCount() &&
      cache.stamp.SameFileVersion(stamp) && !cache.stamp.Recent) {
    return;
  }
  LoadDisplayOptions(cache, std::move(file), stamp);
}

uint64_t DisplayOptionsGeneration() { return DisplayOptions().generation; }

std::string DisplayOptionText(std::string_view key) {
  std::size_t index = 0;
  while (index < kDisplayOptionCount && kDisplayOptionKeys[index] != key) ++index;
  // Keys outside the list bypass the cache, so each such call goes to the file.
  if (index == kDisplayOptionCount) return ReadIniValue("CONFIG", key, AccountIniPath());
  DisplayOptionsCache& cache = DisplayOptions();
  // What the client writes counts at once, also in the middle of a frame.
  if (!cache.loaded || cache.writeCount != platform::ProfileWriteCount() || cache.file != AccountIniPath()) {
    // Whichever test failed above fails in there as well, so this call reloads. The file's stamp
    // is not tested above, to spare a status call per option; an edit by another program therefore
    // waits for the next CheckDisplayOptionsFile.
    CheckDisplayOptionsFile();
  }
  return cache.values[index];
}

bool FileExistsInAppFolder(std::string_view relative) {
  // Callers that build the path with a leading backslash mean the same file.
  while (!relative.empty() && (relative.front() == '\\' || relative.front() == '/')) {
    relative.remove_prefix(1);
  }
  const std::string_view name = LastComponent(relative);
  // "maps\" has an empty last component, and "." or ".." begins with a dot, so these are refused
  // without asking the disk.
  if (name.empty() || name.front() == '.') return false;
  return platform::FileExists(platform::AppPath() + "\\" + std::string(relative));
}

const std::vector<IniSetting>& IniSettings() { return kSettings; }

std::vector<IniSetting> IniDefaults(IniDefaultWhen when) {
  std::vector<IniSetting> rows;
  // Rows marked Never carry an empty default that means nothing. Handing them out would let
  // WriteIniDefaults blank stored values, such as the theme name in Themes.ini.
  if (when == IniDefaultWhen::Never) return rows;
  for (const IniSetting& s : kSettings) {
    if (s.When == when) rows.push_back(s);
  }
  return rows;
}

void WriteIniDefaults(IniDefaultWhen when) {
  for (const IniSetting& s : IniDefaults(when)) {
    // Stores the default without looking at what the key holds, so call this only when the
    // condition applies. A failed write is logged by WriteIniValue and the remaining rows are
    // still tried. The theme folder needs no handling, as the rows with InThemeFolder set are all
    // marked Never.
    WriteIniValue(s.Section, s.Key, s.Default, platform::AppPath() + "\\" + std::string(s.File));
  }
}
