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
