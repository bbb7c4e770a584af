// Files the client writes under a name chosen by counting (screenshots): the
// bytes go to a fresh temporary file first, which then takes the final name
// only when nothing has that name yet, so an existing file is never replaced
// and a name never shows a half-written file.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class PublishResult {
  Done,       // the file now has the name
  NameTaken,  // something already has the name; nothing changed
  Failed,     // the file could not be written or named
};

// Writes `bytes` to a new temporary file in the folder (a client path) and
// gives it the name `clientPath` (in the same folder) unless that name is
// taken. The temporary file never outlives the call.
PublishResult WriteNewFile(std::string_view folderClientPath, std::string_view clientPath, std::string_view bytes);

}  // namespace platform
