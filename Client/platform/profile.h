// Private-profile INI files: case-blind sections and keys, values read up to
// 254 characters, a missing file, section or key reads as empty, a write
// creates the file, the section and the key as needed and keeps every other
// line of the file. Files are Windows-1252 with CRLF line ends, at most
// 16 MiB. A read goes through the file once, a chunk at a time, up to its
// key; a write holds the file and its new version, nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `file` is a client path (see paths.h). Reading never creates anything.
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             std::string_view file);
// Several keys of one section with one pass over the file, each as
// GetProfileString with an empty default would give it.
std::vector<std::string> GetProfileStrings(std::string_view section, const std::vector<std::string_view>& keys,
                                           std::string_view file);
// How many times a settings file was written through WriteProfileString:
// what a reader that keeps values in memory compares to know it must read
// again.
uint64_t ProfileWriteCount();
// Returns false when the file could not be written, with the system's
// reason in `reason` when given (nothing is lost: the file is replaced only
// by a complete new version).
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value, std::string_view file,
                        std::string* reason = nullptr);

// Why a file that is there cannot be read as settings (it then reads as if
// empty): not a regular file, larger than the cap, no permission. Empty when
// it can be read or is missing.
std::string ProfileFileProblem(std::string_view file);

}  // namespace platform
