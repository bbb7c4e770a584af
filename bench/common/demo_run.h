// The whole program as a process: the demonstration server and a program
// folder pointing at it, for benchmarks that start the real KavrenGame.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "folder/fixture_folder.h"

namespace benchcommon {

// Starts args[0] with `args` in `folder`, its output thrown away; -1 when
// it could not start.
pid_t Spawn(const std::vector<std::string>& args, const std::string& folder);

// Sends `signal` to the process and waits for its end.
void Stop(pid_t pid, int signal = SIGKILL);

// The demonstration server started in a fresh folder with `serverArgs`
// besides its port (it picks a free one), the folder laid out as a program
// folder whose only server is that one, and KavrenGame copied in (the
// program folder is the one that holds the executable). The server is
// stopped when the object goes.
class DemoRun {
 public:
  explicit DemoRun(const std::vector<std::string>& serverArgs);
  ~DemoRun();
  DemoRun(const DemoRun&) = delete;
  DemoRun& operator=(const DemoRun&) = delete;

  // False when the server did not start (nothing else is laid out then).
  bool Ready() const { return !game.empty(); }

  testsupport::FixtureFolder folder;
  // The copy of KavrenGame in the folder.
  std::string game;

 private:
  pid_t server_ = -1;
};

}  // namespace benchcommon
