// The pump: posted events in order, re-entrant DoEvents, event sources and
// timers on the fake clock.
#include <memory>
#include <string>
#include <vector>

#include "forms_fixture.h"

using platform::DoEvents;
using platform::DoEventsDepth;
using platform::PostEvent;

// Posted events, polled sources and timers all run inside DoEvents, on the caller's stack, so each
// test queues or arms something, calls DoEvents and checks what ran. A handler may call DoEvents
// itself, and DoEventsDepth tells how many calls are then active. Time for the timers moves only
// through clock_.Advance.
class PumpTest : public FormsTest {};

TEST_F(PumpTest, PostedEventsRunInOrderAndLaterPostsWaitForTheNextCall) {
  std::vector<std::string> ran;
  PostEvent([&] {
    ran.push_back("a");
    // One call runs only what was queued when it began, so an event that posts itself again cannot
    // keep DoEvents from returning.
    PostEvent([&] { ran.push_back("c"); });  // posted while the pump runs
  });
  PostEvent([&] { ran.push_back("b"); });
  DoEvents();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  DoEvents();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(PumpTest, NestedDoEventsProcessesLaterEventsOnceAndReportsItsDepth) {
  std::vector<std::string> ran;
  int depthInFirst = -1, depthInSecond = -1, depthInInnermost = -1;
  PostEvent([&] {
    depthInFirst = DoEventsDepth();
    ran.push_back("first");
    // The events still waiting must be within reach of this nested call: if the outer call kept
    // them to itself, "second" would run after "first-end".
    DoEvents();  // runs "second" (and what it nests) here, not after us
    ran.push_back("first-end");
  });
  PostEvent([&] {
    depthInSecond = DoEventsDepth();
    ran.push_back("second");
    // Posted before the nested call below starts, so that call includes it. Its depth is 3: the
    // test's call, the one in "first" and the one in "second".
    PostEvent([&] {
      depthInInnermost = DoEventsDepth();
      ran.push_back("innermost");
    });
    DoEvents();  // runs "third" and "innermost"
  });
  PostEvent([&] { ran.push_back("third"); });
  EXPECT_EQ(DoEventsDepth(), 0);
  DoEvents();
  // "third" was queued before "innermost", so the nested call in "second"
  // runs both, in posting order.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third", "innermost", "first-end"}));
  EXPECT_EQ(depthInFirst, 1);
  EXPECT_EQ(depthInSecond, 2);
  EXPECT_EQ(depthInInnermost, 3);
  EXPECT_EQ(DoEventsDepth(), 0);
  DoEvents();  // nothing runs twice
  EXPECT_EQ(ran.size(), 5u);
}

TEST_F(PumpTest, EventSourcesArePolledEachCallAndMayRemoveThemselves) {
  int polls = 0;
  platform::EventSourceId id = 0;
  // The lambda holds id by reference because the value is assigned only once AddEventSource
  // returns, before the first poll.
  id = platform::AddEventSource([&] {
    if (++polls == 2) platform::RemoveEventSource(id);
  });
  DoEvents();
  DoEvents();
  DoEvents();
  EXPECT_EQ(polls, 2);
}

TEST_F(PumpTest, AnExceptionFromAnEventReachesTheCallerAndTheQueueGoesOn) {
  std::vector<int> ran;
  PostEvent([&] { throw std::runtime_error("handler failed"); });
  PostEvent([&] { ran.push_back(2); });
  // The failing event has to be off the queue by the time it throws, or the next DoEvents would
  // throw again. The depth must also count back down as the exception passes.
  EXPECT_THROW(DoEvents(), std::runtime_error);
  EXPECT_EQ(DoEventsDepth(), 0);
  DoEvents();
  EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(PumpTest, TimerFiresEveryIntervalWhileEnabledAndIntervalZeroStopsIt) {
  platform::Timer timer;
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(100);
  DoEvents();
  EXPECT_EQ(ticks, 0);
  // 99 is one short of the interval; the next step reaches exactly 100, which is already due.
  clock_.Advance(99);
  DoEvents();
  EXPECT_EQ(ticks, 0);
  clock_.Advance(1);
  DoEvents();
  EXPECT_EQ(ticks, 1);
  clock_.Advance(100);
  DoEvents();
  EXPECT_EQ(ticks, 2);
  // The 500 that pass while disabled are not made up later.
  timer.SetEnabled(false);
  clock_.Advance(500);
  DoEvents();
  EXPECT_EQ(ticks, 2);
  timer.SetEnabled(true);  // restarts the period
  clock_.Advance(99);
  DoEvents();
  EXPECT_EQ(ticks, 2);
  clock_.Advance(1);
  DoEvents();
  EXPECT_EQ(ticks, 3);
  // Zero stops the timer though it is still enabled.
  timer.SetInterval(0);
  clock_.Advance(1000);
  DoEvents();
  EXPECT_EQ(ticks, 3);
}

TEST_F(PumpTest, TimerNeverFiresInsideItsOwnHandlerButOthersDo) {
  platform::Timer slow, other;
  int slowTicks = 0, otherTicks = 0, slowDepth = 0, maxSlowDepth = 0;
  slow.SetInterval(10);
  other.SetInterval(10);
  other.OnTimer = [&] { ++otherTicks; };
  slow.OnTimer = [&] {
    ++slowTicks;
    maxSlowDepth = std::max(maxSlowDepth, ++slowDepth);
    // Each round makes both timers due again, yet slow must stay at one tick until its handler
    // returns.
    for (int i = 0; i < 5; ++i) {
      clock_.Advance(10);
      DoEvents();
    }
    --slowDepth;
  };
  clock_.Advance(10);
  DoEvents();
  EXPECT_EQ(slowTicks, 1);
  EXPECT_EQ(maxSlowDepth, 1);
  // A lower bound, since the total depends on whether other also fired before slow in the outer
  // call.
  EXPECT_GE(otherTicks, 5);  // the other timer kept running inside
}

TEST_F(PumpTest, TimerDestroyedByItsOwnHandlerIsSafe) {
  auto timer = std::make_unique<platform::Timer>();
  platform::Timer second;
  int ticks = 0, secondTicks = 0;
  timer->SetInterval(5);
  second.SetInterval(5);
  second.OnTimer = [&] { ++secondTicks; };
  timer->OnTimer = [&] {
    ++ticks;
    // This destroys OnTimer while it is running, so the pump must keep the callable alive until it
    // returns.
    timer.reset();  // the handler's own timer goes; its captures must survive the call
  };
  clock_.Advance(5);
  DoEvents();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(timer, nullptr);
  // Removing a timer during the pass must not make the pass skip the other one due.
  EXPECT_EQ(secondTicks, 1);
  clock_.Advance(5);
  DoEvents();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(secondTicks, 2);
}
