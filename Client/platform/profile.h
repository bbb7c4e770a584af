// Private-profile INI files: case-blind sections and keys, values read up to
// 254 characters, a missing file, section or key reads as empty, a write
// creates the file, the section and the key as needed and keeps every other
// line of the file. Files are Windows-1252 with CRLF line ends.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `file` is a client path (see paths.h). Reading never creates anything.
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::string_view file);
// Returns false when the file could not be written (nothing is lost: the
// file is replaced only by a complete new version).
bool WriteProfileString(std::string_view section, std::string_view key,
                        std::string_view value, std::string_view file);

}  // namespace platform
