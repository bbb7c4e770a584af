/*
 * Runs the client's shutdown with recorders in place of its real effects: release steps append
 * their names to a log, and the end-program handler stores the exit code, so the test process goes
 * on. Each test prepares a state, calls ShutdownClient and compares the log, the codes or the
 * updater file. The steps and the handler capture the fixture, so TearDown has to withdraw them
 * before it is destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ModINI.h"
#include "engine/shutdown.h"
#include "engine_fixture.h"
#include "platform/forms.h"

using enginetest::EngineTest;

class ShutdownTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    platform::SetEndProgramHandler([this](int code) { endCodes_.push_back(code); });
    ids_.push_back(AddShutdownRelease("display", [this] { log_.push_back("display"); }));
    // Throws after logging: "music" still appearing in the log shows that a failing step doesn't
    // keep the next one from running.
    ids_.push_back(AddShutdownRelease("graphics", [this] {
      log_.push_back("graphics");
      throw std::runtime_error("no surfaces");
    }));
    ids_.push_back(AddShutdownRelease("music", [this] {
      log_.push_back("music");
      // The updater flag is written after the releases.
      EXPECT_FALSE(std::filesystem::exists(UpdaterIni()));
    }));
  }
  void TearDown() override {
    for (ShutdownReleaseId id : ids_) RemoveShutdownRelease(id);
    platform::SetEndProgramHandler(nullptr);
    EngineTest::TearDown();
  }
  std::filesystem::path UpdaterIni() const { return Folder() / "Config" / "Updater.ini"; }

  std::vector<int> endCodes_;
  std::vector<std::string> log_;
  std::vector<ShutdownReleaseId> ids_;
};

TEST_F(ShutdownTest, DoesNothingWhileAMapIsLoading) {
  MapLoading = true;
  ShutdownClient();
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(endCodes_.empty());
  EXPECT_FALSE(std::filesystem::exists(UpdaterIni()));
}

TEST_F(ShutdownTest, ReleasesWritesTheUpdaterFlagAndEnds) {
  ShutdownClient();
  EXPECT_EQ(log_, (std::vector<std::string>{"display", "graphics", "music"}));
  EXPECT_EQ(ReadIniValue("UPDATER", "Fin", platform::AppPath() + "\\Config\\Updater.ini"), "0");
  EXPECT_EQ(endCodes_, std::vector<int>{0});
}

TEST_F(ShutdownTest, EndsEvenWhenTheFlagCannotBeWritten) {
  std::filesystem::remove_all(Folder() / "Config");
  // A file where the Config folder should be: nothing can be written under it.
  enginetest::WriteFile(Folder() / "Config", "not a folder");
  ShutdownClient();
  EXPECT_EQ(endCodes_, std::vector<int>{0});
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(ShutdownTest, RemovedReleaseStepsNoLongerRun) {
  // ids_[1] is "graphics", the second step registered. TearDown passes the same id again, so
  // removing a step twice has to be harmless.
  RemoveShutdownRelease(ids_[1]);
  ShutdownClient();
  EXPECT_EQ(log_, (std::vector<std::string>{"display", "music"}));
}
