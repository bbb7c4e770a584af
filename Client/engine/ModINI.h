// Settings in INI files beside the program, and the file test relative to
// the program folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vbruntime.h"

[[noreturn]] void RaiseSettingError(const platform::RuntimeError& error, std::string_view section, std::string_view key,
                                    std::string_view file, std::string_view value);

// The value of `key` in `section` of the INI file `file` (a full path built
// as the program folder followed by "\Config\..."), as stored, at most 254
// characters; a missing file, section or key, or an empty value, gives an
// empty text. Reading never creates anything.
std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file);

// Writes the key, creating the file, the section and the key as needed.
// False when the file could not be written: the client goes on (a setting is
// never worth stopping for), and the failure is logged with the file and the
// system's reason. A window says a setting was saved only on true.
bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value, std::string_view file);

// The display options of the game screen ([CONFIG] of Config\Account.ini:
// "NpcBar", "PlayerBar", "PlayerName", "NPCDamage", "PlayerDamage",
// "NPCName", "SpeechBubbles"), kept in memory. They are read again when the
// client has written a settings file since the last read, and when
// CheckDisplayOptionsFile finds the file changed on disk, so a frame costs
// one status call of the file instead of a read per option. A key not in
// that list is read from the file.
std::string DisplayOptionText(std::string_view key);
// Compares the file's identity, size and time of change with those of the
// last read and reads it again when they differ (or when it changed too
// recently for them to be trusted). The frame calls it before each of its
// two passes.
void CheckDisplayOptionsFile();
// Changes whenever a read of the display options found a value changed.
uint64_t DisplayOptionsGeneration();

// The key's value converted by `convert` (a conversion of the run time, which
// raises its error for a value that is no number or does not fit). Such an
// error is raised again with its number and source and a description that
// names the file, the section and key, and the value, or why the file
// could not be read when that is what emptied it.
template <typename Convert>
auto ReadIniNumber(std::string_view section, std::string_view key, std::string_view file, Convert convert)
    -> decltype(convert(std::string())) {
  const std::string value = ReadIniValue(section, key, file);
  try {
    return convert(value);
  } catch (const platform::RuntimeError& e) {
    RaiseSettingError(e, section, key, file, value);
  }
}

// True when the program folder, a backslash and `relative` (no leading
// backslash, e.g. "maps\map12.zqm") name an existing ordinary file; folders
// and hidden files (a name starting with a dot) count as missing.
bool FileExistsInAppFolder(std::string_view relative);

// --- The settings the client keeps -----------------------------------------

// When the client writes a key's default.
enum class IniDefaultWhen {
  Never,               // the client never writes a default for this key
  AccountFileMissing,  // at start-up when Config\Account.ini is missing
  ServerFileMissing,   // at start-up when Config\Serveur.ini is missing
};

struct IniSetting {
  std::string_view File;  // relative to the program folder, no leading backslash
  std::string_view Section;
  std::string_view Key;
  std::string_view Default;  // meaningful when When != Never
  IniDefaultWhen When;
  bool InThemeFolder;  // File lies in the theme folder named by Themes.ini
};

// Address written as "WebSite" by default.
inline constexpr std::string_view DefaultWebSite = "https://www.kavrengame.fr/";

// Every file, section and key the client reads or writes. Rows with a default
// are in the order start-up writes them.
const std::vector<IniSetting>& IniSettings();

// The rows written when `when` applies, in writing order.
std::vector<IniSetting> IniDefaults(IniDefaultWhen when);

// Writes the defaults of `when` in order, each file under the program folder.
void WriteIniDefaults(IniDefaultWhen when);
