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
//   x_input hold [MOD+]NAME MS
//                            holds one key down for MS milliseconds (with
//                            its modifiers held around it), without the
//                            key repeating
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
//   x_input key MOD+NAME     the key with modifiers held (MOD: shift, ctrl,
//                            alt; several may be joined: ctrl+shift+End)
//   x_input offer TEXT       puts TEXT (UTF-8) on the clipboard: a process
//                            of its own holds it and gives it to whoever
//                            asks, until another program takes the
//                            clipboard or the X server goes; returns once
//                            the clipboard is held
//   x_input clipboard        prints the clipboard's text (UTF-8); status 1
//                            when no program gives any within 10 s
//
// libXtst is opened at run time, so building needs no XTEST headers. Exit
// status 77 means the X server or the library has no XTEST (the clipboard
// requests need none); 1 that the request failed.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Turns the X server's repeat of one key off (or back to the keyboard's
// default): a key held longer than the repeat delay would otherwise come as
// several presses.
void SetKeyRepeat(Display* display, KeyCode code, bool repeat) {
  XKeyboardControl control{};
  control.key = code;
  control.auto_repeat_mode = repeat ? AutoRepeatModeDefault : AutoRepeatModeOff;
  XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
}

// Presses a key given as NAME or MOD+...+NAME with its modifiers held; with
// holdMs >= 0 the key stays down that long, without repeating.
bool StrokeWithModifiers(Display* display, const XTest& x, const std::string& spec, long holdMs = -1) {
  std::vector<KeyCode> held;
  size_t start = 0;
  for (size_t plus = spec.find('+'); plus != std::string::npos && plus + 1 < spec.size();
       plus = spec.find('+', start)) {
    const std::string mod = spec.substr(start, plus - start);
    const KeySym sym = mod == "shift" ? XK_Shift_L : mod == "ctrl" ? XK_Control_L : mod == "alt" ? XK_Alt_L : NoSymbol;
    if (sym == NoSymbol) {
      std::fprintf(stderr, "x_input: unknown modifier %s\n", mod.c_str());
      return false;
    }
    held.push_back(XKeysymToKeycode(display, sym));
    start = plus + 1;
  }
  const std::string name = spec.substr(start);
  const KeySym keysym = XStringToKeysym(name.c_str());
  if (keysym == NoSymbol) {
    std::fprintf(stderr, "x_input: unknown key name %s\n", name.c_str());
    return false;
  }
  for (KeyCode code : held) x.key(display, code, True, CurrentTime);
  Settle(display);
  bool ok = false;
  if (holdMs >= 0) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    ok = code != 0;
    if (ok) {
      SetKeyRepeat(display, code, false);
      x.key(display, code, True, CurrentTime);
      Settle(display);
      usleep(static_cast<useconds_t>(holdMs) * 1000);
      x.key(display, code, False, CurrentTime);
      Settle(display);
      SetKeyRepeat(display, code, true);
    }
  } else if (held.empty()) {
    ok = Stroke(display, x, keysym);
  } else {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    ok = code != 0;
    if (ok) {
      x.key(display, code, True, CurrentTime);
      x.key(display, code, False, CurrentTime);
      Settle(display);
    }
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) x.key(display, *it, False, CurrentTime);
  Settle(display);
  return ok;
}

struct ClipboardAtoms {
  Atom clipboard, targets, utf8, text, property;
  explicit ClipboardAtoms(Display* d)
      : clipboard(XInternAtom(d, "CLIPBOARD", False)),
        targets(XInternAtom(d, "TARGETS", False)),
        utf8(XInternAtom(d, "UTF8_STRING", False)),
        text(XInternAtom(d, "TEXT", False)),
        property(XInternAtom(d, "KAVREN_X_INPUT", False)) {}
};

// The holder of an offered text: answers every request for the clipboard
// until another program takes it, the X server goes (Xlib then ends the
// process) or ten minutes have passed. Tells `ready` once it holds it.
[[noreturn]] void HoldClipboard(const std::string& text, int ready) {
  alarm(600);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) _exit(1);
  const ClipboardAtoms a(display);
  const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, a.clipboard, w, CurrentTime);
  if (XGetSelectionOwner(display, a.clipboard) != w) _exit(1);
  const char held = 1;
  if (write(ready, &held, 1) != 1) _exit(1);
  close(ready);
  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == SelectionClear) _exit(0);
    if (e.type != SelectionRequest) continue;
    const XSelectionRequestEvent& r = e.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = r.display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    const Atom property = r.property == None ? r.target : r.property;
    if (r.target == a.targets) {
      const Atom offered[] = {a.targets, a.utf8, a.text, XA_STRING};
      XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
      reply.property = property;
    } else if (r.target == a.utf8 || r.target == a.text || r.target == XA_STRING) {
      XChangeProperty(display, r.requestor, property, r.target == XA_STRING ? XA_STRING : a.utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      reply.property = property;
    }
    XSendEvent(display, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
  }
}

// Starts the holder and returns once it holds the clipboard.
bool Offer(const std::string& text) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(pipeFds[0]);
    // A grandchild holds the clipboard, so nothing waits for it.
    if (fork() == 0) HoldClipboard(text, pipeFds[1]);
    _exit(0);
  }
  close(pipeFds[1]);
  waitpid(child, nullptr, 0);
  pollfd p{pipeFds[0], POLLIN, 0};
  char held = 0;
  const bool ok = poll(&p, 1, 10000) == 1 && read(pipeFds[0], &held, 1) == 1 && held == 1;
  close(pipeFds[0]);
  if (!ok) std::fprintf(stderr, "x_input: could not take the clipboard\n");
  return ok;
}

// Asks the clipboard's holder for its text as UTF-8.
bool ReadClipboard(Display* display, std::string& out) {
  const ClipboardAtoms a(display);
  const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display, a.clipboard, a.utf8, a.property, w, CurrentTime);
  XFlush(display);
  for (int waited = 0; waited < 1000; ++waited) {
    XEvent e;
    if (XCheckTypedWindowEvent(display, w, SelectionNotify, &e)) {
      if (e.xselection.property == None) return false;
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, w, a.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                             &data) != Success) {
        return false;
      }
      if (data != nullptr) {
        out.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
      }
      return format == 8;
    }
    usleep(10 * 1000);
  }
  return false;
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
  if (argc < 2 || (argc < 3 && std::strcmp(argv[1], "clipboard") != 0)) {
    std::fprintf(stderr,
                 "usage: x_input click X Y | move X Y | type TEXT | key [MOD+]NAME | hold [MOD+]NAME MS | focus X Y | "
                 "focused X Y | wheel X Y N | drag X1 Y1 X2 Y2 | offer TEXT | clipboard\n");
    return 2;
  }
  if (std::strcmp(argv[1], "offer") == 0) return argc == 3 && Offer(argv[2]) ? 0 : 1;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_input: cannot open the X display\n");
    return 1;
  }
  if (std::strcmp(argv[1], "clipboard") == 0) {
    std::string text;
    const bool ok = ReadClipboard(display, text);
    XCloseDisplay(display);
    if (ok) std::fwrite(text.data(), 1, text.size(), stdout);
    return ok ? 0 : 1;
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
    ok = StrokeWithModifiers(display, x, argv[2]);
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
    const long ms = std::atol(argv[3]);
    ok = ms >= 0 && ms <= 60000 && StrokeWithModifiers(display, x, argv[2], ms);
    if (!ok) std::fprintf(stderr, "x_input: cannot hold %s for %s ms\n", argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "x_input: unknown request %s\n", what.c_str());
    ok = false;
  }
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
