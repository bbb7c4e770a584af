// Message and input boxes: modal, with the pump running under them, answered
// by the test's responder or by their default button.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/forms_backend.h"

using namespace platform;

namespace {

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
  headless::PostClick(f.cmdAct);

  headless::DialogResponder responder;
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
  EXPECT_EQ(shown.depth, 0);
  EXPECT_FALSE(shown.answeredByDefault);
  EXPECT_EQ(responder.Pending(), 0u);
}

TEST_F(DialogsTest, NestedMessageBoxFromAHandlerInsideAnother) {
  auto& f = frmGame();
  headless::DialogResponder responder;
  responder.Answer(vbOK, 3);  // outer: the posted event runs first
  responder.Answer(vbCancel);  // inner
  int inner = 0;
  PostEvent([&] { inner = MsgBox("inner", vbOKCancel); });
  const int outer = MsgBox("outer", vbOKOnly);
  EXPECT_EQ(outer, vbOK);
  EXPECT_EQ(inner, vbCancel);
  ASSERT_EQ(responder.Shown().size(), 2u);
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
      {vbOKOnly | vbCritical, vbOK},
      {vbYesNo, vbYes},
      {vbYesNo | vbDefaultButton2, vbNo},
      {vbYesNoCancel | vbDefaultButton3, vbCancel},
      {vbRetryCancel, vbRetry},
      {vbOKCancel | vbDefaultButton3, vbOK},  // no third button: the first
  };
  for (const Case& c : cases) EXPECT_EQ(MsgBox("?", c.flags), c.expected) << c.flags;
  const auto& log = headless::DialogLog();
  ASSERT_EQ(log.size(), cases.size());
  EXPECT_TRUE(log[0].answeredByDefault);
  EXPECT_EQ(log[0].title, AppTitle());  // no title: the application's
  EXPECT_EQ(log[2].result, vbNo);
}

TEST_F(DialogsTest, InputBoxReturnsTheTextOrEmptyWhenCancelled) {
  headless::DialogResponder responder;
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
  EXPECT_THROW(MsgBox("ok only", vbOKOnly), std::logic_error);
  EXPECT_EQ(DoEventsDepth(), 0);
  EXPECT_TRUE(LoadedForms().empty());  // the box went away
}

TEST_F(DialogsTest, TheBoxIsAFormThatRealInputCanAnswer) {
  // No scripted answer: the test clicks the box's own "Non" button from a
  // posted event, as a player would.
  struct Clicker {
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
  never.pumpsFirst = 1000000;  // the responder waits; the click answers first
  responder.Add(never);
  PostEvent([] { Clicker::ClickButton(vbNo); });
  EXPECT_EQ(MsgBox("Supprimer ?", vbYesNo), vbNo);
  EXPECT_EQ(responder.Shown()[0].result, vbNo);
}

TEST_F(DialogsTest, EndProgramInsideABoxEndsTheBox) {
  std::vector<int> codes;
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
