// The index list of the staff editors: the NPCs or the crafts by number and
// name, as the server listed them, and the request to edit the chosen one.
// The administration panel opens it on one of the two lists.
#pragma once

#include <string>
#include <string_view>

#include "platform/forms.h"

class FrmIndex : public platform::Form {
 public:
  FrmIndex();

  platform::Label Label1{*this, "Label1"};                // "Affichage de la liste des :"
  platform::Label LabEditChoose{*this, "LabEditChoose"};  // "PNJ", "crafts" or "n/a"
  platform::ListBox IstIndex{*this, "IstIndex"};          // row r is entry r + 1
  platform::CommandButton Command1{*this, "Command1"};    // the edit request
};

FrmIndex& frmIndex();

// What the index list holds.
enum class IndexListKind { NpcList, CraftList };

// Shows the index list on the NPCs ("023") or the crafts ("024"): asks the
// server for the list and names it in the window.
void ShowIndexList(IndexListKind kind);

// Fills the list from an "017" or "018" answer: `names` are the fields 2 to
// n of the packet; row k is "k : name" with the name trimmed.
void FillIndexList(const std::vector<std::string_view>& names);

// Asks the server for the definition of the selected row: "EDITNPC" or
// "EDITCRAFT" by the list's kind, with the entry number and no closing
// separator. With no row selected, or a list of neither kind, nothing is
// sent. The window stays open.
void RequestEditSelectedIndexEntry();
