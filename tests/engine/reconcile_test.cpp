// Reconciliation: elements and view state survive rebuilds by kind, key and position; a new key resets.

#include <gtest/gtest.h>

#include "testing/tester.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// A list of fields whose order and keys the test controls from outside.
struct Fields {
  std::vector<std::string> keys;
  // When false, `build` gives each field an empty `Key()`, so only its position can match it to an
  // old element.
  bool keyed = true;
};

class FieldList final : public StatefulView {
 public:
  Fields fields{{"a", "b"}};
  void set(Fields next) {
    // `next` is captured by reference and moved from, so the callback has to run before `set`
    // returns.
    setState([&] { fields = std::move(next); });
  }
  Node build(BuildContext&) override {
    Nodes children;
    for (const auto& k : fields.keys) {
      // The hint follows the name even when no key is given, so a test can find a field by its
      // current name in both modes.
      children.push_back(TextField{.key = fields.keyed ? Key(k) : Key(), .hint = "field " + k});
    }
    return Column{.gap = 8, .children = std::move(children)};
  }
};

TEST(Reconcile, SameKeyKeepsTextAndFocusAcrossReorderNewKeyResets) {
  Tester t;
  t.pumpView(view<FieldList>());
  t.enterText(find::hint("field b"), "kept");
  auto& list = t.view<FieldList>();
  ASSERT_TRUE(t.focusedField());

  // Reordered: the keyed field moves with its text and keeps the focus.
  list.set({{"b", "a"}});
  t.pump();
  // y is 0 only for the first child of the column, so this shows that the field itself moved, not
  // just its text.
  EXPECT_EQ(t.one(find::hint("field b")).globalRect().y, 0);
  EXPECT_TRUE(t.exists(find::text("kept")));
  ASSERT_NE(t.focusedField(), nullptr);
  EXPECT_EQ(t.focusedField()->controller().text(), "kept");

  // Under a new key the field starts empty.
  list.set({{"c", "a"}});
  // From {b, a} to {c, a}: "c" matches no old key, so the element of "b" goes with its text and
  // focus, although the new field takes the same place.
  t.pump();
  EXPECT_FALSE(t.exists(find::text("kept")));
  EXPECT_EQ(t.focusedField(), nullptr);
}

TEST(Reconcile, UnkeyedChildrenMatchByPosition) {
  Tester t;
  t.pumpView(view<FieldList>());
  auto& list = t.view<FieldList>();
  // Dropping the keys gets a frame of its own. The text is then typed into an element that already
  // has no key, and the next change differs in the hint alone.
  list.set({{"a", "b"}, false});
  t.pump();
  t.enterText(find::hint("field a"), "first");
  // The hint changes, but the element at position 0 (and its text) stays.
  list.set({{"x", "b"}, false});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("first").inside(find::hint("field x"))));
}

class Counter final : public StatefulView {
 public:
  int builds = 0;
  int count = 0;
  bool disposed = false;
  Node build(BuildContext&) override {
    ++builds;
    return Button{.label = std::to_string(count), .onPressed = [this] {
                    setState([&] { ++count; });
                    setState();  // a second request in the same frame
                  }};
  }
};

TEST(Reconcile, SetStateCallsDuringAFrameMergeIntoOneRebuild) {
  Tester t;
  t.pumpView(view<Counter>());
  auto& counter = t.view<Counter>();
  // Counted from here, so the builds of the first frames do not matter.
  const int before = counter.builds;
  // No pump follows: the checks rely on `tap` drawing the frame that the press asked for. Two
  // `setState` calls, one build more.
  t.tap(find::text("0"));
  EXPECT_TRUE(t.exists(find::text("1")));
  EXPECT_EQ(counter.builds, before + 1);
}

// The counter inside has no key of its own, so it lives as long as the wrapper's element does: a
// new `key` here replaces both.
struct Wrapper {
  Key key = {};
  int n = 0;
  Node build(BuildContext&) const {
    return Column{.children = {Text{.text = "n" + std::to_string(n)}, view<Counter>()}};
  }
};

class Parent final : public StatefulView {
 public:
  int n = 0;
  Key childKey = "one";
  void change(int next, Key key) {
    setState([&] {
      n = next;
      childKey = std::move(key);
    });
  }
  Node build(BuildContext&) override { return Wrapper{.key = childKey, .n = n}; }
};

TEST(Reconcile, ParentRebuildKeepsChildViewStateAndANewKeyReplacesIt) {
  Tester t;
  t.pumpView(view<Parent>());
  t.tap(find::text("0"));
  auto& parent = t.view<Parent>();
  // Same key, n from 0 to 5: the wrapper is updated in place, and the counter is matched again as
  // the second child of its column.
  parent.change(5, "one");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("n5")));
  EXPECT_TRUE(t.exists(find::text("1")));  // the counter kept its count

  // n stays 5, so the key is the only difference, and the count falls from 1 back to 0.
  parent.change(5, "two");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("0")));
}

TEST(Reconcile, AfterFrameRunsOnceAndDisposeRunsOnRemoval) {
  // Static because the local classes below cannot use automatic variables of this function;
  // cleared because it would keep its entries if the test ran twice in one process.
  static std::vector<std::string> log;
  log.clear();
  Tester t;
  GlobalKey key;
  struct Logged final : StatefulView {
    Node build(BuildContext&) override { return Text{.text = "logged"}; }
    void initState() override {
      afterFrame([] { log.push_back("after frame"); });
    }
    void dispose() override { log.push_back("dispose"); }
  };
  struct Switcher final : StatefulView {
    bool show = true;
    void hide() {
      setState([&] { show = false; });
    }
    // `Node(...)` gives both arms of the conditional one type.
    Node build(BuildContext&) override { return show ? view<Logged>() : Node(Text{.text = "gone"}); }
  };
  t.pumpView(view<Switcher>(key));
  // One more frame, in which the callback must not run again.
  t.pump();
  EXPECT_EQ(log, std::vector<std::string>{"after frame"});
  auto* sw = key.currentView<Switcher>();
  ASSERT_NE(sw, nullptr);
  sw->hide();
  t.pump();
  EXPECT_EQ(log, (std::vector<std::string>{"after frame", "dispose"}));
  EXPECT_TRUE(t.exists(find::text("gone")));
}

TEST(Reconcile, InheritedValueChangeReachesDependents) {
  struct Reader final : StatefulView {
    int builds = 0;
    Node build(BuildContext& context) override {
      ++builds;
      // Null when no ancestor provides a string, hence the fallback.
      return Text{.text = context.inherit<std::string>() ? *context.inherit<std::string>() : "none"};
    }
  };
  struct Provider final : StatefulView {
    std::string value = "light";
    void set(std::string v) {
      setState([&] { value = std::move(v); });
    }
    Node build(BuildContext&) override {
      // The reader gets no props, so the new value can reach it only through `inherit`.
      return Inherited<std::string>{.value = value, .child = Column{.children = {view<Reader>(), Text{.text = "static"}}}};
    }
  };
  Tester t;
  t.pumpView(view<Provider>());
  EXPECT_TRUE(t.exists(find::text("light")));
  auto& provider = t.view<Provider>();
  provider.set("dark");
  t.pump();
  EXPECT_TRUE(t.exists(find::text("dark")));
}

TEST(Reconcile, AViewThatRebuildsItselfFromBuildDoesNotHangTheFrame) {
  struct Restless final : StatefulView {
    int builds = 0;
    Node build(BuildContext&) override {
      ++builds;
      // Asks for the next build while this one runs, so there is never a frame after which the
      // view is up to date.
      setState();
      return Text{.text = "restless"};
    }
  };
  Tester t;
  t.pumpView(view<Restless>());  // returns: each frame ends after a bounded number of passes
  EXPECT_TRUE(t.exists(find::text("restless")));
  // The request left over when the passes ran out is kept for a later frame, not dropped.
  EXPECT_TRUE(t.engine().framePending());
}

TEST(Reconcile, DumpNamesKindsKeysAndRectangles) {
  Tester t;
  t.pumpView(Column{.children = {Text{.key = "greeting", .text = "Hello"}}});
  const std::string dump = t.dump();
  EXPECT_NE(dump.find("Text key='greeting' \"Hello\" [0,0 35x17.5]"), std::string::npos) << dump;
  // `one` throws when nothing matches, where `exists` returns false.
  EXPECT_THROW(t.one(find::text("missing")), ui::testing::TesterError);
}

}  // namespace
