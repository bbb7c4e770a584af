/*
 * Starts child processes and builds a run out of them: the server goes first, the port it writes
 * to a file goes into the folder's settings, and the game is copied in last. The path in game is
 * set only after all of that, so Ready() stays false when the server ends early.
 */
#include "common/demo_run.h"

#include <fcntl.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace benchcommon {

pid_t Spawn(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number and may leave pid unspecified, so a failure becomes -1
  // here.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid, int signal) {
  // kill() reads 0 as the caller's own process group and -1 as every process it may signal, so the
  // result of a failed Spawn must stop here.
  if (pid <= 0) return;
  ::kill(pid, signal);
  ::waitpid(pid, nullptr, 0);
}

DemoRun::DemoRun(const std::vector<std::string>& serverArgs) {
  const std::string portFile = folder.PathOf("port");
  // The server lives as long as this process, even one that is killed.
  std::vector<std::string> args = {DEMO_SERVER_PATH,          "--port", "0", "--port-file", portFile, "--parent",
                                   std::to_string(::getpid())};
  args.insert(args.end(), serverArgs.begin(), serverArgs.end());
  server_ = Spawn(args, folder.Root());
  if (server_ <= 0) return;
  // Waited for while the server runs, however busy the machine.
  std::string port;
  while (port.empty()) {
    // 0 means still running; the pid means it has ended and been reaped, so server_ is cleared to
    // keep the destructor from signalling a reused pid.
    if (::waitpid(server_, nullptr, WNOHANG) == server_) {
      server_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(portFile);
    std::getline(in, port);
  }
  folder.LayOut({.servers = {{"Kavren", "127.0.0.1", std::stoi(port)}}});
  const std::string copy = folder.PathOf("KavrenGame");
  std::filesystem::copy_file(KAVREN_GAME_PATH, copy);
  game = copy;
}

DemoRun::~DemoRun() { Stop(server_, SIGTERM); }

}  // namespace benchcommon
