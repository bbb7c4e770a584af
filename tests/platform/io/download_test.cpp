// Downloads from a tiny HTTP server on 127.0.0.1 run by a thread of the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/download.h"
#include "support/closed_port.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using platform::DownloadUrlToFile;
using testsupport::HttpServer;

// Googletest builds a new fixture object for each test, so a test starts with an empty folder, no
// target file and its own server.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kavren-download-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    target_ = (dir_ / "map7.zqm").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A missing file reads as an empty string, just like an empty one. The tests compare the result
  // with non-empty text, so a lost target still shows as a mismatch.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the caller goes on.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Only the target itself: no temporary file may be left beside it.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir_;
  std::string target_;
  HttpServer server_;
};

// The explicit length is needed because the zero byte after VORN would otherwise end the string.
// It counts 4 letters, 4 escaped bytes, 8 characters of text and the literal's own closing zero:
// 17.
const std::string kMapBytes = std::string("VORN\0\x01\xED\xFFmap body", 17);

TEST_F(Download, ReplacesTheTargetWithTheWholeBody) {
  Write(target_, "old map");
  server_.Answer("/maps/map7.zqm", HttpServer::Ok(kMapBytes));
  auto r = DownloadUrlToFile(server_.Base() + "/maps/map7.zqm", target_);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.httpStatus, 200);
  EXPECT_EQ(Read(target_), kMapBytes);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"map7.zqm"});
  // Never served from a stored copy along the way.
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_NE(server_.Requests()[0].find("Cache-Control: no-cache"), std::string::npos);
}

TEST_F(Download, CreatesAMissingTargetAndFollowsWebRedirects) {
  server_.Answer("/old/map7.zqm", HttpServer::Redirect(server_.Base() + "/new/map7.zqm"));
  server_.Answer("/new/map7.zqm", HttpServer::Ok(kMapBytes));
  auto r = DownloadUrlToFile(server_.Base() + "/old/map7.zqm", target_);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Read(target_), kMapBytes);
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(Download, FailuresKeepTheOldFileAndLeaveNoTemporaryFile) {
  struct Case {
    const char* name;
    std::string answer;
    // The status of the last answer received, which a failure keeps: a refused redirect reports
    // its own 302, and a body cut short still reports 200. A caller must therefore test ok, not
    // the status.
    long status;
  } cases[] = {
      {"not found", HttpServer::Status(404), 404},
      {"forbidden", HttpServer::Status(403), 403},
      {"server error", HttpServer::Status(500), 500},
      {"redirect to a local file", HttpServer::Redirect("file:///etc/hostname"), 302},
      {"redirect to ftp", HttpServer::Redirect("ftp://127.0.0.1/map7.zqm"), 302},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\nonly a part", 200},
      {"redirect without end", HttpServer::Redirect("/loop"), 302},
  };
  // The last case is sent from /map7.zqm to this path, which points back at itself, so the chain
  // ends only when the downloader stops following it.
  server_.Answer("/loop", HttpServer::Redirect("/loop"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew on each pass, so that damage done by one case cannot make the next one fail.
    Write(target_, "old map");
    server_.Answer("/map7.zqm", c.answer);
    auto r = DownloadUrlToFile(server_.Base() + "/map7.zqm", target_, 10000);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.httpStatus, c.status);
    EXPECT_EQ(Read(target_), "old map");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"map7.zqm"});
  }
}

TEST_F(Download, OnlyWebAddressesAreFetched) {
  Write(target_, "old map");
  // Base() has to begin with exactly this text: its 17 characters are cut off and the port is
  // left.
  const std::string hostPort = "127.0.0.1:" + server_.Base().substr(std::string("http://127.0.0.1:").size());
  const std::string refused[] = {
      "file:///etc/hostname",
      "FILE:///etc/hostname",
      "ftp://" + hostPort + "/map7.zqm",
      "gopher://" + hostPort + "/map7.zqm",
      "dict://" + hostPort + "/map7.zqm",
      hostPort + "/map7.zqm",  // no scheme
      "",
      server_.Base() + "/map7.zqm\r\nX-Injected: 1",
  };
  // A good answer is ready, so a web request that got through would succeed and be recorded
  // instead of failing for want of a page.
  server_.Answer("/map7.zqm", HttpServer::Ok(kMapBytes));
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    auto r = DownloadUrlToFile(url, target_);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(Read(target_), "old map");
  }
  // This has to come before the last download, which does reach the server.
  EXPECT_TRUE(server_.Requests().empty());
  // The scheme is matched without regard to case.
  EXPECT_TRUE(DownloadUrlToFile("HTTP://" + hostPort + "/map7.zqm", target_).ok);
}

TEST_F(Download, SpacesAndAccentsInTheAddressAreSentEncoded) {
  // The answer is registered under the encoded path: the space becomes %20, and the single byte
  // 0xE9 becomes %E9 without first being turned into UTF-8.
  server_.Answer("/dl/mes%20cartes%E9/map7.zqm", HttpServer::Ok(kMapBytes));
  auto r = DownloadUrlToFile(server_.Base() + "/dl/mes cartes\xE9/map7.zqm", target_);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Read(target_), kMapBytes);
}

TEST_F(Download, UnreachableOrSilentServersAndBadTargetsFail) {
  Write(target_, "old map");
  server_.Answer("/slow", "HANG");
  // The third argument is the stall limit in milliseconds, which the error message repeats.
  auto silent = DownloadUrlToFile(server_.Base() + "/slow", target_, 500);
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.error, "the transfer stalled: fewer than 1024 bytes arrived in 500 ms");
  EXPECT_EQ(Read(target_), "old map");

  const int32_t closedPort = testsupport::ClosedPort();
  auto refused = DownloadUrlToFile("http://127.0.0.1:" + std::to_string(closedPort) + "/map7.zqm", target_, 5000);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(Read(target_), "old map");

  server_.Answer("/map7.zqm", HttpServer::Ok(kMapBytes));
  // The server would deliver this body, so the failure comes from the missing folder, which the
  // download must not create.
  auto noFolder = DownloadUrlToFile(server_.Base() + "/map7.zqm", (dir_ / "missing" / "map7.zqm").string());
  EXPECT_FALSE(noFolder.ok);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"map7.zqm"});
}

TEST_F(Download, SizeCapAndCallerCheckDecideWhetherTheBodyReplacesTheTarget) {
  const std::string big(5000, 'x');
  server_.Answer("/announced", HttpServer::Ok(big));
  // No announced length: the cap is met while the bytes arrive.
  server_.Answer("/streamed", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big);
  server_.Answer("/small", HttpServer::Ok(kMapBytes));
  struct Case {
    const char* path;
    // The cap is inclusive: 5000 bytes fail under 4999 and pass under 5000. A cap of 0 means no
    // limit, as the 17-byte body passes with it.
    int64_t maxBytes;
    bool acceptAnswer;
    bool ok;
  } cases[] = {
      {"/announced", 4999, true, false}, {"/streamed", 4999, true, false}, {"/announced", 5000, true, true},
      {"/small", 0, false, false},       {"/small", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.maxBytes));
    Write(target_, "old map");
    std::string seenBody;
    platform::DownloadOptions options;
    options.stallMs = 60000;  // only a stall may end these downloads early
    options.maxBytes = c.maxBytes;
    // Runs before the target is replaced, and its answer decides: false makes the download fail
    // and keeps the old map. The checks inside are EXPECT, since ASSERT returns no value and would
    // not compile in a function returning bool.
    options.accept = [&](const std::string& tempPath) {
      // The whole body is in a temporary file beside the target, on its
      // file system (a name there, or a file without one).
      struct stat file {};
      struct stat folder {};
      EXPECT_EQ(::stat(tempPath.c_str(), &file), 0);
      EXPECT_EQ(::stat(dir_.c_str(), &folder), 0);
      // A rename cannot cross file systems, so a temporary file elsewhere could not take the
      // target's name in one step.
      EXPECT_EQ(file.st_dev, folder.st_dev);
      seenBody = Read(tempPath);
      return c.acceptAnswer;
    };
    auto r = DownloadUrlToFile(server_.Base() + c.path, target_, options);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    const std::string expected = c.ok ? (std::string(c.path) == "/small" ? kMapBytes : big) : "old map";
    EXPECT_EQ(Read(target_), expected);
    // Picks the two /small rows, so the check is shown to see the whole body even when it then
    // refuses it.
    if (c.maxBytes == 0) {
      EXPECT_EQ(seenBody, kMapBytes);
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"map7.zqm"});
  }
}

}  // namespace
