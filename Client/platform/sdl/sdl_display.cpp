// The SDL display backend: one top-level window per visible form, drawn from
// the form's rendered surface, and the window system's input turned into the
// forms' events.
//
// Windows are found by form id, never by pointer: a handler may unload and
// destroy any form while an event is being delivered. The window system's
// events are read by an event source of the pump; dirty forms are rendered
// and presented at the end of each poll, so what one DoEvents changed shows
// at the latest in the next.
#include "platform/sdl/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/forms_backend.h"
#include "platform/pump.h"
#include "platform/sdl/sdl_cursor.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_wait.h"
#include "platform/sdl/x_errors.h"
#include "platform/text.h"

namespace platform::sdl {
namespace {

// An environment variable's value ("" when it is not set).
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// At most this many window-system events are handled by one poll, so a flood
// of mouse moves cannot keep DoEvents from its timers and posted events.
constexpr int kEventsPerPoll = 256;
// Rows a wheel notch scrolls, as the system does.
constexpr int kWheelRows = 3;
// A modal loop with nothing to do sleeps at most this long between looks
// (input, data and timers wake it sooner): what it waits for by the clock
// is seen this late at worst.
constexpr int64_t kInputWaitMs = 50;
// Without a display descriptor to watch, a wait looks at the window system
// this often.
constexpr int64_t kBlindWaitMs = 10;

struct Window {
  SDL_Window* window = nullptr;
  uint32_t windowId = 0;
  bool dirty = true;
  // The part of the form to paint again when not the whole is dirty (form
  // coordinates; empty when none).
  Rect dirtyArea;
  // The window surface the last whole present filled, and its size: a part
  // can be painted over it only while it is still the same one.
  SDL_Surface* presentedTo = nullptr;
  int presentedWidth = 0, presentedHeight = 0;
  uint64_t wholePresents = 0, partPresents = 0;
  bool shaped = false;        // created as a shaped window
  bool shapeApplied = false;  // its shape holds the current key mask
  bool opacityApplied = false;
  int appliedOpacity = 255;
  bool appliedBorderless = false;
  bool appliedResizable = false;
  int appliedState = vbNormal;
  std::string appliedTitle;
  Picture appliedIcon;           // the picture the window shows as its icon
  uint64_t showSerial = 0;       // order in which forms were shown
  uint64_t ownerId = 0;          // the form it was made modal for, if any
  std::vector<uint8_t> keyMask;  // the see-through pixels of the last shape
};

bool WantsShape(const Form& form) { return form.HasColourKey(); }

bool WantsBorderless(const Form& form) { return form.BorderStyle == vbBSNone; }

bool WantsResizable(const Form& form) {
  return form.BorderStyle == vbSizable || form.BorderStyle == vbSizableToolWindow;
}

// Keeps a flag set while the backend applies a change of its own, so the
// window system's echo of it is not taken for the user's.
class EchoGuard {
 public:
  explicit EchoGuard(int& counter) : counter_(counter) { ++counter_; }
  ~EchoGuard() { --counter_; }
  EchoGuard(const EchoGuard&) = delete;
  EchoGuard& operator=(const EchoGuard&) = delete;

 private:
  int& counter_;
};

class SdlDisplay : public DisplayBackend {
 public:
  const char* Name() const override { return "sdl"; }

  bool Start() override {
    if (started_) return true;
    error_.clear();
    const std::string driver = Environment("SDL_VIDEODRIVER");
    const std::string x11 = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (driver.empty() && x11.empty() && wayland.empty()) {
      error_ = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
      return false;
    }
    // Left to itself SDL ends its list of drivers with one that draws
    // nowhere, and a display that does not answer (a stale DISPLAY, ssh
    // without X forwarding) would leave the game running unseen. Unless the
    // user chose a driver, only the desktop's own are tried: X11 where
    // DISPLAY names a server, Wayland where WAYLAND_DISPLAY names one.
    std::string displays;
    if (driver.empty()) {
      std::string drivers;
      for (const auto& [name, variable, value] :
           {std::tuple{"x11", "DISPLAY", x11}, std::tuple{"wayland", "WAYLAND_DISPLAY", wayland}}) {
        if (value.empty()) continue;
        drivers += std::string(drivers.empty() ? "" : ",") + name;
        displays += std::string(displays.empty() ? "" : ", ") + variable + "=" + value;
      }
      // Above the environment: an empty SDL_VIDEODRIVER would let SDL try
      // every driver.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    } else {
      displays = "SDL_VIDEODRIVER=" + driver;
      if (!x11.empty()) displays += ", DISPLAY=" + x11;
      if (!wayland.empty()) displays += ", WAYLAND_DISPLAY=" + wayland;
    }
    // Ctrl+C ends the program as usual; the close boxes are our quit requests.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click on a window that is not active acts at once, as players expect.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Our pixels are drawn in software already. An accelerated window
    // surface would make a new native window behind our back, which loses
    // a shaped window's shape and position.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!opened) {
      error_ = "cannot open the display (" + displays + "): " + SDL_GetError();
      SDL_ClearError();
      return false;
    }
    const char* video = SDL_GetCurrentVideoDriver();
    if (video != nullptr && std::strcmp(video, "x11") == 0) KeepXErrorsFromEndingTheProgram();
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      screenWidth_ = mode.w;
      screenHeight_ = mode.h;
    }
    SDL_StartTextInput();
    started_ = true;
    source_ = AddEventSource([this] { Poll(); });
    SetEventWaiter([this](const std::vector<WaitFd>& fds, int64_t timeoutMs) { Wait(fds, timeoutMs); });
    // Forms already shown (under another backend) get their windows now.
    for (Form* form : LoadedForms()) {
      if (form->Visible()) FormShown(*form);
    }
    return true;
  }

  void Stop() override {
    if (!started_) return;
    RemoveEventSource(source_);
    SetEventWaiter({});
    source_ = 0;
    displayFd_ = -1;
    for (auto& [id, w] : windows_) {
      if (w.window != nullptr) SDL_DestroyWindow(w.window);
    }
    windows_.clear();
    byWindowId_.clear();
    for (auto& [kind, cursor] : systemCursors_) SDL_FreeCursor(cursor);
    systemCursors_.clear();
    for (auto& [surface, entry] : customCursors_) SDL_FreeCursor(entry.cursor);
    customCursors_.clear();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    started_ = false;
  }

  // --- Forms -----------------------------------------------------------------

  void FormShown(Form& form) override {
    if (!started_) return;
    Window* w = Find(form.Id());
    if (w == nullptr) w = Create(form);
    if (w == nullptr) return;
    w->showSerial = ++showCounter_;
    w = Apply(form, *w);
    if (w == nullptr) return;
    formOrder_.clear();
    for (Form* f : LoadedForms()) formOrder_.push_back(f->Id());
    // An owned form stays above its owner.
    if (Form* owner = form.Owner()) KeepAbove(*w, *owner);
    Present(form, *w);
    SDL_ShowWindow(w->window);
    // Mapping a window may put it back where it was created (a shaped window
    // is made off the screen); it belongs where the form says.
    int x = 0, y = 0;
    SDL_GetWindowPosition(w->window, &x, &y);
    if (x != form.Left() || y != form.Top()) {
      EchoGuard guard(echo_);
      SDL_SetWindowPosition(w->window, form.Left(), form.Top());
    }
    SDL_RaiseWindow(w->window);
  }

  void FormFocused(Form& form) override {
    Window* w = Find(form.Id());
    if (w == nullptr) return;
    SDL_RaiseWindow(w->window);
    // Raising asks the window manager for the focus; this asks for the
    // keyboard outright (a window manager may still refuse either).
    if (SDL_SetWindowInputFocus(w->window) != 0) SDL_ClearError();
  }

  void FormHidden(Form& form) override {
    if (Window* w = Find(form.Id())) SDL_HideWindow(w->window);
    dialogs_.erase(form.Id());
  }

  void FormDestroyed(Form& form) override { Destroy(form.Id()); }

  void FormChanged(Form& form) override {
    if (echo_ > 0) return;
    Window* w = Find(form.Id());
    if (w == nullptr) return;
    w = Apply(form, *w);
    if (w == nullptr) return;
    w->dirty = true;
    // Brought to the front by code (ZOrder 0): the form moved to the end of
    // the form list past forms that were after it.
    std::vector<uint64_t> order;
    for (Form* f : LoadedForms()) order.push_back(f->Id());
    if (!order.empty() && order.back() == form.Id() && form.Visible()) {
      auto was = std::find(formOrder_.begin(), formOrder_.end(), form.Id());
      const bool passedOthers = was != formOrder_.end() && std::any_of(was + 1, formOrder_.end(), [&](uint64_t id) {
                                  return std::find(order.begin(), order.end(), id) != order.end();
                                });
      if (passedOthers) SDL_RaiseWindow(w->window);
    }
    formOrder_ = std::move(order);
  }

  void FormInvalidated(Form& form) override {
    if (Window* w = Find(form.Id())) w->dirty = true;
  }

  void FormAreaInvalidated(Form& form, const Rect& area) override {
    Window* w = Find(form.Id());
    if (w == nullptr || w->dirty || area.IsEmpty()) return;
    Rect& d = w->dirtyArea;
    d = d.IsEmpty() ? area
                    : Rect{std::min(d.Left, area.Left), std::min(d.Top, area.Top), std::max(d.Right, area.Right),
                           std::max(d.Bottom, area.Bottom)};
  }

  void SetPointer(Form&, int pointer, const Picture& icon) override {
    if (!started_) return;
    SDL_Cursor* cursor = pointer == vbCustom ? CustomCursor(icon) : SystemCursor(pointer);
    if (cursor == nullptr) cursor = SystemCursor(vbDefault);
    if (cursor != nullptr && cursor != SDL_GetCursor()) SDL_SetCursor(cursor);
  }

  void WaitForInput() override { WaitForEvents(kInputWaitMs); }

  void DialogOpened(DialogForm& box) override {
    dialogs_.insert(box.Id());
    Window* w = Find(box.Id());
    Form* owner = ActiveFormOtherThan(box);
    if (w != nullptr && owner != nullptr) KeepAbove(*w, *owner);
  }

  void DialogClosed(DialogForm& box, int) override { dialogs_.erase(box.Id()); }

  int32_t ScreenWidth() const override { return screenWidth_; }
  int32_t ScreenHeight() const override { return screenHeight_; }

  // The desktop's clipboard holds UTF-8 text with "\n" line breaks; game
  // text is Windows-1252 with "\r\n".
  void SetClipboardText(std::string_view text) override {
    if (!started_) return;
    std::string utf8;
    for (const char c : Win1252ToUtf8(text)) {
      if (c == '\n' && !utf8.empty() && utf8.back() == '\r') utf8.pop_back();
      utf8 += c;
    }
    if (SDL_SetClipboardText(utf8.c_str()) != 0) SDL_ClearError();
  }
  std::string ClipboardText() override {
    if (!started_) return {};
    // SDL waits for the clipboard's owner (a second at most, on X11) and
    // reads its whole text; of that, only the first megabyte is converted,
    // far more than a paste takes.
    constexpr size_t kReadLimit = size_t{1} << 20;
    char* utf8 = SDL_GetClipboardText();
    if (utf8 == nullptr) {
      SDL_ClearError();
      return {};
    }
    std::string_view view(utf8, strnlen(utf8, kReadLimit + 1));
    if (view.size() > kReadLimit) {
      size_t end = kReadLimit;
      while (end > 0 && (static_cast<unsigned char>(view[end]) & 0xC0) == 0x80) --end;
      view = view.substr(0, end);
    }
    std::string text = Utf8ToWin1252(view);
    SDL_free(utf8);
    return text;
  }
  std::string StartError() const override { return error_; }

  // --- For the public queries -----------------------------------------------

  bool Started() const { return started_; }

  bool Query(const Form& form, WindowInfo& info) {
    DropUnloaded();
    Window* w = Find(form.Id());
    if (w == nullptr) return false;
    info.windowId = w->windowId;
    SDL_GetWindowPosition(w->window, &info.x, &info.y);
    SDL_GetWindowSize(w->window, &info.width, &info.height);
    const uint32_t flags = SDL_GetWindowFlags(w->window);
    info.shown = (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
    info.borderless = (flags & SDL_WINDOW_BORDERLESS) != 0;
    info.opacityApplied = w->opacityApplied;
    info.shaped = w->shaped && w->shapeApplied;
    info.icon = w->appliedIcon.get();
    info.wholePresents = w->wholePresents;
    info.partPresents = w->partPresents;
    return true;
  }

  bool ReadPixels(const Form& form, Surface& out) {
    DropUnloaded();
    Window* w = Find(form.Id());
    if (w == nullptr) return false;
    SDL_Surface* shown = SDL_GetWindowSurface(w->window);
    if (shown == nullptr) {
      SDL_ClearError();
      return false;
    }
    out.Create(shown->w, shown->h);
    LockedPixels pixels;
    if (out.Lock(pixels) != DrawResult::Ok) return false;
    if (SDL_MUSTLOCK(shown)) SDL_LockSurface(shown);
    const int failed =
        SDL_ConvertPixels(shown->w, shown->h, shown->format->format, shown->pixels, shown->pitch,
                          SDL_PIXELFORMAT_RGB888, pixels.Bits, pixels.Pitch * static_cast<int>(sizeof(Pixel)));
    if (SDL_MUSTLOCK(shown)) SDL_UnlockSurface(shown);
    if (failed != 0) {
      SDL_ClearError();
      return false;
    }
    // The fourth byte of the window's pixels is padding.
    for (int32_t y = 0; y < pixels.Height; ++y) {
      for (int32_t x = 0; x < pixels.Width; ++x) pixels.Row(y)[x] &= 0x00FFFFFFu;
    }
    return true;
  }

  uint32_t WindowIdOf(const Form& form) {
    DropUnloaded();
    Window* w = Find(form.Id());
    return w == nullptr ? 0 : w->windowId;
  }

 private:
  struct CustomCursorEntry {
    Picture picture;  // kept alive: the key is its address
    SDL_Cursor* cursor = nullptr;
  };

  // Asks the window manager to keep the window above the owner's (where
  // the display has no such notion nothing changes).
  void KeepAbove(Window& w, const Form& owner) {
    Window* ow = Find(owner.Id());
    if (ow == nullptr || ow == &w || w.ownerId == owner.Id()) return;
    if (SDL_SetWindowModalFor(w.window, ow->window) == 0) {
      w.ownerId = owner.Id();
    } else {
      SDL_ClearError();
    }
  }

  Window* Find(uint64_t formId) {
    auto it = windows_.find(formId);
    return it == windows_.end() ? nullptr : &it->second;
  }

  Form* FormOfWindow(uint32_t windowId) {
    auto it = byWindowId_.find(windowId);
    if (it == byWindowId_.end()) return nullptr;
    Form* form = FindWidgetForm(it->second);
    return form != nullptr && form->IsLoaded() ? form : nullptr;
  }

  Form* ActiveFormOtherThan(const Form& form) {
    Form* active = ActiveForm();
    if (active != nullptr && active != &form) return active;
    Form* best = nullptr;
    uint64_t serial = 0;
    for (auto& [id, w] : windows_) {
      if (id == form.Id()) continue;
      Form* f = FindWidgetForm(id);
      if (f != nullptr && f->Visible() && w.showSerial > serial) {
        best = f;
        serial = w.showSerial;
      }
    }
    return best;
  }

  Window* Create(Form& form) {
    const std::string title = Win1252ToUtf8(form.Caption());
    const int width = std::max<int32_t>(1, form.Width());
    const int height = std::max<int32_t>(1, form.Height());
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (WantsBorderless(form)) flags |= SDL_WINDOW_BORDERLESS;
    if (WantsResizable(form)) flags |= SDL_WINDOW_RESIZABLE;
    if (!form.ShowInTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (form.BorderStyle == vbFixedToolWindow || form.BorderStyle == vbSizableToolWindow) flags |= SDL_WINDOW_UTILITY;
    Window w;
    if (WantsShape(form)) {
      // The colour key cuts the window: the display's shape extension, where
      // there is one. A shaped window is borderless and of fixed size.
      w.window = SDL_CreateShapedWindow(title.c_str(), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), flags & ~SDL_WINDOW_RESIZABLE);
      w.shaped = w.window != nullptr;
      if (w.window == nullptr) {
        shapeUnsupported_ = true;
        SDL_ClearError();
      }
    }
    if (w.window == nullptr) {
      w.window = SDL_CreateWindow(title.c_str(), form.Left(), form.Top(), width, height, flags);
    }
    if (w.window == nullptr) {
      std::fprintf(stderr, "KavrenGame: cannot open the window \"%s\": %s\n", title.c_str(), SDL_GetError());
      SDL_ClearError();
      return nullptr;
    }
    w.windowId = SDL_GetWindowID(w.window);
    w.appliedTitle = form.Caption();
    w.appliedBorderless = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_BORDERLESS) != 0;
    w.appliedResizable = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_RESIZABLE) != 0;
    byWindowId_[w.windowId] = form.Id();
    auto [it, inserted] = windows_.emplace(form.Id(), std::move(w));
    (void)inserted;
    return &it->second;
  }

  void Destroy(uint64_t formId) {
    auto it = windows_.find(formId);
    if (it == windows_.end()) return;
    byWindowId_.erase(it->second.windowId);
    if (it->second.window != nullptr) SDL_DestroyWindow(it->second.window);
    windows_.erase(it);
    dialogs_.erase(formId);
  }

  // Brings the window in line with the form: caption, border, geometry,
  // state and translucency. A change between shaped and plain needs a new
  // window, which is returned (nullptr when it cannot be made).
  Window* Apply(Form& form, Window& w) {
    if (WantsShape(form) != w.shaped && !(WantsShape(form) && shapeUnsupported_)) return Recreate(form);
    EchoGuard guard(echo_);
    if (w.appliedTitle != form.Caption()) {
      SDL_SetWindowTitle(w.window, Win1252ToUtf8(form.Caption()).c_str());
      w.appliedTitle = form.Caption();
    }
    if (Picture icon = form.Icon(); icon != w.appliedIcon) ApplyIcon(w, icon);
    if (!w.shaped) {
      if (w.appliedBorderless != WantsBorderless(form)) {
        SDL_SetWindowBordered(w.window, WantsBorderless(form) ? SDL_FALSE : SDL_TRUE);
        w.appliedBorderless = WantsBorderless(form);
      }
      if (w.appliedResizable != WantsResizable(form)) {
        SDL_SetWindowResizable(w.window, WantsResizable(form) ? SDL_TRUE : SDL_FALSE);
        w.appliedResizable = WantsResizable(form);
      }
    }
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    const int wantWidth = std::max<int32_t>(1, form.Width());
    const int wantHeight = std::max<int32_t>(1, form.Height());
    if (width != wantWidth || height != wantHeight) {
      SDL_SetWindowSize(w.window, wantWidth, wantHeight);
      w.shapeApplied = false;
      w.dirty = true;
    }
    SDL_GetWindowPosition(w.window, &x, &y);
    if (x != form.Left() || y != form.Top()) SDL_SetWindowPosition(w.window, form.Left(), form.Top());
    if (w.appliedState != form.WindowState()) {
      switch (form.WindowState()) {
        case vbMinimized: SDL_MinimizeWindow(w.window); break;
        case vbMaximized: SDL_MaximizeWindow(w.window); break;
        default: SDL_RestoreWindow(w.window); break;
      }
      w.appliedState = form.WindowState();
    }
    if (w.appliedOpacity != form.Opacity()) {
      // Recorded on the form either way; applied where the desktop can.
      w.opacityApplied = SDL_SetWindowOpacity(w.window, static_cast<float>(form.Opacity()) / 255.0f) == 0;
      if (!w.opacityApplied) SDL_ClearError();
      w.appliedOpacity = form.Opacity();
    }
    if (w.shaped) w.shapeApplied = false;  // the key colour may have changed
    return &w;
  }

  Window* Recreate(Form& form) {
    const bool visible = form.Visible();
    const uint64_t serial = Find(form.Id()) != nullptr ? Find(form.Id())->showSerial : 0;
    Destroy(form.Id());
    Window* w = Create(form);
    if (w == nullptr) return nullptr;
    w->showSerial = serial;
    // No recursion: the new window is shaped exactly when it can be.
    w = Apply(form, *w);
    if (w != nullptr && visible) {
      Present(form, *w);
      SDL_ShowWindow(w->window);
    }
    return w;
  }

  void ApplyIcon(Window& w, const Picture& icon) {
    w.appliedIcon = icon;
    SDL_Surface* image = SdlSurfaceOf(icon);
    if (image == nullptr) return;
    SDL_SetWindowIcon(w.window, image);
    SDL_FreeSurface(image);
  }

  // A picture as an SDL surface with an alpha channel: its colour-keyed
  // pixels see-through, the others opaque. nullptr when it cannot be made.
  static SDL_Surface* SdlSurfaceOf(const Picture& icon) {
    ReadOnlyPixels pixels;
    if (!icon || icon->IsEmpty() || icon->LockReadOnly(pixels) != DrawResult::Ok) return nullptr;
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, pixels.Width, pixels.Height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr) {
      SDL_ClearError();
      return nullptr;
    }
    const bool keyed = icon->HasColorKey();
    const Pixel key = icon->ColorKey();
    for (int32_t y = 0; y < pixels.Height; ++y) {
      const Pixel* src = pixels.Row(y);
      auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * image->pitch);
      for (int32_t x = 0; x < pixels.Width; ++x) {
        dst[x] = keyed && src[x] == key ? 0u : (0xFF000000u | (src[x] & 0x00FFFFFFu));
      }
    }
    return image;
  }

  // The form rendered whole, or only `area` of it over its last render;
  // nullptr when it cannot be drawn (said once on the standard error).
  const Surface* RenderOrReport(Form& form, const Rect* area) {
    try {
      return area == nullptr ? &form.Render() : &form.RenderArea(*area);
    } catch (const std::exception& e) {
      if (!renderFailureShown_) {
        std::fprintf(stderr, "KavrenGame: cannot draw the window \"%s\": %s\n", Win1252ToUtf8(form.Name()).c_str(),
                     e.what());
        renderFailureShown_ = true;
      }
      return nullptr;
    }
  }

  // Renders the form and copies it to its window.
  void Present(Form& form, Window& w) {
    w.dirty = false;
    w.dirtyArea = Rect{};
    w.presentedTo = nullptr;
    const Surface* rendered = RenderOrReport(form, nullptr);
    if (rendered == nullptr) return;
    ReadOnlyPixels pixels;
    if (rendered->LockReadOnly(pixels) != DrawResult::Ok) return;
    SDL_Surface* target = SDL_GetWindowSurface(w.window);
    if (target == nullptr) {
      SDL_ClearError();
      return;
    }
    if (w.shaped) ApplyShape(form, w, pixels);
    const int width = std::min(target->w, pixels.Width);
    const int height = std::min(target->h, pixels.Height);
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    if (target->w > pixels.Width || target->h > pixels.Height) {
      // The window is larger than the form for a moment (a resize on its
      // way): the rest is the form's back colour.
      const Color back = Color::FromRgb(form.BackColor());
      SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, back.R, back.G, back.B));
    }
    if (width > 0 && height > 0) {
      SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, pixels.Bits,
                        pixels.Pitch * static_cast<int>(sizeof(Pixel)), target->format->format, target->pixels,
                        target->pitch);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    ++w.wholePresents;
    if (SDL_UpdateWindowSurface(w.window) == 0) {
      w.presentedTo = target;
      w.presentedWidth = target->w;
      w.presentedHeight = target->h;
    }
  }

  // Paints only the dirty part of the form and sends only that part to the
  // window, over what the last whole present put there; the whole form when
  // that cannot be trusted (no whole present yet, the window surface made
  // anew or resized, a shaped window whose shape follows every pixel).
  void PresentArea(Form& form, Window& w) {
    const Rect area = w.dirtyArea;
    w.dirtyArea = Rect{};
    SDL_Surface* target = SDL_GetWindowSurface(w.window);
    if (target == nullptr) SDL_ClearError();
    if (w.shaped || target == nullptr || target != w.presentedTo || target->w != w.presentedWidth ||
        target->h != w.presentedHeight || target->w != form.Width() || target->h != form.Height() ||
        form.RenderedSurface().Width() != form.Width() || form.RenderedSurface().Height() != form.Height()) {
      Present(form, w);
      return;
    }
    const Surface* rendered = RenderOrReport(form, &area);
    if (rendered == nullptr) return;
    ReadOnlyPixels pixels;
    if (rendered->LockReadOnly(pixels) != DrawResult::Ok) return;
    const int left = std::max(area.Left, 0);
    const int top = std::max(area.Top, 0);
    const int right = std::min({area.Right, pixels.Width, target->w});
    const int bottom = std::min({area.Bottom, pixels.Height, target->h});
    if (right <= left || bottom <= top) return;
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    SDL_ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_RGB888, pixels.Row(top) + left,
                      pixels.Pitch * static_cast<int>(sizeof(Pixel)), target->format->format,
                      static_cast<uint8_t*>(target->pixels) + static_cast<std::ptrdiff_t>(top) * target->pitch +
                          static_cast<std::ptrdiff_t>(left) * target->format->BytesPerPixel,
                      target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    const SDL_Rect rect{left, top, right - left, bottom - top};
    ++w.partPresents;
    if (SDL_UpdateWindowSurfaceRects(w.window, &rect, 1) != 0) {
      SDL_ClearError();
      w.dirty = true;
    }
  }

  // The see-through pixels of a keyed form cut the window's shape; the shape
  // is sent again only when they change.
  void ApplyShape(Form& form, Window& w, const ReadOnlyPixels& pixels) {
    const Pixel key = PixelFromRgb(form.ColourKey());
    std::vector<uint8_t> mask(static_cast<size_t>(pixels.Width) * static_cast<size_t>(pixels.Height));
    size_t i = 0;
    for (int32_t y = 0; y < pixels.Height; ++y) {
      const Pixel* row = pixels.Row(y);
      for (int32_t x = 0; x < pixels.Width; ++x) mask[i++] = (row[x] & 0x00FFFFFFu) == key ? 1 : 0;
    }
    if (w.shapeApplied && mask == w.keyMask) return;
    SDL_Surface* shape =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Pixel*>(pixels.Bits), pixels.Width, pixels.Height, 32,
                                           pixels.Pitch * static_cast<int>(sizeof(Pixel)), SDL_PIXELFORMAT_RGB888);
    if (shape == nullptr) {
      SDL_ClearError();
      return;
    }
    SDL_WindowShapeMode mode;
    std::memset(&mode, 0, sizeof mode);
    mode.mode = ShapeModeColorKey;
    const Color c = Color::FromRgb(form.ColourKey());
    mode.parameters.colorKey = SDL_Color{c.R, c.G, c.B, 255};
    const bool ok = SDL_SetWindowShape(w.window, shape, &mode) == 0;
    SDL_FreeSurface(shape);
    if (!ok) SDL_ClearError();
    w.shapeApplied = ok;
    w.keyMask = std::move(mask);
    // A shaped window waits off the screen until it has its first shape.
    EchoGuard guard(echo_);
    SDL_SetWindowPosition(w.window, form.Left(), form.Top());
  }

  // An unloaded form that is not destroyed yet (one of ours still running a
  // handler, or a form the program owns itself) has no window any more.
  void DropUnloaded() {
    std::vector<uint64_t> gone;
    for (auto& [id, w] : windows_) {
      Form* form = FindWidgetForm(id);
      if (form == nullptr || !form->IsLoaded()) gone.push_back(id);
    }
    for (uint64_t id : gone) Destroy(id);
  }

  void PresentDirty() {
    DropUnloaded();
    std::vector<uint64_t> ids;
    for (auto& [id, w] : windows_) {
      if (w.dirty || !w.dirtyArea.IsEmpty()) ids.push_back(id);
    }
    for (uint64_t id : ids) {
      Window* w = Find(id);
      Form* form = FindWidgetForm(id);
      if (w == nullptr || form == nullptr || !form->IsLoaded() || !form->Visible()) continue;
      if (w->dirty) {
        Present(*form, *w);
      } else {
        PresentArea(*form, *w);
      }
    }
  }

  // --- Cursors -----------------------------------------------------------------

  SDL_Cursor* SystemCursor(int pointer) {
    SDL_SystemCursor kind = SDL_SYSTEM_CURSOR_ARROW;
    switch (pointer) {
      case vbCrosshair: kind = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
      case vbIbeam: kind = SDL_SYSTEM_CURSOR_IBEAM; break;
      case vbSizeAll: kind = SDL_SYSTEM_CURSOR_SIZEALL; break;
      case vbHourglass: kind = SDL_SYSTEM_CURSOR_WAIT; break;
      case vbArrowHourglass: kind = SDL_SYSTEM_CURSOR_WAITARROW; break;
      case vbNoDrop: kind = SDL_SYSTEM_CURSOR_NO; break;
      case vbHandPointer: kind = SDL_SYSTEM_CURSOR_HAND; break;
      default: kind = SDL_SYSTEM_CURSOR_ARROW; break;
    }
    auto it = systemCursors_.find(kind);
    if (it != systemCursors_.end()) return it->second;
    SDL_Cursor* cursor = SDL_CreateSystemCursor(kind);
    if (cursor == nullptr) {
      SDL_ClearError();
      return nullptr;
    }
    systemCursors_[kind] = cursor;
    return cursor;
  }

  SDL_Cursor* CustomCursor(const Picture& icon) {
    if (!icon || icon->IsEmpty()) return nullptr;
    auto it = customCursors_.find(icon.get());
    if (it != customCursors_.end() && it->second.picture == icon) return it->second.cursor;
    SDL_Surface* image = SdlSurfaceOf(icon);
    if (image == nullptr) return nullptr;
    int32_t hotX = 0, hotY = 0;
    CursorHotSpot(icon, hotX, hotY);
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    if (cursor == nullptr) {
      SDL_ClearError();
      return nullptr;
    }
    if (it != customCursors_.end()) {
      SDL_FreeCursor(it->second.cursor);
      customCursors_.erase(it);
    }
    customCursors_[icon.get()] = CustomCursorEntry{icon, cursor};
    return cursor;
  }

  // --- Events ------------------------------------------------------------------

  // The form that takes input now: the newest open modal form (a message or
  // input box, or a form shown modally), else nullptr when every form may.
  Form* ModalForm() {
    Form* best = nullptr;
    uint64_t serial = 0;
    for (auto& [id, w] : windows_) {
      Form* form = FindWidgetForm(id);
      if (form == nullptr || !form->IsLoaded() || !form->Visible()) continue;
      if ((dialogs_.count(id) != 0 || form->IsModal()) && w.showSerial >= serial) {
        best = form;
        serial = w.showSerial;
      }
    }
    return best;
  }

  // The form a pointer event of this window goes to, or nullptr when a modal
  // form keeps it from its window (which brings the modal form forward).
  Form* PointerTarget(uint32_t windowId) {
    Form* form = FormOfWindow(windowId);
    if (form == nullptr) return nullptr;
    Form* modal = ModalForm();
    if (modal != nullptr && modal != form) {
      if (Window* w = Find(modal->Id())) SDL_RaiseWindow(w->window);
      return nullptr;
    }
    return form;
  }

  Form* KeyTarget(uint32_t windowId) {
    if (Form* modal = ModalForm()) return modal;
    if (Form* form = FormOfWindow(windowId)) return form;
    Form* active = ActiveForm();
    return active != nullptr && active->IsLoaded() ? active : nullptr;
  }

  // Sleeps until the window system has input for us, a descriptor is ready
  // or the time is up. Events SDL has read already end the wait at once.
  void Wait(const std::vector<WaitFd>& fds, int64_t timeoutMs) {
    if (!started_) {
      PollWaitFds(fds, timeoutMs);
      return;
    }
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
    if (displayFd_ < 0) {
      for (auto& [id, w] : windows_) {
        displayFd_ = DisplayConnectionFd(w.window);
        if (displayFd_ >= 0) break;
      }
    }
    std::vector<WaitFd> all = fds;
    if (displayFd_ >= 0) {
      all.push_back(WaitFd{displayFd_, true, false});
    } else {
      timeoutMs = std::min(timeoutMs, kBlindWaitMs);
    }
    PollWaitFds(all, timeoutMs);
  }

  void Poll() {
    if (!started_) return;
    SDL_Event event;
    for (int n = 0; n < kEventsPerPoll && started_ && SDL_PollEvent(&event) == 1; ++n) Handle(event);
    if (started_) PresentDirty();
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
      case SDL_MOUSEMOTION: {
        Form* form = PointerTarget(e.motion.windowID);
        if (form != nullptr) {
          input::MouseMove(*form, e.motion.x, e.motion.y, ButtonsFromSdlState(e.motion.state),
                           ShiftFromSdl(SDL_GetModState()));
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.type == SDL_MOUSEBUTTONUP && SDL_CaptureMouse(SDL_FALSE) != 0) SDL_ClearError();
        const int button = ButtonFromSdl(e.button.button);
        if (button == 0) break;
        Form* form = PointerTarget(e.button.windowID);
        if (form == nullptr) break;
        const int shift = ShiftFromSdl(SDL_GetModState());
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          // The pressed control keeps the pointer until the release, even
          // outside the window.
          if (SDL_CaptureMouse(SDL_TRUE) != 0) SDL_ClearError();
          input::MouseDown(*form, e.button.x, e.button.y, button, shift, e.button.clicks >= 2 ? 2 : 1);
        } else {
          input::MouseUp(*form, e.button.x, e.button.y, button, shift);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.y == 0) break;
        Form* form = PointerTarget(e.wheel.windowID);
        if (form == nullptr) break;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        input::MouseWheel(*form, x, y, -notches * kWheelRows);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: HandleKey(e.key); break;
      case SDL_TEXTINPUT: {
        Form* form = KeyTarget(e.text.windowID);
        if (form == nullptr) break;
        const uint64_t formId = form->Id();
        for (char c : Utf8ToWin1252(e.text.text)) {
          Form* still = FindWidgetForm(formId);
          if (still == nullptr || !still->IsLoaded()) break;
          input::KeyPress(*still, static_cast<unsigned char>(c));
        }
        break;
      }
      default: break;  // SDL_QUIT: every window's close box has been handled already
    }
  }

  void HandleKey(const SDL_KeyboardEvent& key) {
    const int code = KeyCodeFromSdl(key.keysym.sym, key.keysym.scancode);
    if (code == 0) return;
    const int shift = ShiftFromSdl(key.keysym.mod);
    Form* form = KeyTarget(key.windowID);
    if (key.type == SDL_KEYUP) {
      heldKeys_.erase(code);
      if (form != nullptr) {
        input::KeyUp(*form, code, shift);
      } else {
        input::ReleaseKey(code);
      }
      return;
    }
    heldKeys_.insert(code);
    if (form == nullptr) return;
    const uint64_t formId = form->Id();
    input::KeyDown(*form, code, shift);
    // Keys that type a control character give no text of the window system.
    const int typed = ControlCharacterFor(code, shift);
    if (typed == 0) return;
    Form* still = FindWidgetForm(formId);
    if (still != nullptr && still->IsLoaded()) input::KeyPress(*still, typed);
  }

  static bool IsWhereWindowIs(const Window& w, int a, int b, bool size) {
    int x = 0, y = 0;
    if (size) {
      SDL_GetWindowSize(w.window, &x, &y);
    } else {
      SDL_GetWindowPosition(w.window, &x, &y);
    }
    return x == a && y == b;
  }

  void HandleWindowEvent(const SDL_WindowEvent& e) {
    const auto it = byWindowId_.find(e.windowID);
    if (it == byWindowId_.end()) return;
    const uint64_t formId = it->second;
    Form* form = FindWidgetForm(formId);
    if (form == nullptr || !form->IsLoaded()) return;
    Window* w = Find(formId);
    switch (e.event) {
      case SDL_WINDOWEVENT_CLOSE: {
        Form* modal = ModalForm();
        if (modal != nullptr && modal != form) break;  // the modal box answers first
        input::CloseBox(*form);
        break;
      }
      case SDL_WINDOWEVENT_EXPOSED:
        if (w != nullptr) w->dirty = true;
        break;
      case SDL_WINDOWEVENT_LEAVE: input::PointerLeft(*form); break;
      case SDL_WINDOWEVENT_MOVED:
        // Only where the window still is: an older report (a move of ours
        // that has been overtaken) is not the user's.
        if (w != nullptr && echo_ == 0 && (e.data1 != form->Left() || e.data2 != form->Top()) &&
            IsWhereWindowIs(*w, e.data1, e.data2, false)) {
          EchoGuard guard(echo_);
          form->Move(e.data1, e.data2);
        }
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (w == nullptr) break;
        w->dirty = true;
        w->shapeApplied = false;
        if (echo_ == 0 && (e.data1 != form->Width() || e.data2 != form->Height()) &&
            IsWhereWindowIs(*w, e.data1, e.data2, true)) {
          EchoGuard guard(echo_);
          form->Move(form->Left(), form->Top(), e.data1, e.data2);
        }
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED: {
        const int state = e.event == SDL_WINDOWEVENT_MINIMIZED   ? vbMinimized
                          : e.event == SDL_WINDOWEVENT_MAXIMIZED ? vbMaximized
                                                                 : vbNormal;
        if (w != nullptr) w->appliedState = state;
        if (echo_ == 0 && form->WindowState() != state) {
          EchoGuard guard(echo_);
          form->SetWindowState(state);
        }
        if (w != nullptr) w->dirty = true;
        break;
      }
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The user chose this window: it becomes the active form.
        if (form->Visible() && ActiveForm() != form && ModalForm() == nullptr) form->Show(vbModeless);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys held now come up where we cannot see them.
        for (int code : heldKeys_) input::ReleaseKey(code);
        heldKeys_.clear();
        break;
      default: break;
    }
  }

  bool started_ = false;
  std::string error_;
  EventSourceId source_ = 0;
  int displayFd_ = -1;  // the display connection, once a window has told it
  int32_t screenWidth_ = 1024;
  int32_t screenHeight_ = 768;
  std::unordered_map<uint64_t, Window> windows_;  // by form id
  std::unordered_map<uint32_t, uint64_t> byWindowId_;
  std::set<uint64_t> dialogs_;  // open message and input boxes
  std::set<int> heldKeys_;
  std::map<SDL_SystemCursor, SDL_Cursor*> systemCursors_;
  std::map<const Surface*, CustomCursorEntry> customCursors_;
  uint64_t showCounter_ = 0;
  std::vector<uint64_t> formOrder_;  // the form list at the last change
  int echo_ = 0;
  bool shapeUnsupported_ = false;
  bool renderFailureShown_ = false;
};

SdlDisplay& Display() {
  static auto* display = new SdlDisplay;
  return *display;
}

uint32_t WindowOf(const Form& form) {
  if (!Display().Started()) return 0;
  return Display().WindowIdOf(form);
}

}  // namespace

DisplayBackend* DisplayBackendInstance() { return &Display(); }

bool QueryWindow(const Form& form, WindowInfo& info) {
  if (!Display().Started()) return false;
  return Display().Query(form, info);
}

bool ReadWindowPixels(const Form& form, Surface& out) {
  if (!Display().Started()) return false;
  return Display().ReadPixels(form, out);
}

bool PushText(const Form& form, std::string_view utf8) {
  const uint32_t windowId = WindowOf(form);
  if (windowId == 0) return false;
  // One event holds up to 31 bytes; cut between characters.
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t end = std::min(utf8.size(), pos + SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
    while (end > pos && end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    if (end == pos) end = std::min(utf8.size(), pos + SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.timestamp = SDL_GetTicks();
    e.text.windowID = windowId;
    std::memcpy(e.text.text, utf8.data() + pos, end - pos);
    if (SDL_PushEvent(&e) < 0) return false;
    pos = end;
  }
  return true;
}

bool PushKey(const Form& form, std::string_view keyName, bool down, int shift) {
  const uint32_t windowId = WindowOf(form);
  if (windowId == 0) return false;
  const std::string name(keyName);
  const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  if (key == SDLK_UNKNOWN) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.windowID = windowId;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  Uint16 mod = KMOD_NONE;
  if ((shift & vbShiftMask) != 0) mod |= KMOD_LSHIFT;
  if ((shift & vbCtrlMask) != 0) mod |= KMOD_LCTRL;
  if ((shift & vbAltMask) != 0) mod |= KMOD_LALT;
  e.key.keysym.mod = mod;
  return SDL_PushEvent(&e) >= 0;
}

bool PushMouseButton(const Form& form, int32_t x, int32_t y, int button, bool down, int clicks) {
  const uint32_t windowId = WindowOf(form);
  if (windowId == 0) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.timestamp = SDL_GetTicks();
  e.button.windowID = windowId;
  e.button.button = button == vbRightButton    ? SDL_BUTTON_RIGHT
                    : button == vbMiddleButton ? SDL_BUTTON_MIDDLE
                                               : SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = static_cast<Uint8>(std::clamp(clicks, 1, 255));
  e.button.x = x;
  e.button.y = y;
  return SDL_PushEvent(&e) >= 0;
}

bool PushMouseMove(const Form& form, int32_t x, int32_t y, int buttons) {
  const uint32_t windowId = WindowOf(form);
  if (windowId == 0) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.timestamp = SDL_GetTicks();
  e.motion.windowID = windowId;
  Uint32 state = 0;
  if ((buttons & vbLeftButton) != 0) state |= SDL_BUTTON_LMASK;
  if ((buttons & vbRightButton) != 0) state |= SDL_BUTTON_RMASK;
  if ((buttons & vbMiddleButton) != 0) state |= SDL_BUTTON_MMASK;
  e.motion.state = state;
  e.motion.x = x;
  e.motion.y = y;
  return SDL_PushEvent(&e) >= 0;
}

bool PushCloseBox(const Form& form) {
  const uint32_t windowId = WindowOf(form);
  if (windowId == 0) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.timestamp = SDL_GetTicks();
  e.window.windowID = windowId;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  return SDL_PushEvent(&e) >= 0;
}

bool SetDesktopClipboard(std::string_view utf8) {
  if (!Display().Started()) return false;
  return SDL_SetClipboardText(std::string(utf8).c_str()) == 0;
}

std::string DesktopClipboard() {
  if (!Display().Started()) return {};
  char* utf8 = SDL_GetClipboardText();
  if (utf8 == nullptr) return {};
  std::string text(utf8);
  SDL_free(utf8);
  return text;
}

}  // namespace platform::sdl
