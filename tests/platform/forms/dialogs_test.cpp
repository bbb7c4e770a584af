// Message and input boxes: modal, with the pump running under them, answered
// by the test's responder or by their default button.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"
#include "platform/forms_text.h"

using namespace platform;

namespace {

// Checks that message and input boxes hold up their caller while timers, posted events and clicks
// still run, and that each returns the right answer. A test usually queues its answers on a
// DialogResponder, posts an event that will look at or act on the open box, and only then calls
// MsgBox or InputBox. That order is essential, since the call does not return until the box is
// answered. The form here supplies a button and a timer to keep busy behind a box. Later tests
// photograph the open box with CatchBox and examine its layout and pixels.
class FrmGame : public Form {
 public:
  FrmGame() : Form("frmGame") {
    Move(0, 0, 300, 200);
    cmdAct.Move(10, 10, 75, 23);
  }
  CommandButton cmdAct{*this, "cmdAct"};
  TimerControl tmrTick{*this, "tmrTick"};
};

FrmGame& frmGame() { return FormInstance<FrmGame>(); }

}  // namespace

class DialogsTest : public FormsTest {};

TEST_F(DialogsTest, TimersAndInputKeepRunningInsideAMessageBox) {
  auto& f = frmGame();
  f.Show();
  bool insideBox = false;
  // The depths start at -1, a value that no handler would store, so a handler that never ran
  // cannot pass for one that ran at level 0.
  int ticksInside = 0, clickDepth = -1, tickDepth = -1;
  f.tmrTick.SetInterval(5);
  f.tmrTick.OnTimer = [&] {
    if (insideBox) ++ticksInside;
    tickDepth = DoEventsDepth();
  };
  bool clickedInside = false;
  f.cmdAct.OnClick = [&] {
    clickedInside = insideBox;
    clickDepth = DoEventsDepth();
  };
  // Only queues the click. It is delivered once the box's loop runs, which is what clickedInside
  // checks.
  headless::PostClick(f.cmdAct);

  headless::DialogResponder responder;
  // The 20 passes give the timer, set to an interval of 5, time to fire at least twice before the
  // box closes.
  responder.Answer(vbNo, 20);  // let the pump run 20 times first
  insideBox = true;
  const int answer = MsgBox("Voulez-vous quitter ?", vbYesNo | vbQuestion, "Kavren");
  insideBox = false;

  EXPECT_EQ(answer, vbNo);
  EXPECT_TRUE(clickedInside);
  EXPECT_EQ(clickDepth, 1);
  EXPECT_GE(ticksInside, 2);
  EXPECT_EQ(tickDepth, 1);
  ASSERT_EQ(responder.Shown().size(), 1u);
  const auto& shown = responder.Shown()[0];
  EXPECT_EQ(shown.prompt, "Voulez-vous quitter ?");
  EXPECT_EQ(shown.title, "Kavren");
  EXPECT_EQ(shown.flags, vbYesNo | vbQuestion);
  EXPECT_EQ(shown.result, vbNo);
  // The box itself was opened from level 0, while the handlers it let run saw level 1.
  EXPECT_EQ(shown.depth, 0);
  EXPECT_FALSE(shown.answeredByDefault);
  EXPECT_EQ(responder.Pending(), 0u);
}

TEST_F(DialogsTest, NestedMessageBoxFromAHandlerInsideAnother) {
  auto& f = frmGame();
  headless::DialogResponder responder;
  // Answers are used in the order the boxes open, so the outer box takes this one and the inner
  // box the next. The wait of 3 passes lets the posted event open the inner box before the outer
  // one is answered.
  responder.Answer(vbOK, 3);   // outer: the posted event runs first
  responder.Answer(vbCancel);  // inner
  int inner = 0;
  PostEvent([&] { inner = MsgBox("inner", vbOKCancel); });
  const int outer = MsgBox("outer", vbOKOnly);
  EXPECT_EQ(outer, vbOK);
  EXPECT_EQ(inner, vbCancel);
  ASSERT_EQ(responder.Shown().size(), 2u);
  // Shown() lists boxes in opening order, so the inner box is entry 1, and its depth of 1 shows
  // that it was opened from inside the outer box's loop.
  EXPECT_EQ(responder.Shown()[1].prompt, "inner");
  EXPECT_EQ(responder.Shown()[1].depth, 1);
  (void)f;
}

TEST_F(DialogsTest, WithoutAResponderTheDefaultButtonAnswersAndIsRecorded) {
  struct Case {
    int flags;
    int expected;
  };
  const std::vector<Case> cases = {
      {vbOKOnly | vbCritical, vbOK},      {vbYesNo, vbYes},
      {vbYesNo | vbDefaultButton2, vbNo}, {vbYesNoCancel | vbDefaultButton3, vbCancel},
      {vbRetryCancel, vbRetry},           {vbOKCancel | vbDefaultButton3, vbOK},  // no third button: the first
  };
  for (const Case& c : cases) EXPECT_EQ(MsgBox("?", c.flags), c.expected) << c.flags;
  const auto& log = headless::DialogLog();
  // The entries below are read by index, so a wrong count stops the test first. Entry 2 is the
  // third case, a Yes/No box whose second button is the default, hence vbNo.
  ASSERT_EQ(log.size(), cases.size());
  EXPECT_TRUE(log[0].answeredByDefault);
  EXPECT_EQ(log[0].title, AppTitle());  // no title: the application's
  EXPECT_EQ(log[2].result, vbNo);
}

TEST_F(DialogsTest, InputBoxReturnsTheTextOrEmptyWhenCancelled) {
  headless::DialogResponder responder;
  // The three answers serve the three calls below in order. Cancelling gives an empty string even
  // though the box offered "x", while a plain OK returns the offered "42".
  responder.AnswerText("Gandalf");
  responder.Answer(vbCancel);
  responder.Answer(vbOK);  // OK with the default text as it stands
  EXPECT_EQ(InputBox("Nom du joueur :", "Admin", "x"), "Gandalf");
  EXPECT_EQ(InputBox("Nom du joueur :", "Admin", "x"), "");
  EXPECT_EQ(InputBox("Valeur :", "", "42"), "42");
  ASSERT_EQ(responder.Shown().size(), 3u);
  EXPECT_TRUE(responder.Shown()[0].input);
  EXPECT_EQ(responder.Shown()[0].defaultText, "x");
  EXPECT_EQ(responder.Shown()[0].text, "Gandalf");
}

TEST_F(DialogsTest, AnAnswerThatIsNotAButtonOfTheBoxIsATestError) {
  headless::DialogResponder responder;
  responder.Answer(vbYes);
  // An OK-only box has no Yes button, so the scripted answer throws out of the MsgBox call. The
  // checks that follow make sure the exception also unwound the event loop and removed the box, so
  // nothing leaks into later tests.
  EXPECT_THROW(MsgBox("ok only", vbOKOnly), std::logic_error);
  EXPECT_EQ(DoEventsDepth(), 0);
  EXPECT_TRUE(LoadedForms().empty());  // the box went away
}

TEST_F(DialogsTest, TheBoxIsAFormThatRealInputCanAnswer) {
  // No scripted answer: the test clicks the box's own "Non" button from a
  // posted event, as a player would.
  struct Clicker {
    // Finds the open box among the loaded forms by its type and the button by its caption. vbNo
    // looks for "Non", and any other result looks for "Oui".
    static void ClickButton(int result) {
      for (Form* form : LoadedForms()) {
        auto* box = dynamic_cast<DialogForm*>(form);
        if (box == nullptr) continue;
        for (Control* c : box->Children()) {
          auto* button = dynamic_cast<CommandButton*>(c);
          if (button != nullptr && button->Caption() == (result == vbNo ? "Non" : "Oui")) headless::Click(*button);
        }
      }
    }
  };
  headless::DialogResponder responder;
  headless::DialogAnswer never;
  // The responder must have an answer queued, but one million passes keep it from acting before
  // the posted click does.
  never.pumpsFirst = 1000000;  // the responder waits; the click answers first
  responder.Add(never);
  PostEvent([] { Clicker::ClickButton(vbNo); });
  EXPECT_EQ(MsgBox("Supprimer ?", vbYesNo), vbNo);
  EXPECT_EQ(responder.Shown()[0].result, vbNo);
}

TEST_F(DialogsTest, EndProgramInsideABoxEndsTheBox) {
  std::vector<int> codes;
  // The handler only records the exit code, so the test carries on after EndProgram. The box's
  // loop ends as well, and MsgBox returns vbOK although nobody pressed a button.
  SetEndProgramHandler([&](int code) { codes.push_back(code); });
  headless::DialogResponder responder;
  headless::DialogAnswer never;
  never.pumpsFirst = 1000000;
  responder.Add(never);
  PostEvent([] { EndProgram(0); });
  EXPECT_EQ(MsgBox("Erreur", vbOKOnly | vbCritical, "Erreur"), vbOK);
  EXPECT_EQ(codes, std::vector<int>{0});
}

TEST_F(DialogsTest, ABoxLeavesTheActiveFormActive) {
  auto& f = frmGame();
  int activations = 0, deactivations = 0;
  // Attached before Show(), so the single activation counted comes from showing the form. A box
  // that took over and gave back activation would add a second one and a deactivation.
  f.OnActivate = [&] { ++activations; };
  f.OnDeactivate = [&] { ++deactivations; };
  f.Show();
  Form* activeInside = nullptr;
  PostEvent([&] { activeInside = ActiveForm(); });
  headless::DialogResponder responder;
  responder.Answer(vbOK, 2);
  MsgBox("Information", vbOKOnly | vbInformation);
  EXPECT_EQ(activeInside, &f);
  EXPECT_EQ(ActiveForm(), &f);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(deactivations, 0);
}

namespace {

// What an open box looks like, caught from inside its loop.
struct SeenBox {
  Surface picture;
  std::vector<Rect> labels;  // lblPrompt, relative to the box
  Rect icon;                 // picIcon (empty when none)
  Rect buttons;              // the row of buttons
  int32_t lines = 0;         // the prompt's lines as the label wraps them
  int32_t lineHeight = 0;
};

// Meant to run from a posted event while a box is open; with no box open it returns an empty
// SeenBox. Control rectangles are relative to the box, so they can be used directly on its
// picture.
SeenBox CatchBox() {
  SeenBox seen;
  for (Form* form : LoadedForms()) {
    auto* box = dynamic_cast<DialogForm*>(form);
    if (box == nullptr) continue;
    // The clone keeps the pixels for the test, which examines them after the box has closed.
    seen.picture = box->Render().Clone();
    // An inside-out rectangle to start the union: left and top at the far corner, right and bottom
    // at 0. For a box of 300 by 120 and a first button from (100, 80) to (175, 103), the min and
    // max calls below give exactly that button, and further buttons widen it.
    seen.buttons = Rect{box->Width(), box->Height(), 0, 0};
    for (Control* c : box->Children()) {
      const Rect r = Rect::FromSize(c->Left(), c->Top(), c->Width(), c->Height());
      if (auto* label = dynamic_cast<Label*>(c)) {
        seen.labels.push_back(r);
        // Lays the caption out again with the label's own font and width, so the count is
        // independent of the height the box gave the label.
        seen.lines = static_cast<int32_t>(LayoutLines(label->Font(), label->Caption(), label->Width()).size());
        seen.lineHeight = LineHeightOf(label->Font());
      }
      if (c->Name() == "picIcon") seen.icon = r;
      if (dynamic_cast<CommandButton*>(c) != nullptr) {
        seen.buttons = Rect{std::min(seen.buttons.Left, r.Left), std::min(seen.buttons.Top, r.Top),
                            std::max(seen.buttons.Right, r.Right), std::max(seen.buttons.Bottom, r.Bottom)};
      }
    }
  }
  return seen;
}

// Rows of the picture inside `area` holding dark text pixels.
int DarkRows(const Surface& s, const Rect& area) {
  int rows = 0;
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    bool dark = false;
    // One dark pixel is enough, so a row counts once and its scan stops there. Only the red
    // channel is tested.
    for (int32_t x = area.Left; x < area.Right && !dark; ++x) dark = PixelRed(s.GetPixel(x, y)) < 100;
    rows += dark ? 1 : 0;
  }
  return rows;
}

int CountNear(const Surface& s, const Rect& area, int32_t colour) {
  const Color c = Color::FromRgb(colour);
  int n = 0;
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x) {
      const Color p = Color::FromPixel(s.GetPixel(x, y));
      // Adds up the differences of the three channels, which tolerates slightly blended pixels.
      // Against (200, 36, 36), a pixel of (210, 46, 46) differs by 30 and counts, while (215, 50,
      // 50) differs by 43 and does not.
      n += std::abs(p.R - c.R) + std::abs(p.G - c.G) + std::abs(p.B - c.B) < 40 ? 1 : 0;
    }
  return n;
}

}  // namespace

TEST_F(DialogsTest, TheWholePromptIsShownOnEveryLineItTakesWithTheButtonsBelow) {
  struct Case {
    const char* prompt;
    int flags;
    bool input;
    int32_t minLines;
  };
  // The second prompt is split after \xE9 because a hex escape takes in every hex digit that
  // follows, and the two letters "ff" would become part of it.
  const Case cases[] = {
      {"Le mot de passe ne correspond pas!", vbOKOnly, false, 1},
      {"Es-tu certains de vouloir \xE9"
       "ffacer ce personnage ? Il sera perdu pour toujours, avec tout ce qu'il "
       "porte et tout ce qu'il a appris en chemin.",
       vbYesNo | vbQuestion, false, 2},
      {"Premi\xE8re ligne\r\nDeuxi\xE8me ligne", vbOKOnly | vbExclamation, false, 2},
      {"Entrez le nom du joueur \xE0 qui vous voulez donner cet objet, tel qu'il appara\xEEt dans la liste de "
       "ceux qui sont en ligne :",
       0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    SeenBox seen;
    PostEvent([&] { seen = CatchBox(); });
    headless::DialogResponder responder;
    if (c.input) {
      responder.Answer(vbCancel, 2);
      InputBox(c.prompt, "Kavren");
    } else {
      // The answer must be a button the box has. The mask 0xF drops the icon flag and leaves the
      // button set, so the exclamation box counts as OK-only and the Yes/No box gets vbNo. Waiting
      // 2 passes gives CatchBox its turn first.
      responder.Answer(c.flags == vbOKOnly || (c.flags & 0xF) == vbOKOnly ? vbOK : vbNo, 2);
      MsgBox(c.prompt, c.flags, "Kavren");
    }
    ASSERT_EQ(seen.labels.size(), 1u);
    const Rect label = seen.labels[0];
    EXPECT_GE(seen.lines, c.minLines);
    // Every line the label lays out fits its height, and the text is drawn
    // on each of them.
    EXPECT_GE(label.Height(), seen.lines * seen.lineHeight);
    for (int32_t line = 0; line < seen.lines; ++line) {
      // One band per laid-out line. Requiring more than 3 dark rows in each means that a line cut
      // off or left blank fails, even if the label is tall enough.
      const Rect band{label.Left, label.Top + line * seen.lineHeight, label.Right,
                      label.Top + (line + 1) * seen.lineHeight};
      EXPECT_GT(DarkRows(seen.picture, band), 3) << "line " << line;
    }
    // A sensible width: no wider than a few hundred pixels for a long text.
    EXPECT_LE(label.Width(), 400);
    // The buttons lie below the text, inside the box.
    EXPECT_GE(seen.buttons.Top, label.Bottom);
    EXPECT_LE(seen.buttons.Bottom, seen.picture.Height());
    EXPECT_LE(label.Right, seen.picture.Width());
  }
}

TEST_F(DialogsTest, TheIconTheFlagsAskForIsDrawnBesideThePrompt) {
  struct Case {
    int flags;
    int32_t colour;  // the icon's main colour
    int32_t mark;    // the colour of its sign
  };
  const Case cases[] = {
      {vbCritical, RGB(200, 36, 36), vbWhite},
      {vbQuestion, RGB(32, 96, 200), vbWhite},
      {vbExclamation, RGB(250, 196, 0), vbBlack},
      {vbInformation, RGB(32, 96, 200), vbWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SeenBox seen;
    PostEvent([&] { seen = CatchBox(); });
    headless::DialogResponder responder;
    responder.Answer(vbOK, 2);
    MsgBox("Ce nom est deja pris.", vbOKOnly | c.flags);
    // An empty rectangle means that no picIcon was found, and the pixel counts below would then
    // have no area to search.
    ASSERT_FALSE(seen.icon.IsEmpty());
    EXPECT_GT(CountNear(seen.picture, seen.icon, c.colour), 180);
    EXPECT_GT(CountNear(seen.picture, seen.icon, c.mark), 20);
    ASSERT_EQ(seen.labels.size(), 1u);
    EXPECT_GE(seen.labels[0].Left, seen.icon.Right);  // the text beside, not over it
  }
  // No icon flag: no icon, and the text starts at the margin.
  SeenBox plain;
  PostEvent([&] { plain = CatchBox(); });
  headless::DialogResponder responder;
  responder.Answer(vbOK, 2);
  MsgBox("Ce nom est deja pris.", vbOKOnly);
  EXPECT_TRUE(plain.icon.IsEmpty());
  // Searches the whole picture for the critical icon's red, not just the place where an icon would
  // be.
  EXPECT_EQ(CountNear(plain.picture, plain.picture.Bounds(), RGB(200, 36, 36)), 0);
}

TEST_F(DialogsTest, TheKeyboardGoesBackToTheWindowThatOpenedTheBox) {
  auto& f = frmGame();
  f.Show();
  class FrmOther : public Form {
   public:
    FrmOther() : Form("frmOther") {}
  };
  auto& other = FormInstance<FrmOther>();
  other.Show();
  f.SetFocus();
  uint64_t focusedInside = 0;
  PostEvent([&] { focusedInside = headless::LastFocusedForm(); });
  headless::DialogResponder responder;
  responder.Answer(vbOK, 2);
  // Done after the event is posted but before the box opens, so the box must work from the window
  // active at that moment, not from the one focused earlier.
  other.SetFocus();  // the other window is active when the box opens
  MsgBox("Information", vbOKOnly);
  EXPECT_EQ(focusedInside, other.Id());
  EXPECT_EQ(headless::LastFocusedForm(), other.Id());
  // From the game window, after an input box too.
  f.SetFocus();
  // Runs while the input box is open and moves the focus to the other window. On closing, the box
  // must still give it back to f, which was active when the box opened.
  PostEvent([&] { other.SetFocus(); });  // something else took the focus meanwhile
  responder.Answer(vbOK, 3);
  InputBox("Nom ?");
  EXPECT_EQ(headless::LastFocusedForm(), f.Id());
  EXPECT_EQ(ActiveForm(), &f);
}
