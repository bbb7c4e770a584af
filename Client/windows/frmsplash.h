// The loading window: a borderless status box with a progress bar, shown
// while the client starts, connects and loads. Escape abandons what is under
// way and goes back to the menus.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/forms.h"

class FrmSplash : public platform::Form {
 public:
  FrmSplash();

  platform::Label Label1{*this, "Label1"};        // "Chargement des données en cours..."
  platform::Label lblStatus{*this, "lblStatus"};  // written by SetSplashStatus
  platform::Shape Shape1{*this, "Shape1"};        // the progress bar

  // The bar's width is kept in twips, the unit its callers count in (it
  // starts at 255 and grows by steps of 400); the shape shows it in pixels.
  int32_t ProgressTwips() const { return progressTwips_; }
  void SetProgressTwips(int32_t twips);
  void GrowProgress(int32_t twips) { SetProgressTwips(progressTwips_ + twips); }

 private:
  void LoadThemeColours();
  void EscapePressed();
  int32_t progressTwips_ = 0;
};

FrmSplash& frmsplash();

// Twips to pixels (15 twips a pixel), rounded to the nearest pixel.
inline int32_t TwipsToPixels(int32_t twips) { return (twips >= 0 ? twips + 7 : twips - 7) / 15; }
