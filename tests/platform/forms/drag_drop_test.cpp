// Drag and drop inside a form: a control with automatic drag starts a drag
// on a left press; the widgets under the pointer get enter, over and leave;
// the release drops on the widget under it (the form for its free surface)
// or nowhere outside the form, and the source always hears the end.
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "platform/headless/headless.h"
#include "sample_forms.h"

using namespace platform;

namespace {

class DragDropTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    FrmSample& f = frmSample();
    f.Show();
    f.cmdOk.DragMode = vbAutomatic;
    for (Widget* w : std::vector<Widget*>{&f, &f.cmdOk, &f.txtName, &f.lblInFrame, &f.fraBox}) {
      const std::string name = w == &f ? "form" : static_cast<Control*>(w)->Name();
      w->OnDragOver = [this, name](Control& source, int x, int y, int state) {
        log.push_back("over " + name + " " + std::to_string(state) + " from " + source.Name() + " at " +
                      std::to_string(x) + "," + std::to_string(y));
      };
      w->OnDragDrop = [this, name](Control& source, int x, int y) {
        log.push_back("drop " + name + " from " + source.Name() + " at " + std::to_string(x) + "," + std::to_string(y));
      };
    }
    f.cmdOk.OnEndDrag = [this] { log.push_back("end"); };
    f.cmdOk.OnClick = [this] { log.push_back("click"); };
    f.cmdOk.OnMouseDown = [this](int, int, int, int) { log.push_back("down"); };
    f.txtName.OnMouseDown = [this](int, int, int, int) { log.push_back("down txtName"); };
  }
  std::vector<std::string> log;
};

}  // namespace

TEST_F(DragDropTest, TheWidgetsUnderThePointerHearTheDragAndTheReleaseDrops) {
  FrmSample& f = frmSample();
  headless::MouseDown(f, 180, 80);                // cmdOk at (170, 70)
  headless::MouseMove(f, 200, 50, vbLeftButton);  // txtName at (170, 40)
  headless::MouseMove(f, 201, 51, vbLeftButton);
  headless::MouseMove(f, 240, 180, vbLeftButton);  // lblInFrame at (210, 170)
  headless::MouseUp(f, 241, 182);
  const std::vector<std::string> expected = {
      "over cmdOk 0 from cmdOk at 10,10",    "over cmdOk 1 from cmdOk at 30,-20",
      "over txtName 0 from cmdOk at 30,10",  "over txtName 2 from cmdOk at 31,11",
      "over txtName 1 from cmdOk at 70,140", "over lblInFrame 0 from cmdOk at 30,10",
      "drop lblInFrame from cmdOk at 31,12", "end"};
  EXPECT_EQ(log, expected);
}

TEST_F(DragDropTest, ReleaseOnTheFreeSurfaceDropsOnTheFormAndOutsideDropsNowhere) {
  FrmSample& f = frmSample();
  struct Case {
    int32_t x, y;
    std::vector<std::string> tail;
  };
  const std::vector<Case> cases = {
      {380, 10, {"drop form from cmdOk at 380,10", "end"}},
      {-5, 40, {"end"}},
      {180, 400, {"end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    log.clear();
    headless::MouseDown(f, 180, 80);
    headless::MouseUp(f, c.x, c.y);
    std::vector<std::string> expected = {"over cmdOk 0 from cmdOk at 10,10"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(log, expected);
  }
  // A release of another button does not end it; the left one does.
  log.clear();
  headless::MouseDown(f, 180, 80);
  headless::MouseUp(f, 180, 80, vbRightButton);
  EXPECT_EQ(log.size(), 1u);
  headless::MouseUp(f, 180, 80);
  EXPECT_EQ(log.back(), "end");
}

TEST_F(DragDropTest, ALostReleaseEndsAtTheNextPressAndOtherControlsStayPlain) {
  FrmSample& f = frmSample();
  headless::MouseDown(f, 180, 80);
  headless::MouseDown(f, 200, 50);  // the release never came
  EXPECT_EQ(log, (std::vector<std::string>{"over cmdOk 0 from cmdOk at 10,10", "end", "down txtName"}));
  headless::MouseUp(f, 200, 50);
  // Without automatic drag a press is an ordinary press and click.
  log.clear();
  f.cmdOk.DragMode = vbManual;
  headless::MouseDown(f, 180, 80);
  headless::MouseMove(f, 200, 50, vbLeftButton);
  headless::MouseUp(f, 180, 80);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "click"}));
}
