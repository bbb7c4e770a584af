#include "platform/sdl/x_errors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>

namespace platform::sdl {
namespace {

int errors = 0;

// Runs inside Xlib: it may not make requests, so it only writes what the
// error names.
int OnXError(Display*, XErrorEvent* e) {
  ++errors;
  if (errors <= 20) {
    std::fprintf(stderr, "KavrenGame: X error %d (request %d.%d) on resource 0x%lx, ignored\n",
                 static_cast<int>(e->error_code), static_cast<int>(e->request_code), static_cast<int>(e->minor_code),
                 static_cast<unsigned long>(e->resourceid));
  }
  return 0;
}

}  // namespace

void KeepXErrorsFromEndingTheProgram() {
  // SDL loads libX11 itself; we only look it up where it already is.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using SetHandler = XErrorHandler (*)(XErrorHandler);
  auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
  if (set != nullptr) set(OnXError);
  dlclose(x11);
}

int XErrorCount() { return errors; }

}  // namespace platform::sdl
