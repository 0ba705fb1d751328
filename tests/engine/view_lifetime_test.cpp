// Views whose work outlives them, and builds that fail: after an await only the lifetime token may be
// read, and a failing build or frame never takes the rest of the window down.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "async/task.hpp"
#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// Everything is pointed to and owned by the test, so the results can still be read once the view
// is gone. `resumedAfterClose` is written only by the member coroutine, `continuations` only by
// the `spawnFor` callback.
struct Waiting {
  async::Completer<int>* answer = nullptr;
  bool* resumedAfterClose = nullptr;
  int* continuations = nullptr;
  bool useSpawnFor = false;
};

// Waits for a number the test hands over later, then shows it.
class WaitingView final : public StatefulViewOf<Waiting> {
 public:
  Node build(BuildContext&) override { return Text{.text = "value " + std::to_string(value_)}; }

 protected:
  void initState() override {
    if (props().useSpawnFor) {
      // The callback uses `this` without checking a token, so it relies on `spawnFor` not calling
      // it once the view has closed. `calls` is copied out of the props.
      spawnFor(*this, props().answer->task(), [this, calls = props().continuations](int value) {
        ++*calls;
        setState([&] { value_ = value; });
      });
    } else {
      // Holding the task in the view does not cancel the wait: the coroutine still resumes after
      // the view is freed, which is why `wait` checks the token.
      task_ = wait();
    }
  }

 private:
  async::Task<void> wait() {
    // Taken before the await, since calling `lifetime()` afterwards would itself touch a view that
    // may be gone.
    const auto alive = lifetime();
    bool* resumedAfterClose = props().resumedAfterClose;  // copied: the props go with the view
    const int value = co_await props().answer->task();
    // Until this check passes, only locals of the coroutine may be used: no member, no `props()`,
    // no `setState`.
    if (!alive) {
      *resumedAfterClose = true;
      co_return;
    }
    setState([&] { value_ = value; });
  }

  int value_ = 0;
  async::Task<void> task_;
};

// What one case hands its waiting view, and what the view reports back.
struct WaitingCase {
  // The view gets the addresses of these members, so a case must stay where it is and outlive its
  // tester. The tests declare it before the `Tester`, which is therefore destroyed first.
  async::Completer<int> answer;
  bool resumedAfterClose = false;
  int continuations = 0;
  Node node(bool useSpawnFor) {
    return view<WaitingView>({.answer = &answer, .resumedAfterClose = &resumedAfterClose,
                              .continuations = &continuations, .useSpawnFor = useSpawnFor});
  }
};

TEST(ViewLifetime, AViewClosedDuringAnAwaitIsNotTouchedWhenTheAwaitEnds) {
  for (const bool useSpawnFor : {false, true}) {
    SCOPED_TRACE(useSpawnFor ? "spawnFor" : "member coroutine");
    WaitingCase c;
    Tester t({400, 300});
    t.pumpView(Column{.children = {c.node(useSpawnFor), Text{.text = "other"}}});
    // A copy of the token, so it can be asked after the view it came from is freed.
    const async::LifetimeToken token = t.view<WaitingView>().lifetime();
    EXPECT_TRUE(token.alive());

    t.pumpView(Text{.text = "elsewhere"});  // the view's element is unmounted and freed
    EXPECT_FALSE(token.alive());
    // Completed only now, with the view gone; the pump then lets whatever was waiting resume.
    c.answer.complete(7);
    t.pump();  // under ASan, touching the freed view here is a failure
    // The member coroutine resumes and notes it; with `spawnFor` neither flag nor counter changes.
    EXPECT_EQ(c.resumedAfterClose, !useSpawnFor);
    EXPECT_EQ(c.continuations, 0);
    EXPECT_TRUE(t.exists(find::text("elsewhere")));
    EXPECT_TRUE(t.loop().takeErrors().empty());
  }
}

TEST(ViewLifetime, AViewStillShownGetsItsResult) {
  for (const bool useSpawnFor : {false, true}) {
    SCOPED_TRACE(useSpawnFor ? "spawnFor" : "member coroutine");
    WaitingCase c;
    Tester t({400, 300});
    t.pumpView(c.node(useSpawnFor));
    c.answer.complete(7);
    t.pump();
    EXPECT_TRUE(t.exists(find::text("value 7")));
    EXPECT_EQ(c.continuations, useSpawnFor ? 1 : 0);
    EXPECT_FALSE(c.resumedAfterClose);
  }
}

TEST(ViewLifetime, SpawnForReportsAFailureOnlyWhileTheViewIsShown) {
  for (const bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst ? "closed first" : "still shown");
    WaitingCase c;
    Tester t({400, 300});
    t.pumpView(c.node(true));
    if (closeFirst) t.pumpView(Text{.text = "elsewhere"});
    // The callback takes a value, so a failure never reaches it and `continuations` stays 0 both
    // times. The error goes to the loop while the view is shown, and is dropped once it is closed.
    c.answer.failWith(std::runtime_error("the server went away"));
    t.pump();
    EXPECT_EQ(t.loop().takeErrors().size(), closeFirst ? 0u : 1u);
    EXPECT_EQ(c.continuations, 0);
  }
}

// A pointer, so the test can switch the failure on and off without passing new props. The view
// does not notice the switch by itself: `poke` has to ask for the rebuild.
struct Fragile {
  bool* fail = nullptr;
};

class FragileView final : public StatefulViewOf<Fragile> {
 public:
  Node build(BuildContext&) override {
    if (*props().fail) throw std::runtime_error("broken build");
    return Text{.text = "fine"};
  }
  void poke() { setState(); }
};

TEST(BuildFailure, AThrowingBuildShowsTheErrorFaceAndTheRestOfTheWindowWorks) {
  bool fail = true;
  int taps = 0;
  Tester t({400, 300});
  t.pumpView(Column{.children = {view<FragileView>({.fail = &fail}),
                                 Button{.label = "Count", .onPressed = [&] { ++taps; }}}});
  EXPECT_TRUE(t.exists(find::text(buildErrorMessage)));
  EXPECT_TRUE(t.exists(find::key("build-error")));
  // Takes the errors out of the loop; the single entry shows that the failing build was reported
  // once.
  const auto errors = t.loop().takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.front().find("broken build"), std::string::npos);

  t.tap(find::text("Count"));
  t.pump();
  EXPECT_EQ(taps, 1);

  // Once the view can build again, it replaces its error face.
  fail = false;
  // The view is still found although its build threw: the error face stands in for what it built,
  // not for the view.
  t.view<FragileView>().poke();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("fine")));
  EXPECT_FALSE(t.exists(find::text(buildErrorMessage)));
}

TEST(BuildFailure, AThrowingLayoutBuilderShowsTheErrorFace) {
  Tester t({400, 300});
  // The return type is spelled out because a body that only throws would be deduced as `void`.
  t.pumpView(Column{.children = {LayoutBuilder{.builder = [](BuildContext&, const Constraints&) -> Node {
                                   throw std::runtime_error("no layout");
                                 }},
                                 Text{.text = "beside"}}});
  EXPECT_TRUE(t.exists(find::text(buildErrorMessage)));
  EXPECT_TRUE(t.exists(find::text("beside")));
  EXPECT_EQ(t.loop().takeErrors().size(), 1u);
}

// A kind whose layout fails while `explode` is set: the failure leaves the frame itself.
struct Exploding {
  Key key = {};
  bool* explode = nullptr;
};

class ExplodingElement final : public ElementOf<Exploding> {
 protected:
  // Unlike a throwing build, this exception gets no error face: it passes through the frame and
  // out of `pumpView`.
  Size performLayout(const Constraints& c) override {
    if (*props().explode) throw std::runtime_error("layout failed");
    return c.smallest();
  }
};

// Sits in the namespace of `Exploding`, so that argument-dependent lookup finds it when a node is
// made from one.
std::unique_ptr<Element> createElement(const Exploding&) { return makeElement<ExplodingElement>(); }

TEST(BuildFailure, AFrameThatFailedStillLetsTheNextFrameBeRequested) {
  bool explode = true;
  bool fail = false;
  Tester t({400, 300});
  EXPECT_THROW(t.pumpView(Column{.children = {Exploding{.explode = &explode}, view<FragileView>({.fail = &fail})}}),
               std::runtime_error);
  // The failed frame leaves no request behind, so the pending frame seen below can only come from
  // `poke`.
  EXPECT_FALSE(t.engine().framePending());

  explode = false;
  // The sibling was mounted before layout failed, so it can be found and asked to rebuild.
  t.view<FragileView>().poke();
  EXPECT_TRUE(t.engine().framePending()) << "a change after a failed frame asks for a frame again";
  t.pump();
  EXPECT_TRUE(t.exists(find::text("fine")));
}

}  // namespace
