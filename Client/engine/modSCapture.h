// Pictures of what a window shows: the whole window (screenshot key F11) or
// a rectangle of it (F12). They are taken from the window's own rendered
// pixels, so they work the same with any display and without one.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/forms.h"

// The whole window, as large as the window. Nothing on failure.
platform::Picture CaptureWholeForm(platform::Form& form);
// The rectangle (left, top) width x height of the window's client area, in
// pixels. The picture always has the size asked; parts that lie outside the
// window are black. Nothing on failure or for a size below 1.
platform::Picture CaptureFormClient(platform::Form& form, int32_t left, int32_t top, int32_t width, int32_t height);
// The capture itself. Our windows have no frame of their own, so the whole
// window and its client area are the same pixels; `clientArea` is kept for
// the callers' sake.
platform::Picture CaptureWindowArea(platform::Form& form, bool clientArea, int32_t left, int32_t top, int32_t width,
                                    int32_t height);

// Saves a picture as a 24-bit bitmap file (a client path). Raises error 75
// when there is no picture or the file cannot be written.
void SavePictureAsBitmap(const platform::Picture& picture, std::string_view path);
