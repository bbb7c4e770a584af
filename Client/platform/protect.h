// Protecting a secret (the remembered password) for the current user before
// it is written to a settings file. The text is sealed with a random key that
// belongs to this user alone, kept in the user's configuration folder
// ($XDG_CONFIG_HOME/KavrenGame/, else ~/.config/KavrenGame/; the folder mode
// 0700, the key file 0600, created on first use). The protected form is one
// line of printable ASCII starting with kProtectedPrefix, so it fits an INI
// value; texts of up to 146 bytes stay within the 254 characters an INI
// value is read back with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kProtectedPrefix = "KGP1:";

// The protected form of `text` (any bytes), or nullopt when the user's key
// cannot be read or created (the caller then stores nothing, never the
// clear text). Two calls with the same text give different results.
std::optional<std::string> ProtectText(std::string_view text);

// True when `stored` has the protected form's prefix.
bool IsProtectedText(std::string_view stored);

// The text back from its protected form. A value without the prefix (a
// secret saved in clear by an older client) is returned unchanged. A
// protected value that does not open with this user's key (altered,
// truncated, another user's or an old key) gives nullopt.
std::optional<std::string> UnprotectText(std::string_view stored);

// The folder that holds the user's key (not created by this call); empty
// when neither XDG_CONFIG_HOME nor HOME gives one.
std::string ProtectKeyFolder();

}  // namespace platform
