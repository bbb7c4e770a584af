// Editing a text box as the player does it on the desktop: Shift with the
// caret keys selects, a plain caret key ends the selection, what is typed
// replaces it, the clipboard keys copy, cut and paste within the box's
// limits; a locked box only selects and copies, a password box never gives
// its text away. Then the same with the mouse: a drag, Shift with a press
// and a double click select.
#include <functional>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"

using namespace platform;

namespace {

// Shared by the boxes and by PointOf, which measures text with it to find where to press. A box
// drawn in another font would get its presses on the wrong characters.
const FontInfo kFont{"DejaVu Sans", 12};

// Stacks seven boxes, each with a different mix of limits: plain, cut at 16 characters, masked,
// locked, multi-line, rich with the same limit, and rich and locked. These settings are made once,
// here; the tests share the form and change only texts, selections, handlers and CaretKeys, so
// whatever a test leaves behind in those is still there for the next case.
class FrmEdit : public Form {
 public:
  FrmEdit() : Form("frmEdit") {
    Move(0, 0, 400, 360);
    line.Move(10, 10, 300, 24);
    limited.Move(10, 40, 300, 24);
    // Two more than the 14 characters of kSalut, so a paste of "123456" at its end has room for
    // "12" only.
    limited.SetMaxLength(16);
    password.Move(10, 70, 300, 24);
    password.PasswordChar = '*';
    locked.Move(10, 100, 300, 24);
    locked.Locked = true;
    lines.Move(10, 130, 300, 70);
    lines.MultiLine = true;
    rich.Move(10, 210, 300, 60);
    // The same limit as the plain limited box, so both kinds of box are held to the same result
    // for the same paste.
    rich.MaxLength = 16;
    history.Move(10, 280, 300, 60);
    history.Locked = true;
    for (Control* c : std::vector<Control*>{&line, &limited, &password, &locked, &lines, &rich, &history}) {
      c->SetFont(kFont);
    }
  }
  TextBox line{*this, "line"};
  TextBox limited{*this, "limited"};
  TextBox password{*this, "password"};
  TextBox locked{*this, "locked"};
  TextBox lines{*this, "lines"};
  RichTextBox rich{*this, "rich"};
  RichTextBox history{*this, "history"};
};

FrmEdit& frmEdit() { return FormInstance<FrmEdit>(); }

// Lets a table of cases name a box without holding a reference to it; BoxOf turns the name into
// the form's member when the case runs.
enum class Kind { Line, Limited, Password, Locked, Lines, Rich, History };

// One of the form's boxes seen through what the cases need of it.
struct Box {
  // Not owned: the box belongs to the form, and a Box must not be used after the form is gone. The
  // focus and the position are reached through this pointer, the text and the selection through
  // the functions below.
  Control* control;
  std::function<const std::string&()> text;
  std::function<void(const std::string&)> setText;
  // The caret is kept apart from the selection because it can sit at either end of it: characters
  // 2 to 9 selected leftwards have start 2, length 7 and caret 2, selected rightwards the caret is
  // 9.
  std::function<int32_t()> selStart, selLength, caret;
  std::function<void(int32_t, int32_t)> select;
  // Replaces the box's handler; a null one leaves the box without any.
  std::function<void(std::function<void()>)> onChange;
};

// Wraps a box of either type in the same set of functions, so one loop can drive text boxes and
// rich text boxes alike. The functions hold the box by reference and read it at each call, so they
// give its present state and not that of the moment of wrapping.
template <class T>
Box BoxOf(T& b) {
  // The text function spells out its return type because a lambda would otherwise return the
  // string by value, and the std::function would then hand out a reference to a temporary.
  return Box{&b,
             [&b]() -> const std::string& { return b.Text(); },
             [&b](const std::string& t) { b.SetText(t); },
             [&b] { return b.SelStart(); },
             [&b] { return b.SelLength(); },
             [&b] { return b.Caret(); },
             [&b](int32_t start, int32_t length) {
               // The start goes in before the length, which is counted from it.
               b.SetSelStart(start);
               b.SetSelLength(length);
             },
             [&b](std::function<void()> f) { b.OnChange = std::move(f); }};
}

// Picks the member that a kind names and wraps it with the template above.
Box BoxOf(FrmEdit& f, Kind kind) {
  switch (kind) {
    case Kind::Line: return BoxOf(f.line);
    case Kind::Limited: return BoxOf(f.limited);
    case Kind::Password: return BoxOf(f.password);
    case Kind::Locked: return BoxOf(f.locked);
    case Kind::Lines: return BoxOf(f.lines);
    case Kind::Rich: return BoxOf(f.rich);
    case Kind::History: return BoxOf(f.history);
  }
  // No enumerator gets here; the line gives the function a result on the path left after the
  // switch.
  return BoxOf(f.line);
}

// A key pressed (with its shift state) or a text typed.
struct Step {
  // Read only when typed is null; a step with a text ignores both the key and the shift state.
  int key = 0;
  int shift = 0;
  const char* typed = nullptr;
};
// A key step. Shift states are masks, so Ctrl with Shift is passed as kCtrl | kShift.
Step K(int key, int shift = 0) { return Step{key, shift, nullptr}; }
// A typing step. Only loops that look at typed can take it: the two tests about caret keys press
// step.key directly, and there a typed step would be sent as key 0.
Step T(const char* text) { return Step{0, 0, text}; }

constexpr int kShift = vbShiftMask;
constexpr int kCtrl = vbCtrlMask;
// Key codes of letters are those of the capitals. A small 'c' is 99, which as a key code is a key
// of the numeric pad.
constexpr int kKeyC = 'C', kKeyV = 'V', kKeyX = 'X', kKeyA = 'A';

// Fourteen characters, with the spaces at 5 and 9 and "amis" from 10 to the end.
const std::string kSalut = "Salut les amis";       // "les" is [6, 9)
// Each line break takes two positions, so 5 and 11 fall inside a break and the whole text is 14
// long. The third line has only two characters: its end, 14, is what column 2 of the line above
// leads down to.
const std::string kDigits = "1234\r\n5678\r\n90";  // lines at 0, 6 and 12

// One row of the key table: the box and its state before, the steps, and the state expected after.
// The rows are filled by position, so a field added in the middle shifts the values of every row
// below it.
struct KeyCase {
  const char* what;
  Kind kind;
  std::string text;
  int32_t selStart, selLength;  // set from code: the caret at the selection's end
  std::string clipboard;
  std::vector<Step> steps;
  std::string textAfter;
  // The start is the lower end whichever way the selection was made. Shift+Home from 8 gives start
  // 0, length 8 and caret 0, while Shift+End from 6 gives start 6, length 8 and caret 14.
  int32_t selStartAfter, selLengthAfter, caretAfter;
  std::string clipboardAfter;
  // Typing counts one event for each character, even over a selection: "tous" over "les" gives 4,
  // not 5, as the first letter replaces the selection in a single change. A cut or a paste is one
  // event whatever its length, and a key that changes nothing gives none.
  int changes;  // OnChange events
};

}  // namespace

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class TextEditTest : public FormsTest {};

// Runs the table below on one form. Each row sets the text, the focus, the selection and the
// clipboard for itself, so rows can be added or reordered freely.
TEST_F(TextEditTest, KeysSelectReplaceAndUseTheClipboard) {
  // The limits can be checked by hand. "Bonjour Kavren" over the first 5 characters of kSalut,
  // with a limit of 16, has room for 16 - (14 - 5) = 7 characters, hence "Bonjour". The multi-line
  // paste has four letters and three breaks, each stored as CR LF: 4 + 3 * 2 = 10 positions, which
  // takes the caret from 14 to 24.
  const std::vector<KeyCase> cases = {
      // Selecting with Shift, from where the selection began.
      {"Shift+Home selects back to the start",
       Kind::Line,
       kSalut,
       8,
       0,
       "",
       {K(vbKeyHome, kShift)},
       kSalut,
       0,
       8,
       0,
       "",
       0},
      {"Shift+End selects to the end", Kind::Line, kSalut, 6, 0, "", {K(vbKeyEnd, kShift)}, kSalut, 6, 8, 14, "", 0},
      {"Shift+Left twice selects two characters",
       Kind::Line,
       kSalut,
       14,
       0,
       "",
       {K(vbKeyLeft, kShift), K(vbKeyLeft, kShift)},
       kSalut,
       12,
       2,
       12,
       "",
       0},
      {"Shift+Left takes back a Shift+Right",
       Kind::Line,
       kSalut,
       3,
       0,
       "",
       {K(vbKeyRight, kShift), K(vbKeyLeft, kShift)},
       kSalut,
       3,
       0,
       3,
       "",
       0},
      {"Shift+Right after Shift+Home shrinks the selection from the start",
       Kind::Line,
       kSalut,
       8,
       0,
       "",
       {K(vbKeyHome, kShift), K(vbKeyRight, kShift)},
       kSalut,
       1,
       7,
       1,
       "",
       0},
      {"Ctrl+A selects the whole text", Kind::Line, kSalut, 3, 0, "", {K(kKeyA, kCtrl)}, kSalut, 0, 14, 14, "", 0},
      // A plain caret key ends the selection.
      {"Left ends a selection at its start", Kind::Line, kSalut, 6, 3, "", {K(vbKeyLeft)}, kSalut, 6, 0, 6, "", 0},
      {"Right ends a selection at its end", Kind::Line, kSalut, 6, 3, "", {K(vbKeyRight)}, kSalut, 9, 0, 9, "", 0},
      {"Home ends a selection at the start", Kind::Line, kSalut, 6, 3, "", {K(vbKeyHome)}, kSalut, 0, 0, 0, "", 0},
      {"End ends a selection at the end", Kind::Line, kSalut, 6, 3, "", {K(vbKeyEnd)}, kSalut, 14, 0, 14, "", 0},
      // What is typed replaces the selection.
      {"typing replaces the selection", Kind::Line, kSalut, 6, 3, "", {T("tous")}, "Salut tous amis", 10, 0, 10, "", 4},
      {"Backspace removes the selection", Kind::Line, kSalut, 0, 6, "", {K(vbKeyBack)}, "les amis", 0, 0, 0, "", 1},
      {"Delete removes the selection", Kind::Line, kSalut, 5, 4, "", {K(vbKeyDelete)}, "Salut amis", 5, 0, 5, "", 1},
      {"typing over a selection made with Shift+Home",
       Kind::Line,
       kSalut,
       9,
       0,
       "",
       {K(vbKeyHome, kShift), T("Bonjour")},
       "Bonjour amis",
       7,
       0,
       7,
       "",
       7},
      // The clipboard.
      {"Ctrl+C copies the selection", Kind::Line, kSalut, 6, 3, "avant", {K(kKeyC, kCtrl)}, kSalut, 6, 3, 9, "les", 0},
      {"Ctrl+Insert copies the selection",
       Kind::Line,
       kSalut,
       6,
       3,
       "avant",
       {K(vbKeyInsert, kCtrl)},
       kSalut,
       6,
       3,
       9,
       "les",
       0},
      {"a copy of nothing keeps the clipboard",
       Kind::Line,
       kSalut,
       6,
       0,
       "avant",
       {K(kKeyC, kCtrl)},
       kSalut,
       6,
       0,
       6,
       "avant",
       0},
      {"Ctrl+X cuts the selection",
       Kind::Line,
       kSalut,
       5,
       4,
       "avant",
       {K(kKeyX, kCtrl)},
       "Salut amis",
       5,
       0,
       5,
       " les",
       1},
      {"Shift+Delete cuts the selection",
       Kind::Line,
       kSalut,
       5,
       4,
       "avant",
       {K(vbKeyDelete, kShift)},
       "Salut amis",
       5,
       0,
       5,
       " les",
       1},
      {"Shift+Delete with nothing selected deletes a character",
       Kind::Line,
       kSalut,
       0,
       0,
       "avant",
       {K(vbKeyDelete, kShift)},
       "alut les amis",
       0,
       0,
       0,
       "avant",
       1},
      {"Ctrl+V pastes over the selection",
       Kind::Line,
       kSalut,
       6,
       3,
       "mes",
       {K(kKeyV, kCtrl)},
       "Salut mes amis",
       9,
       0,
       9,
       "mes",
       1},
      {"Shift+Insert pastes at the caret",
       Kind::Line,
       kSalut,
       14,
       0,
       " !",
       {K(vbKeyInsert, kShift)},
       "Salut les amis !",
       16,
       0,
       16,
       " !",
       1},
      {"a copy pasted back",
       Kind::Line,
       kSalut,
       0,
       5,
       "",
       {K(kKeyC, kCtrl), K(vbKeyEnd), K(kKeyV, kCtrl)},
       "Salut les amisSalut",
       19,
       0,
       19,
       "Salut",
       1},
      {"a single-line box pastes the first line only",
       Kind::Line,
       kSalut,
       6,
       3,
       "mes\r\nchers",
       {K(kKeyV, kCtrl)},
       "Salut mes amis",
       9,
       0,
       9,
       "mes\r\nchers",
       1},
      {"a lone line feed ends the first line too",
       Kind::Line,
       kSalut,
       14,
       0,
       "A\nB",
       {K(kKeyV, kCtrl)},
       "Salut les amisA",
       15,
       0,
       15,
       "A\nB",
       1},
      {"a pasted tab is a space and other control characters go",
       Kind::Line,
       kSalut,
       14,
       0,
       "a\tb\001c",
       {K(kKeyV, kCtrl)},
       "Salut les amisa bc",
       18,
       0,
       18,
       "a\tb\001c",
       1},
      {"an empty clipboard pastes nothing", Kind::Line, kSalut, 6, 3, "", {K(kKeyV, kCtrl)}, kSalut, 6, 3, 9, "", 0},
      // The box's limits hold for what is pasted.
      {"a paste is cut at MaxLength",
       Kind::Limited,
       kSalut,
       14,
       0,
       "123456",
       {K(kKeyV, kCtrl)},
       "Salut les amis12",
       16,
       0,
       16,
       "123456",
       1},
      {"a paste over a selection keeps to MaxLength",
       Kind::Limited,
       kSalut,
       0,
       5,
       "Bonjour Kavren",
       {K(kKeyV, kCtrl)},
       "Bonjour les amis",
       7,
       0,
       7,
       "Bonjour Kavren",
       1},
      {"a full box takes nothing more",
       Kind::Limited,
       "Salut les amis!!",
       16,
       0,
       "x",
       {K(kKeyV, kCtrl)},
       "Salut les amis!!",
       16,
       0,
       16,
       "x",
       0},
      // A password box never gives its text to the clipboard.
      {"a password is selected but not copied",
       Kind::Password,
       "secret",
       0,
       0,
       "avant",
       {K(kKeyA, kCtrl), K(kKeyC, kCtrl), K(vbKeyInsert, kCtrl)},
       "secret",
       0,
       6,
       6,
       "avant",
       0},
      {"a password is not cut",
       Kind::Password,
       "secret",
       0,
       6,
       "avant",
       {K(kKeyX, kCtrl), K(vbKeyDelete, kShift)},
       "secret",
       0,
       6,
       6,
       "avant",
       0},
      {"a password is pasted",
       Kind::Password,
       "secret",
       0,
       6,
       "motdepasse",
       {K(kKeyV, kCtrl)},
       "motdepasse",
       10,
       0,
       10,
       "motdepasse",
       1},
      // A locked box selects and copies, and changes nothing.
      {"a locked box selects with Shift+Home and copies",
       Kind::Locked,
       kSalut,
       14,
       0,
       "avant",
       {K(vbKeyHome, kShift), K(kKeyC, kCtrl)},
       kSalut,
       0,
       14,
       0,
       kSalut,
       0},
      {"a locked box never cuts",
       Kind::Locked,
       kSalut,
       0,
       5,
       "avant",
       {K(kKeyX, kCtrl), K(vbKeyDelete, kShift)},
       kSalut,
       0,
       5,
       5,
       "avant",
       0},
      {"a locked box never pastes",
       Kind::Locked,
       kSalut,
       0,
       5,
       "x",
       {K(kKeyV, kCtrl), K(vbKeyInsert, kShift)},
       kSalut,
       0,
       5,
       5,
       "x",
       0},
      {"a locked box keeps its text under typing",
       Kind::Locked,
       kSalut,
       0,
       5,
       "",
       {T("z"), K(vbKeyBack), K(vbKeyDelete)},
       kSalut,
       0,
       5,
       5,
       "",
       0},
      // Many lines.
      {"Shift+Up selects to the same place of the line above",
       Kind::Lines,
       kDigits,
       8,
       0,
       "",
       {K(vbKeyUp, kShift)},
       kDigits,
       2,
       6,
       2,
       "",
       0},
      {"Shift+Down selects to the same place of the line below",
       Kind::Lines,
       kDigits,
       1,
       0,
       "",
       {K(vbKeyDown, kShift)},
       kDigits,
       1,
       6,
       7,
       "",
       0},
      {"Home keeps to the caret's line", Kind::Lines, kDigits, 8, 0, "", {K(vbKeyHome)}, kDigits, 6, 0, 6, "", 0},
      {"Shift+End selects to the end of the caret's line",
       Kind::Lines,
       kDigits,
       7,
       0,
       "",
       {K(vbKeyEnd, kShift)},
       kDigits,
       7,
       3,
       10,
       "",
       0},
      {"Ctrl+Home goes to the text's start",
       Kind::Lines,
       kDigits,
       8,
       0,
       "",
       {K(vbKeyHome, kCtrl)},
       kDigits,
       0,
       0,
       0,
       "",
       0},
      {"Ctrl+Shift+End selects to the text's end",
       Kind::Lines,
       kDigits,
       8,
       0,
       "",
       {K(vbKeyEnd, kCtrl | kShift)},
       kDigits,
       8,
       6,
       14,
       "",
       0},
      {"Left steps over a line break whole", Kind::Lines, kDigits, 6, 0, "", {K(vbKeyLeft)}, kDigits, 4, 0, 4, "", 0},
      {"Shift+Right selects a line break whole",
       Kind::Lines,
       kDigits,
       4,
       0,
       "",
       {K(vbKeyRight, kShift)},
       kDigits,
       4,
       2,
       6,
       "",
       0},
      {"Backspace at a line's start removes the break whole",
       Kind::Lines,
       kDigits,
       6,
       0,
       "",
       {K(vbKeyBack)},
       "12345678\r\n90",
       4,
       0,
       4,
       "",
       1},
      {"a multi-line paste keeps its lines, each break as CR LF",
       Kind::Lines,
       kDigits,
       14,
       0,
       "a\nb\rc\r\nd",
       {K(kKeyV, kCtrl)},
       kDigits + "a\r\nb\r\nc\r\nd",
       24,
       0,
       24,
       "a\nb\rc\r\nd",
       1},
      // Rich text boxes.
      {"Shift+Home in a rich box", Kind::Rich, kSalut, 8, 0, "", {K(vbKeyHome, kShift)}, kSalut, 0, 8, 0, "", 0},
      {"typing replaces a rich box's selection",
       Kind::Rich,
       kSalut,
       6,
       3,
       "",
       {T("mes")},
       "Salut mes amis",
       9,
       0,
       9,
       "",
       3},
      {"a rich box cuts and pastes",
       Kind::Rich,
       kSalut,
       6,
       3,
       "",
       {K(kKeyX, kCtrl), K(vbKeyEnd), K(kKeyV, kCtrl)},
       "Salut  amisles",
       14,
       0,
       14,
       "les",
       2},
      {"a paste keeps to a rich box's MaxLength",
       Kind::Rich,
       kSalut,
       14,
       0,
       "123456",
       {K(vbKeyInsert, kShift)},
       "Salut les amis12",
       16,
       0,
       16,
       "123456",
       1},
      {"Shift+Up in a rich box", Kind::Rich, kDigits, 8, 0, "", {K(vbKeyUp, kShift)}, kDigits, 2, 6, 2, "", 0},
      {"the chat history selects with Shift+End and copies",
       Kind::History,
       kSalut,
       6,
       0,
       "avant",
       {K(vbKeyEnd, kShift), K(kKeyC, kCtrl)},
       kSalut,
       6,
       8,
       14,
       "les amis",
       0},
      {"the chat history never cuts nor pastes",
       Kind::History,
       kSalut,
       6,
       3,
       "avant",
       {K(kKeyX, kCtrl), K(vbKeyDelete, kShift), K(kKeyV, kCtrl), K(vbKeyInsert, kShift), T("z")},
       kSalut,
       6,
       3,
       9,
       "avant",
       0},
  };
  FrmEdit& f = frmEdit();
  f.Show();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Box box = BoxOf(f, c.kind);
    // With no handler in place, nothing that the setup does to the text can be counted as a
    // change.
    box.onChange(nullptr);
    box.setText(c.text);
    // Keys are sent to the form and not to a box, so the focus decides which box gets them. The
    // selection is set after it, so that whatever taking the focus does to a selection cannot
    // alter the starting state.
    box.control->SetFocus();
    box.select(c.selStart, c.selLength);
    // Set even when the case wants it empty: the clipboard outlives a case and would still hold
    // what the one before copied.
    SetClipboardText(c.clipboard);
    int changes = 0;
    // Installed last, so only the steps are counted.
    box.onChange([&] { ++changes; });
    for (const Step& s : c.steps) {
      // A typed text goes in as characters, the rest as key presses with their shift state.
      if (s.typed != nullptr) {
        headless::TypeText(f, s.typed);
      } else {
        headless::PressKey(f, s.key, s.shift);
      }
    }
    // The handler refers to this pass's counter, so it must be gone before the pass ends; the next
    // change of this box's text would otherwise write to a variable that no longer exists.
    box.onChange(nullptr);
    EXPECT_EQ(box.text(), c.textAfter);
    EXPECT_EQ(box.selStart(), c.selStartAfter);
    EXPECT_EQ(box.selLength(), c.selLengthAfter);
    EXPECT_EQ(box.caret(), c.caretAfter);
    // Compared in every case, also where no clipboard key is pressed, so a key that copies or cuts
    // when it should not is noticed.
    EXPECT_EQ(ClipboardText(), c.clipboardAfter);
    EXPECT_EQ(changes, c.changes);
  }
}

// A window that steers with the caret keys too keeps them from its boxes:
// in one whose arrows only move the caret, Shift or Ctrl with an arrow
// moves it as the arrow alone does (a selection made otherwise ends), while
// Shift with Home or End and Ctrl+A still select; in one that takes none of
// them, the caret and the view stay where they were, and Ctrl+A and Ctrl+C
// still select and copy. Other boxes keep the desktop's keys.
TEST_F(TextEditTest, ABoxLeavesTheCaretKeysToItsWindowAsItsCaretKeysSay) {
  // Has no text or clipboard fields, as the text is fixed by the kind of box: kDigits for the
  // multi-line one, kSalut for the others.
  struct Case {
    const char* what;
    Kind kind;
    CaretKeyUse use;
    int32_t selStart, selLength;
    // Key steps only, since the loop below does not look at typed.
    std::vector<Step> steps;
    int32_t selStartAfter, selLengthAfter, caretAfter;
  };
  const int32_t end = static_cast<int32_t>(kSalut.size());
  // With ArrowsMove, three Left and one Right from 14 pass 13, 12, 11 and end at 12, with nothing
  // selected. Ctrl does not make an arrow jump by words either: Right, Left, Right from 3 pass 4
  // and 3 and end at 4. Down twice from 2 in kDigits goes to 8 and then to 14, the same column on
  // each line.
  const std::vector<Case> cases = {
      {"Shift with the arrows selects by default",
       Kind::Line,
       CaretKeyUse::Edit,
       end,
       0,
       {K(vbKeyLeft, kShift), K(vbKeyLeft, kShift), K(vbKeyLeft, kShift)},
       end - 3,
       3,
       end - 3},
      {"Shift with the arrows only moves the caret",
       Kind::Line,
       CaretKeyUse::ArrowsMove,
       end,
       0,
       {K(vbKeyLeft, kShift), K(vbKeyLeft, kShift), K(vbKeyLeft, kShift), K(vbKeyRight, kShift)},
       end - 2,
       0,
       end - 2},
      {"Ctrl and Shift with the arrows only move the caret",
       Kind::Line,
       CaretKeyUse::ArrowsMove,
       3,
       0,
       {K(vbKeyRight, kShift | kCtrl), K(vbKeyLeft, kCtrl), K(vbKeyRight, kShift | kCtrl)},
       4,
       0,
       4},
      {"Shift with an arrow ends a selection as the arrow alone does",
       Kind::Line,
       CaretKeyUse::ArrowsMove,
       6,
       3,
       {K(vbKeyLeft, kShift)},
       6,
       0,
       6},
      {"Shift with Home still selects where the arrows only move",
       Kind::Line,
       CaretKeyUse::ArrowsMove,
       8,
       0,
       {K(vbKeyHome, kShift)},
       0,
       8,
       0},
      {"Shift with End and Ctrl+A still select where the arrows only move",
       Kind::Line,
       CaretKeyUse::ArrowsMove,
       6,
       0,
       {K(vbKeyEnd, kShift), K(vbKeyLeft), K(kKeyA, kCtrl)},
       0,
       end,
       end},
      {"Up and Down move in a multi-line box whose arrows only move",
       Kind::Lines,
       CaretKeyUse::ArrowsMove,
       2,
       0,
       {K(vbKeyDown, kShift), K(vbKeyDown, kShift)},
       14,
       0,
       14},
      {"no caret key moves a box that takes none",
       Kind::Line,
       CaretKeyUse::None,
       6,
       3,
       {K(vbKeyLeft), K(vbKeyRight, kShift), K(vbKeyHome), K(vbKeyEnd, kShift), K(vbKeyUp), K(vbKeyDown, kCtrl)},
       6,
       3,
       9},
      {"Ctrl+A selects a box that takes no caret key",
       Kind::History,
       CaretKeyUse::None,
       2,
       0,
       {K(vbKeyEnd, kCtrl), K(kKeyA, kCtrl)},
       0,
       end,
       end},
  };
  FrmEdit& f = frmEdit();
  f.Show();
  // Set once, before the loop, which leaves this box's text alone; the keys in these cases do not
  // change it.
  f.lines.SetText(kDigits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box box = BoxOf(f, c.kind);
    // CaretKeys is reached through EditBox, while a Box holds a plain Control. Should the cast
    // fail, the assertion leaves the test before the pointer is used.
    auto* edit = dynamic_cast<EditBox*>(box.control);
    ASSERT_NE(edit, nullptr);
    if (c.kind != Kind::Lines) box.setText(kSalut);
    // Set before the keys are sent, as it decides what each of them does to the caret and the
    // selection.
    edit->CaretKeys = c.use;
    box.control->SetFocus();
    box.select(c.selStart, c.selLength);
    for (const Step& s : c.steps) headless::PressKey(f, s.key, s.shift);
    // Put back at once because the boxes are shared: a later case or test on the same box counts
    // on the desktop's keys.
    edit->CaretKeys = CaretKeyUse::Edit;
    EXPECT_EQ(box.selStart(), c.selStartAfter);
    EXPECT_EQ(box.selLength(), c.selLengthAfter);
    // Tells a selection that was left alone from one made again: in the case where no key is
    // taken, 6 with length 3 must still have its caret at 9.
    EXPECT_EQ(box.caret(), c.caretAfter);
  }
}

// A history scrolled back by the player keeps its view and its caret while
// the window's keys go by it, and is still selected and copied; the same
// keys move a box that takes them.
TEST_F(TextEditTest, AHistoryThatTakesNoCaretKeyKeepsItsViewWhereThePlayerPutIt) {
  FrmEdit& f = frmEdit();
  f.Show();
  std::string chat;
  // Far more lines than a box 60 high can show, so the view has room to be scrolled well away from
  // the caret.
  for (int i = 1; i <= 24; ++i) chat += "ligne " + std::to_string(i) + "\r\n";
  // Besides the caret keys, in all their shift states, the list has keys that a locked box might
  // also react to by scrolling: Insert, Return, F5 and Delete.
  const std::vector<Step> keys = {
      K(vbKeyUp),     K(vbKeyUp),     K(vbKeyDown),       K(vbKeyLeft, kShift), K(vbKeyRight, kCtrl),
      K(vbKeyHome),   K(vbKeyEnd),    K(vbKeyEnd, kCtrl), K(vbKeyHome, kCtrl),  K(vbKeyUp, kShift),
      K(vbKeyInsert), K(vbKeyReturn), K(vbKeyF5),         K(vbKeyDelete),       K(vbKeyDown, kShift | kCtrl)};
  // The second pass proves the first: if the same keys left the view alone in a box that does take
  // them, a view that stays put would say nothing about CaretKeyUse::None.
  for (const CaretKeyUse use : {CaretKeyUse::None, CaretKeyUse::Edit}) {
    SCOPED_TRACE(use == CaretKeyUse::None ? "none" : "edit");
    f.history.SetText(chat);
    f.history.CaretKeys = use;
    f.history.SetFocus();
    // This position lies inside the last CR LF. The caret is read back below, so the test does not
    // depend on where in that break it settles.
    f.history.SetSelStart(static_cast<int32_t>(chat.size()) - 1);
    // Without a scroll bar there would be nothing to scroll, and the view would stay the same for
    // the wrong reason.
    ASSERT_TRUE(f.history.HasScrollBar());
    // Negative is towards the older lines. The view leaves the caret behind, near the end of the
    // text, which is the state that the keys must not disturb.
    f.history.ScrollLines(-8);
    // Taken after the scrolling and before the keys; both values are what the box must still
    // report once the keys have gone by.
    const int32_t view = f.history.ViewStart();
    const int32_t caret = f.history.Caret();
    ASSERT_LT(view, f.history.SelStart());
    for (const Step& s : keys) headless::PressKey(f, s.key, s.shift);
    // Ctrl+Home, late in the list, takes the caret to the start of the text and the view with it,
    // so the view cannot still be where it was scrolled to. The checks after this one hold only
    // for a box that takes no caret key, hence the early end of the pass.
    if (use == CaretKeyUse::Edit) {
      EXPECT_NE(f.history.ViewStart(), view);
      continue;
    }
    EXPECT_EQ(f.history.ViewStart(), view);
    EXPECT_EQ(f.history.Caret(), caret);
    // The arrows pressed with Shift must not have begun a selection either.
    EXPECT_EQ(f.history.SelLength(), 0);
    headless::PressKey(f, kKeyA, kCtrl);
    headless::PressKey(f, kKeyC, kCtrl);
    // The copy has the whole text with its line breaks, not just the lines in view.
    EXPECT_EQ(ClipboardText(), chat);
  }
  f.history.CaretKeys = CaretKeyUse::Edit;
}

// A paste tells the box's window, once the pasted text is in place; typing
// does not, nor a paste the box refuses.
TEST_F(TextEditTest, OnPasteFollowsEachPasteWithTheTextInPlace) {
  FrmEdit& f = frmEdit();
  f.Show();
  struct Case {
    const char* what;
    // Points into the form's instance, so the form is fetched before the table is built.
    TextBox* box;
    std::vector<Step> steps;
    // One entry for each event, so it checks the number of events and their moment together.
    std::vector<std::string> seen;  // the box's text at each OnPaste
  };
  // In the first case "a" is typed and ", b" pasted after it: the single entry "a, b" shows that
  // the event came after the insertion, as an earlier one would have seen "a". In the second, the
  // "c" typed after the paste adds no entry.
  const std::vector<Case> cases = {
      {"Ctrl+V", &f.line, {T("a"), K(kKeyV, kCtrl)}, {"a, b"}},
      {"Shift+Insert", &f.line, {K(vbKeyInsert, kShift), T("c")}, {", b"}},
      {"typing, cutting and copying", &f.line, {T("abc"), K(kKeyA, kCtrl), K(kKeyX, kCtrl), K(kKeyC, kCtrl)}, {}},
      {"a locked box", &f.locked, {K(kKeyV, kCtrl), K(vbKeyInsert, kShift)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.box->SetText("");
    c.box->SetFocus();
    // Set again for each case because the one that cuts leaves "abc" on the clipboard.
    SetClipboardText(", b");
    std::vector<std::string> seen;
    // Keeps a copy of the text as it is during the event, which later steps cannot change.
    c.box->OnPaste = [&] { seen.push_back(c.box->Text()); };
    for (const Step& s : c.steps) {
      if (s.typed != nullptr) {
        headless::TypeText(f, s.typed);
      } else {
        headless::PressKey(f, s.key, s.shift);
      }
    }
    // Removed before the list it writes to goes out of scope at the end of the pass.
    c.box->OnPaste = nullptr;
    EXPECT_EQ(seen, c.seen);
  }
}

namespace {

// Where position `p` of line `line` of a box lies on the form, half a line
// below the line's top (the text boxes draw from 2 pixels in, the rich text
// boxes from 3; a single-line box centres its line).
struct Point {
  int32_t x, y;
};
Point PointOf(const Control& box, const std::string& text, int32_t lineStart, int32_t line, int32_t p, int32_t dx = 0) {
  // The casts tell the two kinds of box apart, as their text begins at different distances from
  // the left edge.
  const bool rich = dynamic_cast<const RichTextBox*>(&box) != nullptr;
  const auto* textBox = dynamic_cast<const TextBox*>(&box);
  const int32_t lineHeight = LineHeightOf(kFont);
  // The multi-line and rich boxes start at a fixed 2 pixels; a single line has the space left over
  // shared between above and below.
  const int32_t top = rich || (textBox != nullptr && textBox->MultiLine) ? 2 : (box.Height() - lineHeight) / 2;
  // A password is measured as it is drawn, as a row of mask characters: measuring the letters
  // themselves would give other widths and put the press on another position.
  const std::string shown =
      textBox != nullptr && textBox->PasswordChar != 0 ? std::string(text.size(), textBox->PasswordChar) : text;
  return Point{box.Left() + (rich ? 3 : 2) + TextWidthOf(kFont, shown.substr(lineStart, p - lineStart)) + dx,
               box.Top() + top + line * lineHeight + lineHeight / 2};
}

// Unlike a key case it has an action in place of steps, as each gesture needs points worked out
// from the box. It expects no text of its own either: the mouse must leave the text as given.
struct MouseCase {
  const char* what;
  Kind kind;
  std::string text;
  // Gets the form to send events to and the box to aim at, so the same kind of gesture can be used
  // on any box.
  std::function<void(FrmEdit&, const Control&)> act;
  int32_t selStart, selLength, caret;
};

// The last argument of MouseDown is the click count: the first press says 1 and the second 2, at
// the same point and each with its release, which is the order a real double click arrives in.
void DoubleClickAt(Form& f, Point p) {
  input::MouseDown(f, p.x, p.y, vbLeftButton, 0, 1);
  input::MouseUp(f, p.x, p.y, vbLeftButton, 0);
  input::MouseDown(f, p.x, p.y, vbLeftButton, 0, 2);
  input::MouseUp(f, p.x, p.y, vbLeftButton, 0);
}

// Moves in two steps, by way of the middle, so the selection has to be kept from the press to the
// newest point and not from one move to the next. The button is passed with each move, which marks
// it as held.
void Drag(Form& f, Point from, Point to, int shift = 0) {
  headless::MouseDown(f, from.x, from.y, vbLeftButton, shift);
  headless::MouseMove(f, (from.x + to.x) / 2, (from.y + to.y) / 2, vbLeftButton, shift);
  headless::MouseMove(f, to.x, to.y, vbLeftButton, shift);
  headless::MouseUp(f, to.x, to.y, vbLeftButton, shift);
}

}  // namespace

// The gestures are run one after another on the shared form. The selection is not reset between
// them, as each begins with a plain press of the left button that starts a new one.
TEST_F(TextEditTest, TheMouseSelectsByDragShiftPressAndDoubleClick) {
  // Each act works on the case's box with its text.
  auto at = [](const Control& box, const std::string& text, int32_t line, int32_t lineStart, int32_t p,
               int32_t dx = 0) { return PointOf(box, text, lineStart, line, p, dx); };
  const std::string& s = kSalut;
  const std::string& d = kDigits;
  // The one extra pixel in the double clicks puts the pointer inside a character and not on the
  // edge between two. At 7 it hits the "e" of "les", so the word from 6 to 9 and the space after
  // it are selected: start 6, length 4, caret 10. The last word has no space after it and ends at
  // 14.
  const std::vector<MouseCase> cases = {
      {"a drag to the right selects from the press", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) { Drag(f, at(b, s, 0, 0, 2), at(b, s, 0, 0, 9)); }, 2, 7, 9},
      {"a drag to the left selects back to the press", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) { Drag(f, at(b, s, 0, 0, 9), at(b, s, 0, 0, 2)); }, 2, 7, 2},
      {"a drag past the box's end selects to the text's end", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) {
         // Ends 40 pixels past the right edge, beside the box but still on the form: the box that
         // was pressed must go on following the pointer there.
         Drag(f, at(b, s, 0, 0, 6), Point{b.Left() + b.Width() + 40, at(b, s, 0, 0, 6).y});
       },
       6, 8, 14},
      {"a press with Shift extends the selection to the pointer", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) {
         // The plain press sets the fixed end, at 3; the second press, with Shift, moves only the
         // other end, to 10.
         formstest::Press(f, at(b, s, 0, 0, 3).x, at(b, s, 0, 0, 3).y);
         const Point to = at(b, s, 0, 0, 10);
         // Shift is given with the mouse event itself; no key is pressed for it.
         headless::MouseDown(f, to.x, to.y, vbLeftButton, vbShiftMask);
         headless::MouseUp(f, to.x, to.y, vbLeftButton, vbShiftMask);
       },
       3, 7, 10},
      {"a double click selects the word and the space after it", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) { DoubleClickAt(f, at(b, s, 0, 0, 7, 1)); }, 6, 4, 10},
      {"a double click on the last word selects it", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) { DoubleClickAt(f, at(b, s, 0, 0, 12, 1)); }, 10, 4, 14},
      {"a double click past the text selects its last word", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) {
         // Ten pixels inside the right edge, where the box is empty because the text is much
         // shorter than the box is wide.
         DoubleClickAt(f, Point{b.Left() + b.Width() - 10, at(b, s, 0, 0, 0).y});
       },
       10, 4, 14},
      {"a double click in a password selects all of it", Kind::Password, "secret",
       [&](FrmEdit& f, const Control& b) { DoubleClickAt(f, at(b, "secret", 0, 0, 2, 1)); }, 0, 6, 6},
      {"the right button leaves the selection", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) {
         // Makes a selection from 2 to 5 for the right button to leave alone. The press, move and
         // release that follow are well outside it, so a box that took them for a left drag would
         // end with another selection.
         Drag(f, at(b, s, 0, 0, 2), at(b, s, 0, 0, 5));
         const Point p = at(b, s, 0, 0, 11);
         headless::MouseDown(f, p.x, p.y, vbRightButton);
         headless::MouseMove(f, p.x + 5, p.y, vbRightButton);
         headless::MouseUp(f, p.x + 5, p.y, vbRightButton);
       },
       2, 3, 5},
      {"a move after the release selects nothing more", Kind::Line, s,
       [&](FrmEdit& f, const Control& b) {
         Drag(f, at(b, s, 0, 0, 2), at(b, s, 0, 0, 5));
         const Point p = at(b, s, 0, 0, 11);
         // No button is held, so the box must have let go of the drag at the release.
         headless::MouseMove(f, p.x, p.y, 0);
       },
       2, 3, 5},
      {"a drag across lines", Kind::Lines, d,
       [&](FrmEdit& f, const Control& b) { Drag(f, at(b, d, 0, 0, 2), at(b, d, 1, 6, 8)); }, 2, 6, 8},
      {"a drag in a locked box selects", Kind::Locked, s,
       [&](FrmEdit& f, const Control& b) { Drag(f, at(b, s, 0, 0, 0), at(b, s, 0, 0, 5)); }, 0, 5, 5},
      {"a drag across the chat history's lines", Kind::History, d,
       [&](FrmEdit& f, const Control& b) { Drag(f, at(b, d, 1, 6, 7), at(b, d, 0, 0, 1)); }, 1, 6, 1},
      {"a double click in the chat history selects a word", Kind::History, s,
       [&](FrmEdit& f, const Control& b) { DoubleClickAt(f, at(b, s, 0, 0, 1, 1)); }, 0, 6, 6},
      {"Shift with a press in a rich box extends from the caret", Kind::Rich, s,
       [&](FrmEdit& f, const Control& b) {
         // Here the fixed end is the upper one: from 9, the press with Shift at 2 selects
         // backwards and leaves the caret at 2.
         formstest::Press(f, at(b, s, 0, 0, 9).x, at(b, s, 0, 0, 9).y);
         const Point to = at(b, s, 0, 0, 2);
         headless::MouseDown(f, to.x, to.y, vbLeftButton, vbShiftMask);
         headless::MouseUp(f, to.x, to.y, vbLeftButton, vbShiftMask);
       },
       2, 7, 2},
  };
  FrmEdit& f = frmEdit();
  f.Show();
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.what);
    Box box = BoxOf(f, c.kind);
    // Given anew to each case, so the positions it aims at match the text in the box.
    box.setText(c.text);
    f.line.SetFocus();  // the press gives the box the focus
    c.act(f, *box.control);
    // In the cases on the plain line the focus is there from the start, so for those this shows
    // only that the gesture does not take it away.
    EXPECT_TRUE(box.control->HasFocus());
    EXPECT_EQ(box.selStart(), c.selStart);
    EXPECT_EQ(box.selLength(), c.selLength);
    EXPECT_EQ(box.caret(), c.caret);
    // Pressing and dragging must never edit, whether the box is locked or not.
    EXPECT_EQ(box.text(), c.text);
  }
}

// A selection made with the mouse goes to the clipboard like any other; a
// drag that scrolls a long single line follows the pointer.
TEST_F(TextEditTest, AChatHistoryLineDraggedOverIsCopied) {
  FrmEdit& f = frmEdit();
  f.Show();
  // The first line has 18 characters and its break two, so the second starts at 20; its own 20
  // characters end at 40, before the last break.
  const std::string chat = "Voyageur : bonjour\r\nMarchand : bienvenue\r\n";
  f.history.SetText(chat);
  // Emptied first, so that a text left by something earlier cannot pass for the copy.
  SetClipboardText("");
  const Point from = PointOf(f.history, chat, 20, 1, 20);
  const Point to = PointOf(f.history, chat, 20, 1, 40);
  Drag(f, from, to);
  // The drag has given the box the focus, which is why the key reaches it without a call to
  // SetFocus.
  headless::PressKey(f, 'C', vbCtrlMask);
  EXPECT_EQ(ClipboardText(), "Marchand : bienvenue");
  EXPECT_EQ(f.history.Text(), chat);
}

TEST_F(TextEditTest, ADragAlongALongLineScrollsItAndSelectsToItsEnd) {
  FrmEdit& f = frmEdit();
  f.Show();
  // Many times wider than the box, so its end can be reached only by scrolling.
  const std::string longLine(200, 'm');
  f.line.SetText(longLine);
  // Found while the line still shows its beginning; once it has scrolled, PointOf no longer gives
  // the right place.
  const Point from = PointOf(f.line, longLine, 0, 0, 3);
  // Held past the box's right edge, each move takes the caret further.
  headless::MouseDown(f, from.x, from.y);
  int32_t last = 0;
  // The limit of 400 moves, twice the number of characters, makes a box that stops scrolling fail
  // in the checks below and not loop for ever.
  for (int i = 0; i < 400 && f.line.Caret() < 200; ++i) {
    // The pointer stays at the same place outside the box, so any progress comes from the box
    // scrolling under it.
    headless::MouseMove(f, f.line.Left() + f.line.Width() + 20, from.y, vbLeftButton);
    // The caret may stand still for a move but must never go back towards the press.
    ASSERT_GE(f.line.Caret(), last);
    last = f.line.Caret();
  }
  headless::MouseUp(f, f.line.Left() + f.line.Width() + 20, from.y);
  // The fixed end is still where the press was, although that character has long been scrolled out
  // of view; from 3 to the end at 200 makes 197.
  EXPECT_EQ(f.line.SelStart(), 3);
  EXPECT_EQ(f.line.SelLength(), 197);
}
