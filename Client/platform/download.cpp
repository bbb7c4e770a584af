// Map files are fetched with libcurl into a temporary file that is renamed
// over the target only after a complete, successful transfer, so a broken
// download never leaves a half-written map in the cache.
#include "platform/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/publish_file.h"

namespace platform {

namespace {

// Global libcurl setup must finish before handles are used. Threads that arrive during the first
// call wait in call_once until it is done, and later calls pass straight through.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Spaces and bytes outside ASCII are sent percent-encoded; control
// characters make the address invalid.
bool EncodeUrl(std::string_view url, std::string& out, std::string& error) {
  static const char hex[] = "0123456789ABCDEF";
  out.clear();
  // The byte has to be unsigned: as a signed char, values from 0x80 up would be negative and be
  // refused as control characters.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) {
      error = "the address holds a control character";
      return false;
    }
    if (c == ' ' || c >= 0x80) {
      // One byte becomes three characters: a space gives %20, and the UTF-8 pair C3 A9 gives
      // %C3%A9. A percent sign already in the address passes unchanged, so encoded parts are not
      // encoded twice.
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}

bool SchemeIsWeb(const std::string& url, std::string& error) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) {
    error = "out of memory";
    return false;
  }
  bool ok = false;
  // With no flags set, libcurl guesses no scheme, so an address without one fails here.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    error = "not a valid web address: " + url;
  } else {
    char* scheme = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme != nullptr) {
      std::string s(scheme);
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      ok = s == "http" || s == "https";
      if (!ok) error = "only http and https addresses are downloaded, not " + s + ":";
      // The scheme string is allocated by libcurl and must go back through curl_free; s already
      // holds a copy.
      curl_free(scheme);
    } else {
      error = "the address has no scheme: " + url;
    }
  }
  curl_url_cleanup(parsed);
  return ok;
}

// Shared by both callbacks during one transfer: WriteToFile updates it and CheckStall reads
// written, so it must outlive curl_easy_perform.
struct Sink {
  PendingFile* file = nullptr;
  int64_t maxBytes = 0;  // 0: no limit
  int64_t written = 0;
  bool tooLarge = false;
};

// Gives the transfer up when too few bytes arrive for too long. libcurl asks
// often while bytes flow and about once a second while none do.
struct StallWatch {
  using Clock = std::chrono::steady_clock;
  const Sink* sink = nullptr;
  std::chrono::milliseconds window{0};
  int64_t bytes = 0;
  Clock::time_point since{};
  int64_t writtenSince = 0;
  bool stalled = false;
};

int CheckStall(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  StallWatch& watch = *static_cast<StallWatch*>(user);
  const auto now = StallWatch::Clock::now();
  // Bytes are tested before time, so enough data restarts the window even when it has just run
  // out. With 1024 bytes per 30 s, having 1500 bytes at second 10 moves the mark there; the next
  // restart needs a total of 2524.
  if (watch.sink->written - watch.writtenSince >= watch.bytes) {
    watch.since = now;
    watch.writtenSince = watch.sink->written;
  } else if (now - watch.since >= watch.window) {
    watch.stalled = true;
    return 1;  // ends the transfer
  }
  return 0;
}

std::string Duration(long ms) { return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"; }

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  Sink& sink = *static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // Reaching the limit exactly is allowed: with a limit of 1000 and 900 written, 100 more bytes
  // pass and 101 are refused before any of them is written.
  if (sink.maxBytes > 0 && static_cast<uint64_t>(sink.written) + bytes > static_cast<uint64_t>(sink.maxBytes)) {
    sink.tooLarge = true;
    return 0;  // ends the transfer
  }
  sink.written += static_cast<int64_t>(bytes);
  // A count other than the one libcurl handed over makes it end the transfer with a write error.
  return sink.file->Write(std::string_view(data, bytes)) ? bytes : 0;
}

}  // namespace

DownloadResult DownloadUrlToFile(std::string_view url, const std::string& path, long stallMs) {
  DownloadOptions options;
  options.stallMs = stallMs;
  return DownloadUrlToFile(url, path, options);
}

DownloadResult DownloadUrlToFile(std::string_view url, const std::string& path, const DownloadOptions& options) {
  const long stallMs = options.stallMs > 0 ? options.stallMs : DownloadOptions{}.stallMs;
  // At least one byte must be required: with zero, CheckStall would restart the window at each
  // call and never report a stall.
  const int64_t stallBytes = options.stallBytes > 0 ? options.stallBytes : 1;
  DownloadResult result;
  std::string address;
  // Encoding comes first because the scheme check parses the encoded text. Either failure returns
  // before a temporary file is made.
  if (!EncodeUrl(url, address, result.error) || !SchemeIsWeb(address, result.error)) return result;
  if (path.empty()) {
    result.error = "no target file";
    return result;
  }

  PendingFile file(path);
  if (file.Error() != 0) {
    result.error = "cannot create a temporary file beside " + path + ": " + std::strerror(file.Error());
    return result;
  }

  Sink sink;
  sink.file = &file;
  sink.maxBytes = options.maxBytes;
  StallWatch watch;
  watch.sink = &sink;
  watch.window = std::chrono::milliseconds(stallMs);
  watch.bytes = stallBytes;

  GlobalInit();
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  CURLcode rc = CURLE_FAILED_INIT;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  if (curl != nullptr) {
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // SchemeIsWeb saw only the first address, so redirect targets need their own limit.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A 30000 ms window gives the connection 15000 ms, while a 5000 ms window gives it 5000 ms.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(stallMs, 15000L));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Progress calls are off by default; without this CheckStall would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStall);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "KavrenGame");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (options.maxBytes > 0) {
      curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // The clock starts right before the transfer; left at its default, the first progress call
    // could find the window long past.
    watch.since = StallWatch::Clock::now();
    rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  }

  const bool written = file.Error() == 0;

  // Order matters: a callback that stops the transfer also leaves a general error in rc, so the
  // specific causes are tested first. The accept callback and Publish run only once all the
  // earlier tests have passed.
  if (curl == nullptr) {
    result.error = "cannot start the web client";
  } else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    result.error = "the file is larger than " + std::to_string(options.maxBytes) + " bytes";
  } else if (watch.stalled) {
    result.error =
        "the transfer stalled: fewer than " + std::to_string(stallBytes) + " bytes arrived in " + Duration(stallMs);
  } else if (rc != CURLE_OK) {
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(rc);
  } else if (result.httpStatus < 200 || result.httpStatus > 299) {
    result.error = "the server answered with status " + std::to_string(result.httpStatus);
  } else if (!written) {
    result.error = "cannot write " + path;
  } else if (options.accept && !options.accept(file.TemporaryPath())) {
    result.error = "the file was refused";
  } else if (const int err = file.Publish(PublishMode::Replace); err != 0) {
    result.error = "cannot replace " + path + ": " + std::strerror(err);
  } else {
    result.ok = true;
  }
  // The handle only points at this list, so it is freed after the transfer. A null list is fine
  // here.
  curl_slist_free_all(headers);
  if (curl != nullptr) curl_easy_cleanup(curl);
  return result;
}

}  // namespace platform
