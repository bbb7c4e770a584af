// The welcome window: a picture window shown beside the title window once a
// server has been chosen. Only the player's close box closes it.
#pragma once

#include "platform/forms.h"

class FrmSand : public platform::Form {
 public:
  FrmSand();
};

FrmSand& frmSand();
