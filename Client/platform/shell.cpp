// Children are started with posix_spawn and an argument vector, never
// through /bin/sh. The client does not wait for them; their exit status is
// collected from the pump so they do not linger as zombies.
#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/pump.h"

extern char** environ;

namespace platform {

namespace {

std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

void ReapChildren() {
  auto& children = Children();
  for (size_t i = 0; i < children.size();) {
    int status = 0;
    pid_t rc = waitpid(children[i], &status, WNOHANG);
    if (rc == 0) {
      ++i;
      continue;
    }
    // Finished, or no longer ours to wait for.
    children[i] = children.back();
    children.pop_back();
  }
}

void WatchChild(pid_t pid) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    AddEventSource([] {
      if (!Children().empty()) ReapChildren();
    });
  }
  Children().push_back(pid);
}

// Set by SetOpenerProgram; empty: $KAVREN_OPENER, else xdg-open.
std::string& ChosenOpener() {
  static std::string opener;
  return opener;
}

bool Spawn(const std::string& program, bool searchPath, const std::vector<std::string>& args,
           const std::string& workingFolder) {
  if (program.empty()) return false;
  ReapChildren();

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  bool ready = true;
  if (!workingFolder.empty()) ready = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str()) == 0;

  // The child starts with no blocked signals and default dispositions,
  // whatever this process has set for itself.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  ready = ready && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
          posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

  pid_t pid = -1;
  int rc = -1;
  if (ready) {
    rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  WatchChild(pid);
  return true;
}

}  // namespace

bool OpenAddress(std::string_view target, const std::string& workingFolder) {
  if (target.empty() || target.front() == '-') return false;
  const std::string opener = OpenerProgram();
  bool searchPath = opener.find('/') == std::string::npos;
  return Spawn(opener, searchPath, {std::string(target)}, workingFolder);
}

bool StartProgram(const std::string& path, const std::vector<std::string>& args, const std::string& workingFolder) {
  return Spawn(path, false, args, workingFolder);
}

void SetOpenerProgram(std::string program) { ChosenOpener() = std::move(program); }

std::string OpenerProgram() {
  if (!ChosenOpener().empty()) return ChosenOpener();
  const char* env = std::getenv("KAVREN_OPENER");
  return env != nullptr && *env != '\0' ? env : "xdg-open";
}

}  // namespace platform
