// The appearance shop: a fixed picture of 59 characters, each under an
// invisible zone bound to one sprite number. A zone asks the server for that
// sprite ("SETSPRITE") and closes the window; the server decides and answers
// with "spritechange". "frmopen" shows the window; its load sends "258".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/forms.h"

// One zone of the picture, in twips from the client area's top-left corner.
struct SpriteZone {
  int32_t label;  // LabelN
  int32_t left, top, width, height;
  int32_t sprite;
};
// The 59 zones, Label1 to Label59 in order.
const std::vector<SpriteZone>& SpriteZones();

class Frmsprites : public platform::Form {
 public:
  Frmsprites();

  // Zone n (1..59) is the label "Label<n>".
  platform::Label& Zone(int32_t n) { return *zones_.at(static_cast<size_t>(n - 1)); }
  platform::Label labfermer{*this, "labfermer"};  // close zone

 private:
  void ZoneClicked(int32_t sprite);
  std::vector<std::unique_ptr<platform::Label>> zones_;
};

Frmsprites& frmsprites();

namespace sprite_text {
const std::string& AlreadyYours();  // "Tu as déjà cette apparence."
const std::string& Changed();       // "Ton apparence viens d'être changée"
const std::string& BuyQuestion();   // "Êtes-vous sur de vouloir acheter ce sprite?"
const std::string& BuyTitle();      // "Achat de Sprite"
const std::string& Unreachable();   // the server could not be reached
}  // namespace sprite_text
