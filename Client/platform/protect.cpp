// Secrets are sealed with libsodium's secretbox (XSalsa20-Poly1305) under a
// random 32-byte key private to the user. Each protected value carries its
// own random nonce; the authenticator makes any change to the value fail to
// open instead of yielding a wrong secret.
#include "platform/protect.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/publish_file.h"

namespace platform {

namespace {

constexpr const char* kKeyFileName = "protect.key";
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A key held only as long as needed, wiped when it goes.
struct Key {
  unsigned char bytes[kKeySize];
  Key() { sodium_memzero(bytes, sizeof bytes); }
  ~Key() { sodium_memzero(bytes, sizeof bytes); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
};

bool MakeFolders(const std::string& folder) {
  // Create each missing component; only the ones created here get 0700.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadKey(const std::string& path, Key& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            st.st_size == static_cast<off_t>(kKeySize);
  size_t got = 0;
  while (ok && got < kKeySize) {
    ssize_t n = ::read(fd, key.bytes + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

// Writes a fresh private key and gives it its name only when the name is
// free, so a second process starting at the same moment either sees no key
// or a whole one (and then uses that one).
bool CreateKey(const std::string& path, Key& key) {
  randombytes_buf(key.bytes, kKeySize);
  const int err = PublishFile(path, std::string_view(reinterpret_cast<const char*>(key.bytes), kKeySize),
                              PublishMode::KeepExisting, 0600);
  if (err == EEXIST) return ReadKey(path, key);
  return err == 0;
}

bool LoadKey(bool create, Key& key) {
  if (!SodiumReady()) return false;
  std::string folder = ProtectKeyFolder();
  if (folder.empty()) return false;
  std::string path = folder + "/" + kKeyFileName;
  if (ReadKey(path, key)) return true;
  // A key file that is there but unusable is never replaced, as that would
  // lose everything it sealed; only a missing one is created.
  struct stat st {};
  if (!create || ::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
  if (!MakeFolders(folder)) return false;
  return CreateKey(path, key);
}

}  // namespace

std::string ProtectKeyFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return "";
    base = std::string(home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/KavrenGame";
}

bool IsProtectedText(std::string_view stored) { return stored.substr(0, kProtectedPrefix.size()) == kProtectedPrefix; }

std::optional<std::string> ProtectText(std::string_view text) {
  Key key;
  if (!LoadKey(true, key)) return std::nullopt;
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(text.data()), text.size(), nonce, key.bytes);
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), variant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), variant);
  encoded.resize(std::char_traits<char>::length(encoded.c_str()));
  return std::string(kProtectedPrefix) + encoded;
}

std::optional<std::string> UnprotectText(std::string_view stored) {
  if (!IsProtectedText(stored)) return std::string(stored);
  std::string_view payload = stored.substr(kProtectedPrefix.size());
  if (payload.empty()) return std::nullopt;
  std::vector<unsigned char> sealed(payload.size());
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(sealed.data(), sealed.size(), payload.data(), payload.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != payload.data() + payload.size() || length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  Key key;
  if (!LoadKey(false, key)) return std::nullopt;
  const size_t boxLength = length - crypto_secretbox_NONCEBYTES;
  std::string text(boxLength - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(text.data()),
                                 sealed.data() + crypto_secretbox_NONCEBYTES, boxLength, sealed.data(), key.bytes) != 0)
    return std::nullopt;
  return text;
}

}  // namespace platform
