// Real input for the end-to-end test: pointer moves, clicks and key strokes
// made by the X server itself through its XTEST extension, so they reach the
// program exactly as a person's would (through the window system, SDL's X11
// driver and its keyboard layout handling).
//
//   x_input click X Y        left click at screen position (X, Y)
//   x_input move X Y         moves the pointer to (X, Y), no button
//   x_input type TEXT        types printable ASCII characters
//   x_input key NAME         presses and releases one key (an X key name:
//                            BackSpace, Left, F5 ...)
//   x_input hold NAME MS     holds one key down for MS milliseconds
//   x_input focus X Y        gives the keyboard to the window at screen
//                            position (X, Y), as a window manager does on a
//                            click (the test's X server runs none)
//   x_input focused X Y      whether the keyboard goes to the window at
//                            screen position (X, Y): exit status 0 when it
//                            does, 3 when not (yet); moves nothing
//   x_input wheel X Y N      turns the wheel N notches at (X, Y): down (towards
//                            the user) when N > 0, up when N < 0
//   x_input drag X1 Y1 X2 Y2 presses the left button at (X1, Y1), moves to
//                            (X2, Y2) in small steps and releases there
//
// libXtst is opened at run time, so building needs no XTEST headers. Exit
// status 77 means the X server or the library has no XTEST; 1 that the
// request failed.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kNoXTest = 77;
constexpr int kNotFocused = 3;

using FakeKey = int (*)(Display*, unsigned int keycode, Bool press, unsigned long delay);
using FakeButton = int (*)(Display*, unsigned int button, Bool press, unsigned long delay);
using FakeMotion = int (*)(Display*, int screen, int x, int y, unsigned long delay);
using QueryExtension = Bool (*)(Display*, int*, int*, int*, int*);

struct XTest {
  FakeKey key = nullptr;
  FakeButton button = nullptr;
  FakeMotion motion = nullptr;
};

bool OpenXTest(Display* display, XTest& x) {
  void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  if (lib == nullptr) {
    std::fprintf(stderr, "x_input: libXtst.so.6 is not installed (%s)\n", dlerror());
    return false;
  }
  auto query = reinterpret_cast<QueryExtension>(dlsym(lib, "XTestQueryExtension"));
  x.key = reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent"));
  x.button = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
  x.motion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
  int a = 0, b = 0, c = 0, d = 0;
  if (query == nullptr || x.key == nullptr || x.button == nullptr || x.motion == nullptr ||
      !query(display, &a, &b, &c, &d)) {
    std::fprintf(stderr, "x_input: the X server has no XTEST extension\n");
    return false;
  }
  return true;
}

void Settle(Display* display) {
  XSync(display, False);
  usleep(30 * 1000);
}

// Presses and releases the key that gives `keysym`, with Shift when the
// keysym is on the key's shifted level.
bool Stroke(Display* display, const XTest& x, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) {
    std::fprintf(stderr, "x_input: no key gives keysym 0x%lx\n", keysym);
    return false;
  }
  const bool shifted =
      XkbKeycodeToKeysym(display, code, 0, 0) != keysym && XkbKeycodeToKeysym(display, code, 0, 1) == keysym;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  if (shifted) x.key(display, shift, True, CurrentTime);
  x.key(display, code, True, CurrentTime);
  x.key(display, code, False, CurrentTime);
  if (shifted) x.key(display, shift, False, CurrentTime);
  Settle(display);
  return true;
}

// Whether the keyboard's focus is `top` or a window inside it.
bool FocusIsIn(Display* display, Window top) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window root = DefaultRootWindow(display);
  // None and PointerRoot name no window.
  if (focus == None || focus == PointerRoot) return false;
  for (Window w = focus; w != 0 && w != root;) {
    if (w == top) return true;
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &rootOut, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    w = parent;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: x_input click X Y | move X Y | type TEXT | key NAME | hold NAME MS | focus X Y | "
                 "focused X Y | wheel X Y N | drag X1 Y1 X2 Y2\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_input: cannot open the X display\n");
    return 1;
  }
  XTest x;
  if (!OpenXTest(display, x)) {
    XCloseDisplay(display);
    return kNoXTest;
  }
  const std::string what = argv[1];
  bool ok = true;
  if (what == "click" && argc == 4) {
    x.motion(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
    Settle(display);
    x.button(display, 1, True, CurrentTime);
    x.button(display, 1, False, CurrentTime);
    Settle(display);
  } else if (what == "move" && argc == 4) {
    x.motion(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
    Settle(display);
  } else if (what == "type") {
    for (const char* p = argv[2]; *p != '\0' && ok; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c > 0x7E) {
        std::fprintf(stderr, "x_input: only printable ASCII can be typed\n");
        ok = false;
        break;
      }
      // Printable ASCII characters are their own keysyms.
      ok = Stroke(display, x, static_cast<KeySym>(c));
    }
  } else if (what == "key") {
    const KeySym keysym = XStringToKeysym(argv[2]);
    ok = keysym != NoSymbol && Stroke(display, x, keysym);
    if (keysym == NoSymbol) std::fprintf(stderr, "x_input: unknown key name %s\n", argv[2]);
  } else if (what == "focus" && argc == 4) {
    x.motion(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
    Settle(display);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    ok = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask) && child != 0;
    if (ok) {
      XSetInputFocus(display, child, RevertToParent, CurrentTime);
      Settle(display);
    } else {
      std::fprintf(stderr, "x_input: no window at %s %s\n", argv[2], argv[3]);
    }
  } else if (what == "focused" && argc == 4) {
    // The window at the point, found without moving the pointer.
    Window child = 0;
    int dx = 0, dy = 0;
    const Window root = DefaultRootWindow(display);
    XTranslateCoordinates(display, root, root, std::atoi(argv[2]), std::atoi(argv[3]), &dx, &dy, &child);
    if (child == 0) {
      std::fprintf(stderr, "x_input: no window at %s %s\n", argv[2], argv[3]);
      ok = false;
    } else if (!FocusIsIn(display, child)) {
      XCloseDisplay(display);
      return kNotFocused;
    }
  } else if (what == "wheel" && argc == 5) {
    const int notches = std::atoi(argv[4]);
    ok = notches != 0 && notches >= -50 && notches <= 50;
    x.motion(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
    Settle(display);
    // X reports the wheel as buttons 4 (up) and 5 (down).
    const unsigned int button = notches > 0 ? 5 : 4;
    for (int i = 0; ok && i < (notches > 0 ? notches : -notches); ++i) {
      x.button(display, button, True, CurrentTime);
      x.button(display, button, False, CurrentTime);
      Settle(display);
    }
  } else if (what == "drag" && argc == 6) {
    const int x1 = std::atoi(argv[2]), y1 = std::atoi(argv[3]);
    const int x2 = std::atoi(argv[4]), y2 = std::atoi(argv[5]);
    x.motion(display, -1, x1, y1, CurrentTime);
    Settle(display);
    x.button(display, 1, True, CurrentTime);
    Settle(display);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
      x.motion(display, -1, x1 + (x2 - x1) * i / kSteps, y1 + (y2 - y1) * i / kSteps, CurrentTime);
      Settle(display);
    }
    x.button(display, 1, False, CurrentTime);
    Settle(display);
  } else if (what == "hold" && argc == 4) {
    const KeySym keysym = XStringToKeysym(argv[2]);
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    const long ms = std::atol(argv[3]);
    ok = code != 0 && ms >= 0 && ms <= 60000;
    if (ok) {
      x.key(display, code, True, CurrentTime);
      Settle(display);
      usleep(static_cast<useconds_t>(ms) * 1000);
      x.key(display, code, False, CurrentTime);
      Settle(display);
    } else {
      std::fprintf(stderr, "x_input: cannot hold %s for %s ms\n", argv[2], argv[3]);
    }
  } else {
    std::fprintf(stderr, "x_input: unknown request %s\n", what.c_str());
    ok = false;
  }
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
