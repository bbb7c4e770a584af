// The welcome window: a picture window shown beside the title window once a
// server has been chosen. Only the player's close box closes it.
#pragma once

#include "platform/forms.h"

class FrmSand : public platform::Form {
 public:
  FrmSand();
  // Centred across the screen as designed, but clear of the title window:
  // above it, or below it when the screen has no room above, so the title
  // window never hides it.
  void PlaceBeside(const platform::Form& titleWindow);
};

FrmSand& frmSand();
