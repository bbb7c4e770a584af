/*
 * Copies a form's freshly rendered pixels into a separate picture and writes pictures out as
 * bitmap files. Both capture calls end in CaptureWindowArea, which reports failure as an empty
 * picture. SavePictureAsBitmap turns an empty picture into an error, so a capture can be handed to
 * it unchecked.
 */
#include "engine/modSCapture.h"

#include <exception>
#include <memory>

#include "platform/image.h"
#include "platform/surface.h"
#include "platform/vbruntime.h"

platform::Picture CaptureWindowArea(platform::Form& form, bool clientArea, int32_t left, int32_t top, int32_t width,
                                    int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  try {
    // Render now, so the picture holds what the window shows at this moment.
    const platform::Surface& shown = form.Render();
    // The picture has its own surface, so later renders of the form do not alter it.
    auto picture = std::make_shared<platform::Surface>(width, height);
    picture->BitBlt(0, 0, width, height, shown, left, top, platform::RasterOp::SrcCopy);
    return picture;
  } catch (const std::exception&) {
    return nullptr;
  }
}

platform::Picture CaptureWholeForm(platform::Form& form) {
  return CaptureWindowArea(form, false, 0, 0, form.Width(), form.Height());
}

platform::Picture CaptureFormClient(platform::Form& form, int32_t left, int32_t top, int32_t width, int32_t height) {
  return CaptureWindowArea(form, true, left, top, width, height);
}

void SavePictureAsBitmap(const platform::Picture& picture, std::string_view path) {
  if (!picture) platform::Raise(platform::ErrPathFileAccess);
  try {
    platform::SavePictureBmp(*picture, path);
  } catch (const platform::ImageError&) {
    platform::Raise(platform::ErrPathFileAccess);
  }
}
