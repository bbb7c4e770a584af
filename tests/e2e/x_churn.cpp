// Two programs at once open a connection to the X server, make one round
// trip and close it, again and again, so that each often leaves while the
// other is arriving. An X server that resets itself whenever its last client
// leaves drops the one arriving at that moment ("cannot open the display");
// a screen test then fails for no fault of the program it tests. Prints how
// many connections failed and ends with status 1 when any did.
//
//   x_churn CONNECTIONS_EACH
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int Churn(int count) {
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      ++failed;
      continue;
    }
    XSync(display, False);
    XCloseDisplay(display);
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 0;
  if (count <= 0) {
    std::fprintf(stderr, "usage: x_churn CONNECTIONS_EACH\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) _exit(Churn(count) > 0 ? 1 : 0);
  const int failed = Churn(count);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    std::fprintf(stderr, "x_churn: the second client did not end normally\n");
    return 1;
  }
  const bool childFailed = WEXITSTATUS(status) != 0;
  std::printf("x_churn: %d of %d connections failed here; the other client %s\n", failed, count,
              childFailed ? "lost some too" : "lost none");
  return failed > 0 || childFailed ? 1 : 0;
}
