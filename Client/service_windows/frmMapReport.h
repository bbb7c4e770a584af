// The staff's map list: every map by number and name. The server's answer
// "mapreport" fills it and shows it; a double click on a row asks to be
// teleported to that map ("WARPTO").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms.h"

class FrmMapReport : public platform::Form {
 public:
  FrmMapReport();

  platform::ListBox lstIndex{*this, "lstIndex"};

  // Replaces the rows with "n: name" for maps 1, 2, ... (names trimmed).
  void Fill(const std::vector<std::string>& names);
};

FrmMapReport& frmMapReport();
