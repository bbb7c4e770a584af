// What the forms tests share: a fake clock, and a clean slate after each
// test (no form left loaded, no posted input left waiting).
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#include "platform/pump.h"

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::headless::ClearDialogLog(); }
  void TearDown() override {
    while (!platform::LoadedForms().empty()) {
      platform::Form* form = platform::LoadedForms().front();
      form->OnQueryUnload = nullptr;
      form->OnUnload = nullptr;
      form->Unload();
    }
    platform::SetEndProgramHandler(nullptr);
    // Input posted to forms that are gone now finds nothing.
    for (int i = 0; i < 3; ++i) platform::DoEvents();
  }

  platform::FakeClock clock_;
};

namespace formstest {

// Pixels of colour `p` in `r` of a rendered window.
inline int CountPixels(const platform::Surface& s, const platform::Rect& r, platform::Pixel p) {
  int n = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) n += s.GetPixel(x, y) == p ? 1 : 0;
  return n;
}

// A press and release of the left button at one place of the window.
inline void Press(platform::Form& f, int32_t x, int32_t y) {
  platform::headless::MouseDown(f, x, y);
  platform::headless::MouseUp(f, x, y);
}

}  // namespace formstest
