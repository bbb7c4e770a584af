// Fetching one web address into a file (map files the server points to).
// Only http and https are fetched, redirects are followed only to http and
// https, and the transfer has a time limit. The body goes to a temporary
// file beside the target, which replaces the target only when the whole
// transfer succeeded with a 2xx answer; on any failure the old file stays as
// it was. Nothing is cached locally, and the request asks caches on the way
// not to answer from a stored copy, so every call fetches the current file.
//
// The call blocks until the transfer has ended; it runs nothing else
// meanwhile (no DoEvents), so it cannot be re-entered.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct DownloadResult {
  bool ok = false;
  long httpStatus = 0;   // last HTTP status seen, 0 when none
  std::string error;     // what went wrong (empty when ok)
};

// `url` is the address as text (ASCII; other bytes are refused); `path` is
// the target file on disk (UTF-8, see ResolvePath in paths.h).
// `timeoutMs` bounds the whole transfer, connection included.
DownloadResult DownloadUrlToFile(std::string_view url, const std::string& path,
                                 long timeoutMs = 60000);

}  // namespace platform
