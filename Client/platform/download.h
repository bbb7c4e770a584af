// Fetching one web address into a file (map files the server points to).
// Only http and https are fetched, redirects are followed only to http and
// https, and a transfer that stalls is given up (one that keeps moving may
// take as long as it needs). The body goes to a temporary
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
  // The transfer is given up as stalled when fewer than stallBytes bytes of
  // the body arrive within stallMs, counted from the start (connecting and
  // waiting for the answer bring no bytes) and again from each time that
  // many have arrived. The connection alone gets at most 15 s. Nothing else
  // bounds the time: a large file over a slow but working link arrives whole.
  long stallMs = 30000;
  int64_t stallBytes = 1024;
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
// The same with only the stall window set.
DownloadResult DownloadUrlToFile(std::string_view url, const std::string& path, long stallMs = 30000);

}  // namespace platform
