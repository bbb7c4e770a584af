// Random hostile packets of the shop, trade and appearance names: every one
// either works or takes the dispatcher's error path; none ends the client
// another way, and the trade lists always keep their eight lines.
#include <random>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "service_fixture.h"
#include "service_windows/frmPlayerTrade.h"

namespace {
class HostilePacketsTest : public ServiceTest {};
}  // namespace

TEST_F(HostilePacketsTest, RandomFieldsNeverEscapeTheDispatcher) {
  LoadItemSheet();
  Item(1, "Or", 3, ItemCurrency);
  Item(2, "Parchemin", 40, ItemSpellScroll).Param1 = 77;
  Item(3, "Arc", -9).ClassReq = 1000;
  const std::vector<std::string> names = {"trade",  "pptrading", "updatetradeitem", "trading",
                                          "qtrade", "frmopen",   "spritechange"};
  const std::vector<std::string> values = {"",
                                           "-1",
                                           "0",
                                           "1",
                                           "2",
                                           "3",
                                           "8",
                                           "9",
                                           "66",
                                           "1.5",
                                           "0.5",
                                           "2147483647",
                                           "2147483648",
                                           "-2147483649",
                                           "1e300",
                                           "abc",
                                           " 4",
                                           std::string(300, 'x'),
                                           std::string("\x01\xff", 2)};
  std::mt19937 random(1234);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 400; ++round) {
    const std::string& name = names[pick(names.size())];
    const size_t count = name == "trade" && pick(2) == 0 ? 1587 : pick(8);
    std::vector<std::string> fields(count);
    for (std::string& f : fields)
      f = pick(4) == 0 ? std::to_string(static_cast<int32_t>(random())) : values[pick(values.size())];
    SCOPED_TRACE(name + " with " + std::to_string(count) + " fields");
    ASSERT_NO_THROW(Dispatch(name, fields));
    if (platform::FormIsLoaded<FrmPlayerTrade>()) {
      ASSERT_EQ(frmPlayerTrade().Items1.ListCount(), 8);
      ASSERT_EQ(frmPlayerTrade().Items2.ListCount(), 8);
    }
  }
  // Only the dispatcher's two error boxes and the purchase question were
  // shown; every error box is followed by the one naming the packet.
  size_t errors = 0;
  for (size_t i = 0; i < Boxes().size(); ++i) {
    const auto& box = Boxes()[i];
    if (box.title == "Erreur") {
      ++errors;
      ASSERT_LT(i + 1, Boxes().size());
      EXPECT_EQ(Boxes()[i + 1].prompt.rfind("Last data send :", 0), 0u);
      ++i;
      continue;
    }
    EXPECT_EQ(box.title, "Achat de Sprite") << box.prompt;
  }
  EXPECT_GT(errors, 0u);
}
