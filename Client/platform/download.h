// Fetching one web address into a file (map files the server points to).
// Only http and https are fetched, redirects are followed only to http and
// https, and the transfer has a time limit. The body goes to a temporary
// file beside the target, which replaces the target only when the whole
// transfer succeeded with a 2xx answer (and the caller accepted the body); on any failure the old file stays as
// it was. Nothing is cached locally, and the request asks caches on the way
// not to answer from a stored copy, so every call fetches the current file.
//
// The call blocks until the transfer has ended; it runs nothing else
// meanwhile (no DoEvents), so it cannot be re-entered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct DownloadResult {
  bool ok = false;
  long httpStatus = 0;  // last HTTP status seen, 0 when none
  std::string error;    // what went wrong (empty when ok)
};

struct DownloadOptions {
  // Bounds the whole transfer, connection included (the connection alone
  // gets at most 15 s of it).
  long timeoutMs = 60000;
  // A body larger than this is refused (0: no limit). Checked against the
  // announced size and again while the bytes arrive.
  int64_t maxBytes = 0;
  // When set, asked with the temporary file's path once the whole body is
  // there; the target is replaced only when it returns true.
  std::function<bool(const std::string& tempPath)> accept;
};

// `url` is the address as text (ASCII; other bytes are refused); `path` is
// the target file on disk (UTF-8, see ResolvePath in paths.h).
DownloadResult DownloadUrlToFile(std::string_view url, const std::string& path, const DownloadOptions& options);
// The same with only a time limit.
DownloadResult DownloadUrlToFile(std::string_view url, const std::string& path, long timeoutMs = 60000);

}  // namespace platform
