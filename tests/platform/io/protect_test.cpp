// Protected secrets, with the user's configuration folder pointed at a
// temporary folder for each test.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/protect.h"

namespace {

namespace fs = std::filesystem;
using platform::ProtectText;
using platform::UnprotectText;

class Protect : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavren-protect-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(home_);
  }
  fs::path KeyFile() const { return home_ / "config" / "KavrenGame" / "protect.key"; }
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  fs::path home_;
};

TEST_F(Protect, RoundTripsAnyTextAsOnePrintableIniLine) {
  const std::string texts[] = {
      "abc",
      "",
      "p\xE9tanque\xE0"
      "20",                                  // Windows-1252 letters
      std::string("a\0b\xED\r\n=;[x]", 11),  // framing, line ends, INI syntax
      "12345678901234567890",                // the longest password box text
      std::string(146, 'x'),                 // the longest that fits 254 characters
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto stored = ProtectText(text);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(platform::IsProtectedText(*stored));
    EXPECT_EQ(stored->rfind(platform::kProtectedPrefix, 0), 0u);
    EXPECT_LE(stored->size(), 254u);  // fits an INI value read back whole
    // Printable ASCII only: no line end, no 0x00, no 0xED, no blank to trim.
    EXPECT_TRUE(std::all_of(stored->begin(), stored->end(), [](unsigned char c) { return c >= 0x21 && c <= 0x7E; }));
    if (text.size() >= 3) {
      EXPECT_EQ(stored->find(text), std::string::npos);  // never in clear
    }
    auto back = UnprotectText(*stored);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, text);
  }
  // A fresh random nonce each time.
  EXPECT_NE(*ProtectText("same"), *ProtectText("same"));
}

TEST_F(Protect, TheKeyIsPrivateToTheUserAndKeptBetweenRuns) {
  auto stored = ProtectText("secret");
  ASSERT_TRUE(stored.has_value());
  ASSERT_TRUE(fs::exists(KeyFile()));
  EXPECT_EQ(Mode(KeyFile()), 0600u);
  EXPECT_EQ(Mode(KeyFile().parent_path()), 0700u);
  EXPECT_EQ(fs::file_size(KeyFile()), 32u);
  // No temporary file is left beside the key.
  EXPECT_EQ(std::distance(fs::directory_iterator(KeyFile().parent_path()), fs::directory_iterator()), 1);

  // The same key is used again: what was stored still opens.
  std::ifstream in(KeyFile(), std::ios::binary);
  std::string keyBefore(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(*UnprotectText(*stored), "secret");
  ASSERT_TRUE(ProtectText("other").has_value());
  std::ifstream again(KeyFile(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), keyBefore);
}

TEST_F(Protect, ClearTextFromAnOlderClientIsReturnedAsItIs) {
  for (const std::string& clear : {std::string("hunter2"), std::string(""), std::string("KGP1"),
                                   std::string("kgp1:lowercase is not the prefix")}) {
    SCOPED_TRACE(clear);
    EXPECT_FALSE(platform::IsProtectedText(clear));
    auto back = UnprotectText(clear);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, clear);
  }
  // Reading never creates a key.
  EXPECT_FALSE(fs::exists(KeyFile()));
}

TEST_F(Protect, AlteredOrForeignValuesDoNotOpen) {
  const std::string stored = *ProtectText("motdepasse");
  const std::string prefix(platform::kProtectedPrefix);
  std::string flipped = stored;
  size_t mid = prefix.size() + (stored.size() - prefix.size()) / 2;
  flipped[mid] = flipped[mid] == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      flipped,
      stored.substr(0, stored.size() - 4),  // truncated
      stored + "AAAA",                      // extended
      prefix,                               // prefix alone
      prefix + "not*base64!",               // not base64
      prefix + "QUJD",                      // too short to hold a sealed text
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(UnprotectText(c).has_value());
  }
  // Another user's (or a lost) key: the value no longer opens.
  fs::remove(KeyFile());
  ASSERT_TRUE(ProtectText("new key").has_value());
  EXPECT_FALSE(UnprotectText(stored).has_value());
}

TEST_F(Protect, AnUnusableKeyFileIsNeitherUsedNorReplaced) {
  fs::create_directories(KeyFile().parent_path());
  std::ofstream(KeyFile()) << "short";
  EXPECT_FALSE(ProtectText("x").has_value());
  EXPECT_EQ(fs::file_size(KeyFile()), 5u);
}

TEST_F(Protect, TheFolderFollowsXdgThenHome) {
  EXPECT_EQ(platform::ProtectKeyFolder(), (home_ / "config" / "KavrenGame").string());
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome != nullptr ? oldHome : "";
  ::setenv("HOME", home_.c_str(), 1);
  EXPECT_EQ(platform::ProtectKeyFolder(), (home_ / ".config" / "KavrenGame").string());
  ASSERT_TRUE(ProtectText("in home").has_value());
  EXPECT_TRUE(fs::exists(home_ / ".config" / "KavrenGame" / "protect.key"));
  EXPECT_EQ(Mode(home_ / ".config"), 0700u);
  if (oldHome != nullptr) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
