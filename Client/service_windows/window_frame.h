// What the skinned windows share: the themed background, the mouse drag of
// borderless windows with its one drag state, translucency, select-all on
// focus, and the transparent click zones laid over button art.
//
// A borderless window derives from SkinnedWindow and, in its constructor,
// calls EnableWindowDrag() (presses on its controls never drag; only its
// free surface does). In its load it picks its picture:
//
//   class FrmShop : public SkinnedWindow {
//    public:
//     FrmShop() : SkinnedWindow("frmShop") {
//       BorderStyle = platform::vbBSNone;
//       Move(0, 0, Twips(10815), Twips(5685));
//       PlaceZone(Label7, 10440, 0, 375, 375);    // the close symbol
//       EnableWindowDrag();
//       OnLoad = [this] { LoadThemedBackground("\\Jeu\\magasin", kEveryPictureExtension); };
//     }
//   };
//
// A window that must do more on a pointer move (a hover box to hide) wires
// its own OnMouseMove and calls DragMove from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/modMain.h"  // WindowDragActive
#include "platform/forms.h"

// The drag under way (one for the whole client: the pressed window keeps the
// pointer until the release). The origin is the pressed point, relative to
// the window. WindowDragActive is cleared by Main at start-up.
extern int32_t WindowDragOriginX;
extern int32_t WindowDragOriginY;

// Layouts of the service windows are given in twips, 15 to a pixel.
constexpr int32_t Twips(int32_t twips) { return (twips * 2 + 15) / 30; }

// Extensions tried for a themed picture, in order: the last one found wins.
inline constexpr std::array<const char*, 4> kEveryPictureExtension{".gif", ".jpg", ".png", ".bmp"};
inline constexpr std::array<const char*, 3> kPictureExtensionsWithoutBmp{".gif", ".jpg", ".png"};

// Tries ThemeFolder + name + each extension in order under the program folder
// and returns the last picture that loaded: a later file that exists but is
// damaged keeps the picture of an earlier one. Nothing found: no picture. No
// message is ever shown.
platform::Picture FindThemedPicture(std::string_view name, std::span<const char* const> extensions);

// A picture at a fixed path relative to the program folder (beginning with a
// backslash), whatever the theme; no picture, and no message, when it is
// missing or unreadable.
platform::Picture LoadFixedPicture(std::string_view relativePath);

// Alpha 220 and the colour key RGB(255, 150, 150), as the translucent
// skinned windows use them.
void ApplySkinTranslucency(platform::Form& form);

// Selects the whole text whenever the box receives the focus, so typing
// replaces it (keeps any focus handler the box already had, run after).
void SelectAllOnFocus(platform::TextBox& box);

// A click zone over the button art of a background picture: a transparent
// label without caption at a rectangle given in twips, cut to its container
// where the rectangle reaches past the container's edge.
void PlaceZone(platform::Label& zone, int32_t left, int32_t top, int32_t width, int32_t height);
// Cuts a control's width and height so it ends inside its container (its
// position stays).
void KeepInsideContainer(platform::Control& control);

class SkinnedWindow : public platform::Form {
 public:
  explicit SkinnedWindow(std::string name);
  ~SkinnedWindow() override;

  // Hiding the window that is being dragged ends the drag.
  void Hide() override;

  // Makes the free surface drag the window with any mouse button.
  void EnableWindowDrag();
  // The three steps of the drag, for windows that wire their own handlers.
  // A press starts a drag at (x, y). A move with a button held moves the
  // window so that the pressed point stays under the pointer (after letting
  // pending messages run once: a release handled there ends the drag first);
  // a move with no button held ends a drag whose release was lost, without
  // moving. Every move, dragging or not, then brings back to the screen
  // centre a window whose left edge lies past the screen's right edge or
  // whose top lies past its bottom. A release ends the drag.
  void DragPress(int x, int y);
  void DragMove(int buttons, int x, int y);
  void DragRelease();

  // Sets the window's picture from FindThemedPicture; when nothing loads the
  // window keeps what it shows (its design colour). True when one loaded.
  bool LoadThemedBackground(std::string_view name, std::span<const char* const> extensions);
};

// Whether the drag under way belongs to `form` (tests, and windows that
// must know).
bool IsDraggingWindow(const platform::Form& form);
