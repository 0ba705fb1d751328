#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/router_view.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

Node page(const std::string& label) { return Center{.child = Text{.text = label}}; }

ui::AppRouter makeRouter(Node home, Node detail = page("Detail")) {
  using Route = router::Route<Node>;
  return ui::AppRouter({
      .routes = {Route{.path = "/home", .builder = [home](const router::RouteState&) { return home; }},
                 Route{.path = "/detail", .builder = [detail](const router::RouteState&) { return detail; }}},
      .initialLocation = "/home",
  });
}

// A back request (the back button, Alt+Left) to `appRouter`, the frame after it settled: whether it was handled.
bool backHandled(Tester& t, ui::AppRouter& appRouter) {
  auto handled = appRouter.backDispatcher().dispatch();
  t.pumpAndSettle();
  return handled.ready() && handled.get();
}

// Closes the pop-up around the button with `value`.
Node closer(const std::string& label, std::any value) {
  return Builder{.builder = [label, value](BuildContext& c) -> Node {
    return Button{.label = label, .onPressed = [&c, value] { closePopup(c, value); }};
  }};
}

TEST(Overlay, ResponsiveDialogIsASheetBelow480AndADialogFrom480) {
  for (double width : {479.0, 480.0}) {
    Tester t({width, 800});
    t.pumpView(page("Home"));
    auto pending = showResponsiveDialog<int>(t.one(find::text("Home")), {}, [](BuildContext&) { return Text{.text = "Body"}; });
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(find::text("Body")));
    EXPECT_EQ(t.exists(find::type<SheetHandle>()), width < 480) << width;
  }
}

TEST(Overlay, DesktopModalFrameClampsWidthsAndHeight) {
  struct Case {
    Size window;
    ResponsiveDialogOptions options;
    ModalFrame expected;
  };
  const Case cases[] = {
      {{1199, 800}, {}, {360, 860, 800 * 0.92}},
      {{1200, 800}, {}, {360, 960, 800 * 0.92}},
      {{700, 800}, {}, {360, 636, 800 * 0.92}},
      {{1000, 800}, {.desktopMaxWidth = 300}, {360, 360, 800 * 0.92}},
      {{1400, 800}, {.desktopMaxWidth = 620, .desktopMinWidth = 900}, {620, 620, 800 * 0.92}},
      {{1400, 1000}, {.desktopHeightFactor = 1.0}, {360, 960, 980}},
      {{600, 400}, {.desktopHeightFactor = 0.1}, {360, 536, 200}},
  };
  for (const auto& c : cases) {
    const ModalFrame frame = desktopModalFrame(c.window, c.options);
    EXPECT_DOUBLE_EQ(frame.minWidth, c.expected.minWidth) << c.window.width;
    EXPECT_DOUBLE_EQ(frame.maxWidth, c.expected.maxWidth) << c.window.width;
    EXPECT_DOUBLE_EQ(frame.maxHeight, c.expected.maxHeight) << c.window.width;
  }
  EXPECT_DOUBLE_EQ(clampModalHeightFactor(0.3), 0.5);
}

TEST(Overlay, DialogCompletesWithTheValueItWasClosedWith) {
  Tester t;
  t.pumpView(page("Home"));
  auto pending = showDialog<int>(t.one(find::text("Home")), {}, [](BuildContext&) { return closer("Four", 4); });
  t.pumpAndSettle();
  t.tap(find::text("Four"));
  t.pumpAndSettle();
  ASSERT_TRUE(pending.ready());
  EXPECT_EQ(pending.get(), 4);
  EXPECT_FALSE(t.exists(find::text("Four")));
}

// A pop-up is closed from the first request on, though its layer shows until the opener resumes: a
// second press landing on it then neither closes it again nor finds it open.
TEST(Overlay, APopupIsClosedFromTheFirstRequestOn) {
  Tester t;
  t.pumpView(page("Home"));
  PopupHandle handle;
  int closes = 0;
  auto pending = showDialog<int>(t.one(find::text("Home")), {}, [&](BuildContext& c) -> Node {
    handle = popupOf(c);
    return Button{.label = "Save", .onPressed = [&c, &closes] { closes += closePopup(c, 1) ? 1 : 0; }};
  });
  t.pumpAndSettle();
  ASSERT_TRUE(handle.isOpen());
  EXPECT_TRUE(handle.close(1));
  EXPECT_FALSE(handle.isOpen());
  EXPECT_FALSE(handle.close(2));
  if (t.exists(find::text("Save"))) t.tap(find::text("Save"));
  t.pumpAndSettle();
  EXPECT_EQ(closes, 0);
  ASSERT_TRUE(pending.ready());
  EXPECT_EQ(pending.get(), 1);
  EXPECT_FALSE(PopupHandle().isOpen());
}

TEST(Overlay, BarrierTapClosesOnlyADismissibleDialog) {
  for (bool dismissible : {true, false}) {
    Tester t({800, 600});
    t.pumpView(page("Home"));
    auto pending = showDialog<int>(t.one(find::text("Home")), {.barrierDismissible = dismissible},
                                   [](BuildContext&) { return Text{.text = "Dialog"}; });
    t.pumpAndSettle();
    t.tapAt({10, 10});
    t.pumpAndSettle();
    EXPECT_EQ(pending.ready(), dismissible);
    EXPECT_EQ(t.exists(find::text("Dialog")), !dismissible);
    if (dismissible) {
      EXPECT_EQ(pending.get(), std::nullopt);
    }
  }
}

TEST(Overlay, AHeldPopupIgnoresTapsOutsideEscapeAndDragsButClosesFromCode) {
  for (double width : {400.0, 800.0}) {  // a sheet and a dialog
    SCOPED_TRACE(width);
    Tester t({width, 800});
    t.pumpView(page("Home"));
    auto pending = showResponsiveDialog<int>(t.one(find::text("Home")), {}, [](BuildContext&) {
      return Builder{.builder = [](BuildContext& c) -> Node {
        return Column{.children = {Button{.label = "Hold", .onPressed = [&c] { holdPopup(c, true); }},
                                   Button{.label = "Let go", .onPressed = [&c] { holdPopup(c, false); }},
                                   Button{.label = "Done", .onPressed = [&c] { closePopup(c, std::any(7)); }}}};
      }};
    });
    t.pumpAndSettle();
    t.tap(find::text("Hold"));
    t.tapAt({5, 5});
    t.sendKey(keys::escape);
    const Offset from = t.rectOf(find::text("Hold")).center();
    t.engine().dispatchPointer({.kind = PointerKind::down, .position = from});
    for (int i = 1; i <= 5; ++i) {
      t.engine().dispatchPointer({.kind = PointerKind::move, .position = {from.x, from.y + 40.0 * i}});
      t.pump();
    }
    t.engine().dispatchPointer({.kind = PointerKind::up, .position = {from.x, from.y + 200}});
    t.pumpAndSettle();
    EXPECT_FALSE(pending.ready());
    t.tap(find::text("Let go"));
    t.sendKey(keys::escape);
    t.pumpAndSettle();
    ASSERT_TRUE(pending.ready());
    EXPECT_EQ(pending.get(), std::nullopt);

    auto second = showResponsiveDialog<int>(t.one(find::text("Home")), {}, [](BuildContext&) {
      return Builder{.builder = [](BuildContext& c) -> Node {
        return Button{.label = "Done", .onPressed = [&c] {
                        holdPopup(c, true);
                        closePopup(c, std::any(7));
                      }};
      }};
    });
    t.pumpAndSettle();
    t.tap(find::text("Done"));
    t.pumpAndSettle();
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.get(), 7);
  }
}

// Holds taken with PopupHold add up: a second press's hold that goes away at once leaves the first one's
// write holding the pop-up; once the last hold went, Escape closes it.
TEST(Overlay, APopupStaysHeldUntilItsLastHoldWent) {
  Tester t({800, 600});
  t.pumpView(page("Home"));
  std::optional<PopupHold> first;
  auto pending = showDialog<int>(t.one(find::text("Home")), {}, [&first](BuildContext&) {
    return Builder{.builder = [&first](BuildContext& c) -> Node {
      return Column{.children = {Button{.label = "Send", .onPressed = [&c, &first] { first.emplace(c); }},
                                 Button{.label = "Again", .onPressed = [&c] { const PopupHold passing(c); }}}};
    }};
  });
  t.pumpAndSettle();
  t.tap(find::text("Send"));
  t.tap(find::text("Again"));
  t.sendKey(keys::escape);
  t.tapAt({5, 5});
  t.pumpAndSettle();
  EXPECT_FALSE(pending.ready()) << "the pop-up closed while its first hold was there";
  first.reset();
  t.sendKey(keys::escape);
  t.pumpAndSettle();
  ASSERT_TRUE(pending.ready());
  EXPECT_EQ(pending.get(), std::nullopt);
}

// A pop-up a tap outside does not close: Escape runs the action its content set, also while its scope
// still holds the focus (nothing pressed inside yet); without an action, or while held, Escape does nothing.
TEST(Overlay, EscapeInAPopupATapOutsideDoesNotCloseRunsItsContentsAction) {
  struct Case {
    const char* name;
    bool action;
    bool held;
    bool closes;
  };
  for (const Case& c : {Case{"no action", false, false, false}, Case{"action", true, false, true},
                        Case{"held", true, true, false}}) {
    for (double width : {400.0, 800.0}) {  // a sheet and a dialog
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(width)));
      Tester t({width, 800});
      t.pumpView(page("Home"));
      const bool action = c.action, held = c.held;
      auto pending = showResponsiveDialog<int>(t.one(find::text("Home")), {.barrierDismissible = false},
                                               [action, held](BuildContext&) {
                                                 return Builder{.builder = [action, held](BuildContext& b) -> Node {
                                                   if (action) onPopupEscape(b, [&b] { closePopup(b, std::any(3)); });
                                                   holdPopup(b, held);
                                                   return Text{.text = "Form"};
                                                 }};
                                               });
      t.pumpAndSettle();
      t.sendKey(keys::escape);
      t.pumpAndSettle();
      ASSERT_EQ(pending.ready(), c.closes);
      EXPECT_EQ(t.exists(find::text("Form")), !c.closes);
      if (c.closes) {
        EXPECT_EQ(pending.get(), 3);
      }
      EXPECT_TRUE(t.exists(find::text("Home")));
    }
  }
}

TEST(Overlay, BackClosesTheTopPopupBeforeThePage) {
  Tester t;
  auto appRouter = makeRouter(page("Home"));
  appRouter.start();
  t.pumpView(routerView(appRouter));
  auto detail = appRouter.push("/detail");
  t.pumpAndSettle();
  auto first = showDialog<int>(t.one(find::text("Detail")), {}, [](BuildContext&) { return closer("First", 1); });
  t.pumpAndSettle();
  // A dialog opened from a dialog stacks on the same navigator.
  auto second = showBottomSheet<int>(t.one(find::text("First")), {}, [](BuildContext&) { return Text{.text = "Second"}; });
  t.pumpAndSettle();
  EXPECT_EQ(appRouter.topPopup(), router::PopupKind::sheet);

  auto back = [&] { return backHandled(t, appRouter); };
  EXPECT_TRUE(back());
  EXPECT_TRUE(second.ready());
  EXPECT_FALSE(first.ready());
  EXPECT_FALSE(t.exists(find::text("Second")));
  EXPECT_TRUE(t.exists(find::text("First")));
  EXPECT_TRUE(back());
  EXPECT_TRUE(first.ready());
  EXPECT_EQ(appRouter.location(), "/detail");
  EXPECT_TRUE(back());
  EXPECT_EQ(appRouter.location(), "/home");
}

// The back button and Alt+Left (the router's back request) leave a pop-up its content holds where it is,
// and go back through nothing under it; once the hold went, back closes it.
TEST(Overlay, BackLeavesAHeldPopupOpenUntilItsHoldWent) {
  Tester t;
  auto appRouter = makeRouter(page("Home"));
  appRouter.start();
  t.pumpView(routerView(appRouter));
  auto detail = appRouter.push("/detail");
  t.pumpAndSettle();
  std::optional<PopupHold> hold;
  auto dialog = showDialog<int>(t.one(find::text("Detail")), {}, [&hold](BuildContext&) {
    return Builder{.builder = [&hold](BuildContext& c) -> Node {
      return Button{.label = "Send", .onPressed = [&c, &hold] { hold.emplace(c); }};
    }};
  });
  t.pumpAndSettle();
  t.tap(find::text("Send"));
  auto back = [&] { return backHandled(t, appRouter); };
  EXPECT_TRUE(back());
  EXPECT_FALSE(dialog.ready()) << "back closed a pop-up while its write held it";
  EXPECT_TRUE(t.exists(find::text("Send")));
  EXPECT_EQ(appRouter.location(), "/detail");
  hold.reset();
  EXPECT_TRUE(back());
  ASSERT_TRUE(dialog.ready());
  EXPECT_EQ(dialog.get(), std::nullopt);
  EXPECT_EQ(appRouter.location(), "/detail");
}

TEST(Overlay, LeaveGuardKeepsThePageUnlessTheAnswerIsYes) {
  Tester t;
  bool answer = false;
  int asked = 0;
  Node guarded = LeaveGuard{.mayLeave = [&]() -> async::Task<bool> {
                              ++asked;
                              co_return answer;
                            },
                            .child = page("Editor")};
  auto appRouter = makeRouter(page("Home"), guarded);
  appRouter.start();
  t.pumpView(routerView(appRouter));
  auto editor = appRouter.push("/detail");
  t.pumpAndSettle();

  // A pop-up over the page closes without asking.
  auto dialog = showDialog<int>(t.one(find::text("Editor")), {}, [](BuildContext&) { return Text{.text = "Dialog"}; });
  t.pumpAndSettle();
  auto handled = appRouter.backDispatcher().dispatch();
  t.pumpAndSettle();
  EXPECT_TRUE(dialog.ready());
  EXPECT_EQ(asked, 0);

  handled = appRouter.backDispatcher().dispatch();
  t.pumpAndSettle();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(appRouter.location(), "/detail");
  answer = true;
  handled = appRouter.backDispatcher().dispatch();
  t.pumpAndSettle();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(appRouter.location(), "/home");
}

TEST(Overlay, MenuAnswersTheChosenEntryAndIgnoresDisabledOnes) {
  Tester t({800, 600});
  t.pumpView(page("Home"));
  MenuOptions options{.anchor = {700, 580, 80, 20},
                      .entries = {{.value = "edit", .label = "Edit"},
                                  {.value = "archive", .label = "Archive", .enabled = false},
                                  {.value = "delete", .label = "Delete", .destructive = true}}};
  auto chosen = showMenu(t.one(find::text("Home")), options);
  t.pumpAndSettle();
  const Rect menu = t.rectOf(find::text("Edit"));
  EXPECT_LE(menu.bottom(), 600 - 8) << "no room below the anchor: the menu opens above it, inside the window";
  EXPECT_LE(t.rectOf(find::text("Delete")).bottom(), 580);
  t.tap(find::text("Archive"));
  t.pumpAndSettle();
  EXPECT_FALSE(chosen.ready());
  t.tap(find::text("Delete"));
  t.pumpAndSettle();
  ASSERT_TRUE(chosen.ready());
  EXPECT_EQ(chosen.get(), "delete");
}

TEST(Overlay, ANewSnackBarReplacesTheShownOneAndEachEndsAfterItsDuration) {
  Tester t;
  t.pumpView(SnackBarHost{.child = page("Home")});
  Element& home = t.one(find::text("Home"));
  showSnackBar(home, {.message = "Saved", .kind = SnackBarKind::success});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Saved")));
  EXPECT_TRUE(t.exists(find::icon("check_circle")));
  t.pump(std::chrono::seconds(3));
  showSnackBar(home, {.message = "Failed", .kind = SnackBarKind::error, .duration = std::chrono::seconds(2)});
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Saved")));
  EXPECT_TRUE(t.exists(find::text("Failed")));
  t.pump(std::chrono::milliseconds(1500));
  EXPECT_TRUE(t.exists(find::text("Failed"))) << "the first bar's timer does not end the second";
  t.pump(std::chrono::milliseconds(600));
  EXPECT_FALSE(t.exists(find::text("Failed")));
  EXPECT_EQ(snackBarColor(SnackBarKind::warning), Color::argb(0xFFF59E0B));
}

// Hosts inside one another (a page's inside the window's) show one bar at a time: the newest, wherever it
// was asked for, takes the place of the one shown, so two never lie over each other.
TEST(Overlay, NestedSnackBarHostsShowOneBarAtATime) {
  Tester t;
  t.pumpView(SnackBarHost{.child = Column{.children = {Text{.text = "Window"}, Expanded{.child = SnackBarHost{.child = page("Page")}}}}});
  showSnackBar(t.one(find::text("Page")), {.message = "Request cancelled", .kind = SnackBarKind::error});
  t.pump();
  showSnackBar(t.one(find::text("Window")), {.message = "Switched to shop Ltd", .kind = SnackBarKind::success});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Switched to shop Ltd")));
  EXPECT_FALSE(t.exists(find::text("Request cancelled"))) << "the page's bar lies under the window's";
  showSnackBar(t.one(find::text("Page")), {.message = "Failed: offline", .kind = SnackBarKind::error});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Failed: offline")));
  EXPECT_FALSE(t.exists(find::text("Switched to shop Ltd"))) << "the window's bar lies over the page's";
  t.pump(std::chrono::seconds(5));
  EXPECT_FALSE(t.exists(find::text("Failed: offline")));
}

// The label of the control with the focus.
std::string focusedControl(Tester& t) { return t.focused() ? t.focused()->debugLabel() : std::string(); }

// The position in the window's picture of the first fill of `color`; -1 when it is not drawn.
std::ptrdiff_t drawnAt(Tester& t, Color color) {
  const auto ops = ui::testing::recordPaint(t).ops();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == ui::testing::RecordedOp::Kind::box && ops[i].paint.color == color) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// A failure said by the page while a dialog or a sheet covers it is shown above its barrier: drawn over the
// scrim, within reach of the pointer and of Tab, its action and close working while the pop-up stays open
// and keeps the focus; Escape still closes the pop-up. Hiding it from the page hides it there.
TEST(Overlay, APageBarSaidUnderADialogOrSheetIsShownAboveIt) {
  for (Size window : {Size{1280, 720}, Size{420, 820}}) {
    Tester t(window);
    BuildContext* pageContext = nullptr;
    t.pumpView(SnackBarHost{.child = Builder{.builder = [&](BuildContext& c) -> Node {
      pageContext = &c;
      return page("Home");
    }}});
    auto pending = showResponsiveDialog<int>(*pageContext, {}, [](BuildContext&) -> Node {
      return AlertDialog{.title = "Rename", .actions = {Button{.label = "Keep", .onPressed = [] {}}}};
    });
    t.pumpAndSettle();
    ASSERT_EQ(t.exists(find::type<SheetHandle>()), window.width < 480);
    int retried = 0;
    const SnackBar failure{.message = "Could not save: server error", .kind = SnackBarKind::error, .persistent = true,
                           .actionLabel = "Retry", .onAction = [&] { ++retried; }};
    showSnackBar(*pageContext, failure);
    t.pump();
    EXPECT_TRUE(t.tappable(find::text("Retry"))) << window.width;
    EXPECT_GT(drawnAt(t, snackBarColor(SnackBarKind::error)), drawnAt(t, Color::argb(0x66000000))) << "over the scrim";
    t.tap(find::text("Retry"));
    t.pumpAndSettle();
    EXPECT_EQ(retried, 1);
    EXPECT_FALSE(t.exists(find::text("Could not save: server error")));
    EXPECT_FALSE(pending.ready()) << "the press on the bar does not reach the barrier";

    // By keyboard: Tab goes from the dialog's button to the bar's, Enter presses it, the focus stays in the dialog.
    t.sendKey(keys::tab);
    ASSERT_EQ(focusedControl(t), "Keep");
    showSnackBar(*pageContext, failure);
    t.pump();
    t.sendKey(keys::tab);
    ASSERT_EQ(focusedControl(t), "Retry");
    t.sendKey(keys::enter);
    t.pumpAndSettle();
    EXPECT_EQ(retried, 2);
    EXPECT_FALSE(t.exists(find::text("Retry")));
    ASSERT_NE(t.focused(), nullptr) << "the focus went with the bar";
    EXPECT_TRUE(t.focused()->isScope()) << "the dialog's scope holds it, not " << focusedControl(t);
    t.sendKey(keys::tab);
    EXPECT_EQ(focusedControl(t), "Keep");
    EXPECT_FALSE(pending.ready());

    showSnackBar(*pageContext, failure);
    t.pump();
    hideSnackBar(*pageContext);
    t.pump();
    EXPECT_FALSE(t.exists(find::text("Retry"))) << "hidden by the page that showed it";

    showSnackBar(*pageContext, failure);
    t.pump();
    t.sendKey(keys::tab);
    ASSERT_EQ(focusedControl(t), "Retry");
    t.sendKey(keys::escape);
    t.pumpAndSettle();
    ASSERT_TRUE(pending.ready()) << "Escape closes the dialog";
    EXPECT_EQ(retried, 2);
    // A bar still on when the dialog leaves stays, on the page it was said on.
    EXPECT_TRUE(t.tappable(find::text("Could not save: server error")));

    // With nothing over it, the page shows its bars itself again.
    showSnackBar(*pageContext, {.message = "Saved"});
    t.pump();
    EXPECT_TRUE(t.tappable(find::text("Saved")));
    EXPECT_NEAR(t.rectOf(find::text("Saved")).bottom(), window.height - 16 - 12, 1);
  }
}

// A dialog with a host of its own shows the page's bar there (one at a time with its own); one opened over
// another shows what the lower one says until it leaves; what a dialog's flow says to the window after it
// closed is seen.
TEST(Overlay, ABarSaidUnderADialogGoesToTheTopmostOpenOnesOwnHost) {
  Tester t({1280, 720});
  BuildContext* pageContext = nullptr;
  t.pumpView(SnackBarHost{.child = Builder{.builder = [&](BuildContext& c) -> Node {
    pageContext = &c;
    return page("Home");
  }}});
  showSnackBar(*pageContext, {.message = "Loaded"});
  t.pump();
  BuildContext* dialogContext = nullptr;
  auto first = showDialog<int>(*pageContext, {}, [&](BuildContext&) -> Node {
    return SnackBarHost{.key = "dialog-host", .child = Builder{.builder = [&](BuildContext& c) -> Node {
      dialogContext = &c;
      return Box{.width = 400, .height = 300, .child = Text{.text = "Dialog"}};
    }}};
  });
  t.pumpAndSettle();
  showSnackBar(*dialogContext, {.message = "Dialog note"});
  t.pump();
  showSnackBar(*pageContext, {.message = "Sync failed", .kind = SnackBarKind::error});
  t.pump();
  ASSERT_TRUE(t.exists(find::text("Sync failed").inside(find::key("dialog-host"))));
  EXPECT_TRUE(t.tappable(find::text("Sync failed")));
  EXPECT_FALSE(t.exists(find::text("Dialog note")));
  EXPECT_FALSE(t.exists(find::text("Loaded"))) << "one bar at a time";

  SnackBarMessenger window = windowSnackBars(*dialogContext);
  auto second = showDialog<int>(*dialogContext, {}, [](BuildContext&) -> Node { return closer("Done", 2); });
  t.pumpAndSettle();
  showSnackBar(*dialogContext, {.message = "Could not delete", .persistent = true});
  t.pump();
  EXPECT_TRUE(t.tappable(find::text("Could not delete"))) << "above the second dialog's barrier";
  t.tap(find::text("Done"));
  t.pumpAndSettle();
  ASSERT_TRUE(second.ready());
  EXPECT_TRUE(t.tappable(find::text("Could not delete").inside(find::key("dialog-host"))))
      << "back in the dialog it was said in, once the one over it left";
  t.sendKey(keys::escape);
  t.pumpAndSettle();
  ASSERT_TRUE(first.ready());
  window.show({.message = "Rule saved", .kind = SnackBarKind::success});
  t.pump();
  EXPECT_TRUE(t.tappable(find::text("Rule saved"))) << "in the window, once the dialog is gone";
}

// A bar asked of a closing pop-up's context (its own host or the one around its layer) shows in the
// window, above a dialog still open under it, and stays once the pop-up is gone.
TEST(Overlay, ABarAskedOfAClosingPopupShowsInTheWindow) {
  for (const bool ownHost : {true, false}) {
    SCOPED_TRACE(ownHost ? "the dialog's own host" : "the host around its layer");
    Tester t({1280, 720});
    BuildContext* pageContext = nullptr;
    t.pumpView(SnackBarHost{.child = Builder{.builder = [&](BuildContext& c) -> Node {
      pageContext = &c;
      return page("Home");
    }}});
    const auto saving = [ownHost](BuildContext&) -> Node {
      Node button = Builder{.builder = [](BuildContext& c) -> Node {
        return Button{.label = "Save", .onPressed = [&c] {
                        closePopup(c, 1);
                        showSnackBar(c, {.message = "Rule saved", .kind = SnackBarKind::success, .persistent = true});
                      }};
      }};
      if (ownHost) return SnackBarHost{.child = Box{.width = 400, .height = 300, .child = std::move(button)}};
      return Box{.width = 400, .height = 300, .child = std::move(button)};
    };
    auto dialog = showDialog<int>(*pageContext, {}, saving);
    t.pumpAndSettle();
    t.tap(find::text("Save"));
    t.pumpAndSettle();
    ASSERT_TRUE(dialog.ready());
    EXPECT_TRUE(t.tappable(find::text("Rule saved"))) << "the bar went with the dialog";

    // Closed from a dialog opened over another: the bar shows above the one left open.
    auto under = showDialog<int>(*pageContext, {}, [](BuildContext&) -> Node {
      return Box{.width = 500, .height = 400, .child = Text{.text = "Under"}};
    });
    t.pumpAndSettle();
    auto over = showDialog<int>(t.one(find::text("Under")), {}, saving);
    t.pumpAndSettle();
    t.tap(find::text("Save"));
    t.pumpAndSettle();
    ASSERT_TRUE(over.ready());
    EXPECT_FALSE(under.ready());
    EXPECT_TRUE(t.tappable(find::text("Rule saved"))) << "above the dialog still open";
    EXPECT_EQ(t.count(find::text("Rule saved")), 1u);
  }
}

// A sheet or dialog that carries its own snack bar host is as tall as its content, at 1280x720 (a dialog)
// and at 420 wide (a sheet): the host does not stretch it to the window's height, so its actions stay
// together at its foot; and a bar it shows still sits inside it. The window's host fills the window.
TEST(Overlay, APopupWithItsOwnSnackBarHostSizesToItsContent) {
  for (const Size window : {Size{1280, 720}, Size{420, 800}}) {
    SCOPED_TRACE(std::to_string(int(window.width)) + " wide");
    Tester t(window);
    t.pumpView(SnackBarHost{.key = "window-host", .child = page("Home")});
    EXPECT_EQ(t.rectOf(find::key("window-host").first()).height, window.height);
    auto pending = showResponsiveDialog<int>(t.one(find::text("Home")), {}, [](BuildContext&) -> Node {
      return SnackBarHost{.key = "sheet-host",
                          .child = Column{.mainAxisSize = MainAxisSize::min,
                                          .children = {Box{.height = 120, .child = Text{.text = "Request a return"}},
                                                       Builder{.builder = [](BuildContext& c) -> Node {
                                                         return Button{.key = "sheet-submit", .label = "Submit request",
                                                                       .onPressed = [&c] { showSnackBar(c, {.message = "Sent", .persistent = true}); }};
                                                       }}}}};
    });
    t.pumpAndSettle();
    const Rect host = t.rectOf(find::key("sheet-host").first());
    EXPECT_LT(host.height, 240) << "the sheet stretched to the window";
    EXPECT_LE(t.rectOf(find::key("sheet-submit")).bottom(), host.bottom());
    EXPECT_GE(t.rectOf(find::text("Request a return")).y, window.height / 3) << "a short sheet or dialog leaves the window's top free";
    t.tap(find::key("sheet-submit"));
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(find::text("Sent")));
    EXPECT_TRUE(t.exists(find::text("Sent").inside(find::key("sheet-host"))));
  }
}

// A snack bar claims only its own face: a button beside it at the bottom of the window still takes a
// tap, one under the bar (in a scrolling list that can move it out from under the bar, so the bar does not
// rise over it) does not.
TEST(Overlay, ASnackBarTakesOnlyTheClicksOnItself) {
  Tester t({1280, 720});
  int left = 0, under = 0;
  t.pumpView(SnackBarHost{.child = Stack{.fit = StackFit::expand,
                                         .children = {Positioned{.left = 0, .bottom = 16, .child = Button{.label = "Left", .onPressed = [&] { ++left; }}},
                                                      Positioned{.left = 600, .bottom = 16, .width = 120, .height = 40,
                                                                 .child = Scroll{.child = Column{.mainAxisSize = MainAxisSize::min,
                                                                                                 .children = {Button{.label = "Under", .onPressed = [&] { ++under; }},
                                                                                                              SizedBox{.height = 200}}}}}}}});
  showSnackBar(t.one(find::text("Left")), {.message = "Saved", .actionLabel = "Undo"});
  t.pump();
  ASSERT_TRUE(t.exists(find::text("Saved")));
  t.tap(find::text("Left"));
  t.tapAt(t.rectOf(find::text("Under")).center());  // the tester refuses to tap what is covered
  t.pump();
  EXPECT_EQ(left, 1) << "beside the bar";
  EXPECT_EQ(under, 0) << "under the bar";
  t.tap(find::text("Undo"));
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Saved")));
}

TEST(Overlay, ClosingTheWindowEndsOpenPopupsAsDismissed) {
  std::optional<async::Task<std::optional<int>>> pending;
  {
    Tester t;
    t.pumpView(page("Home"));
    pending.emplace(showDialog<int>(t.one(find::text("Home")), {}, [](BuildContext&) { return Text{.text = "Open"}; }));
    t.pumpAndSettle();
  }
  ASSERT_TRUE(pending->ready());
  EXPECT_EQ(pending->get(), std::nullopt);
}

TEST(Overlay, DraggingASheetDownClosesItOnlyWhenItMayBeDismissed) {
  for (bool dismissible : {true, false}) {
    Tester t({400, 800});
    t.pumpView(page("Home"));
    SheetOptions options{.barrierDismissible = dismissible, .initialHeightFactor = 0.5};
    auto pending = showBottomSheet<int>(t.one(find::text("Home")), options, [](BuildContext&) { return Text{.text = "Sheet"}; });
    t.pumpAndSettle();
    const Offset from = t.rectOf(find::text("Sheet")).center();
    t.engine().dispatchPointer({.kind = PointerKind::down, .position = from});
    for (int i = 1; i <= 5; ++i) {
      t.engine().dispatchPointer({.kind = PointerKind::move, .position = {from.x, from.y + 30.0 * i}});
      t.pump();
    }
    if (dismissible) {
      // It follows the pointer from where the drag began (past the slop, at the first move).
      EXPECT_NEAR(t.rectOf(find::text("Sheet")).center().y, from.y + 120, 0.01);
    }
    t.engine().dispatchPointer({.kind = PointerKind::up, .position = {from.x, from.y + 150}});
    t.pumpAndSettle();
    EXPECT_EQ(pending.ready(), dismissible) << "150 of a 400-high sheet is past a quarter";
    EXPECT_EQ(t.exists(find::text("Sheet")), !dismissible);
  }
}

TEST(Overlay, TooltipShowsAfterTheWaitAndSpotlightCardSitsUnderTheTarget) {
  Tester t({800, 600});
  GlobalKey target;
  t.pumpView(Column{.children = {SizedBox{.height = 100},
                                 Tooltip{.message = "Opens the till", .child = SizedBox{.key = target, .width = 120, .height = 40,
                                                                                         .child = Text{.text = "Till"}}}}});
  t.hover(find::text("Till"));
  t.pump(std::chrono::milliseconds(300));
  EXPECT_FALSE(t.exists(find::text("Opens the till")));
  t.pump(std::chrono::milliseconds(300));
  ASSERT_TRUE(t.exists(find::text("Opens the till")));
  EXPECT_GE(t.rectOf(find::text("Opens the till")).y, 140) << "under the hovered control";
  t.hoverAt({700, 500});
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Opens the till")));

  int outside = 0;
  auto entry = OverlayElement::root(t.one(find::text("Till")))->insert([&](BuildContext&) -> Node {
    return Spotlight{.target = target, .onTapOutside = [&] { ++outside; }, .card = Text{.text = "Start a sale here"}};
  });
  t.pump();
  const Rect card = t.rectOf(find::text("Start a sale here"));
  EXPECT_DOUBLE_EQ(card.y, 100 + 40 + 6 + 12) << "below the highlighted rectangle and its padding";
  t.tapAt({700, 500});
  EXPECT_EQ(outside, 1);
  entry->remove();
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Start a sale here")));
}

}  // namespace

namespace {

TEST(Overlay, ResponsiveSheetBodiesFollowTheKindOfContent) {
  struct Case {
    const char* name;
    std::function<Node()> content;
    std::vector<std::string> shown;
    bool actionBar;
  };
  const Case cases[] = {
      {"alert", [] { return AlertDialog{.icon = "info", .title = "Title", .content = Text{.text = "Body"},
                                        .actions = {Button{.label = "OK", .onPressed = [] {}}}}; },
       {"Title", "Body", "OK"}, true},
      {"alert without actions", [] { return AlertDialog{.title = "Title", .content = Text{.text = "Body"}}; }, {"Title", "Body"}, false},
      {"plain dialog", [] { return Dialog{.child = Text{.text = "Plain"}}; }, {"Plain"}, false},
      {"other content", [] { return Builder{.builder = [](BuildContext&) -> Node { return Text{.text = "Own"}; }}; }, {"Own"}, false},
  };
  for (const auto& c : cases) {
    Tester t({400, 800});
    t.pumpView(page("Home"));
    auto content = c.content;
    auto pending = showResponsiveDialog<int>(t.one(find::text("Home")), {}, [content](BuildContext&) { return content(); });
    t.pumpAndSettle();
    EXPECT_EQ(t.count(find::type<SheetHandle>()), 1u) << c.name;
    for (const auto& text : c.shown) EXPECT_TRUE(t.exists(find::text(text))) << c.name << ": " << text;
    EXPECT_EQ(t.exists(find::type<Wrap>()), c.actionBar) << c.name;
    // In sheet form an alert shows its parts, not its dialog surface.
    EXPECT_FALSE(t.exists(find::type<AlertDialog>())) << c.name;
  }
  // As a dialog, content that is no dialog gets a dialog surface in the transparent box.
  Tester t({1000, 800});
  t.pumpView(page("Home"));
  auto pending = showResponsiveDialog<int>(t.one(find::text("Home")), {}, [](BuildContext&) { return Text{.text = "Own"}; });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::type<Dialog>().containing(find::text("Own"))));
  EXPECT_EQ(t.rectOf(find::type<Dialog>()).width, 860);
}

TEST(Overlay, TextOnTheThemesFillsAndOnSnackBarsReadsAtFourAndAHalfToOne) {
  for (const Theme& theme : {Theme::light(), Theme::dark()}) {
    const ColorScheme& c = theme.colors;
    const std::pair<Color, Color> pairs[] = {
        {c.primary, c.onPrimary},
        {c.primaryContainer, c.onPrimaryContainer},
        {c.secondary, c.onSecondary},
        {c.secondaryContainer, c.onSecondaryContainer},
        {c.tertiary, c.onTertiary},
        {c.error, c.onError},
        {c.surface, c.onSurface},
        {c.background, c.onBackground},
        {theme.filledButton.background, theme.filledButton.foreground},
        {theme.tonalButton.background, theme.tonalButton.foreground},
    };
    for (const auto& [fill, text] : pairs) {
      EXPECT_GE(contrastRatio(fill, text), 4.5) << fill.hex() << " / " << text.hex() << (theme.isDark() ? " dark" : " light");
    }
  }
  for (auto kind : {SnackBarKind::plain, SnackBarKind::success, SnackBarKind::error, SnackBarKind::warning, SnackBarKind::info}) {
    const Color fill = snackBarColor(kind);
    EXPECT_GE(contrastRatio(fill, readableOn(fill)), 4.5) << fill.hex();
  }
  EXPECT_NEAR(contrastRatio(white, black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(white, Color::rgb(0xF59E0B)), 2.15, 0.01);
}

}  // namespace

namespace {

TEST(Overlay, PopupsAndTooltipsTakeTheThemeOfThePageThatOpensThem) {
  Tester t;
  t.pumpView(ThemeScope{.theme = Theme::dark(),
                        .child = Stack{.fit = StackFit::expand,
                                       .children = {Align{.alignment = alignment::topLeft, .child = Text{.text = "Home"}},
                                                    Align{.alignment = alignment::bottomRight,
                                                          .child = IconButton{.icon = "add", .onPressed = [] {},
                                                                              .tooltip = "Add item with a long explanation"}}}}});
  auto face = [](BuildContext& c) -> Node {
    return Box{.color = c.theme().colors.surface, .child = Text{.text = c.theme().isDark() ? "dark" : "light"}};
  };
  auto sheet = showBottomSheet<int>(t.one(find::text("Home")), {}, face);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("dark")));
  closePopup(t.one(find::text("dark")));
  t.pumpAndSettle();
  auto menu = showMenu(t.one(find::text("Home")), {.entries = {{.value = "a", .label = "Alpha"}}});
  t.pumpAndSettle();
  EXPECT_EQ(t.one(find::text("Alpha")).theme().isDark(), true);
  t.sendKey(keys::escape);
  t.pumpAndSettle();

  // A control's tooltip is drawn in the window, after the pointer rests, and a press hides it.
  t.hover(find::type<IconButton>());
  t.pump(std::chrono::milliseconds(400));
  const auto tipText = find::text("Add item with a long explanation");
  EXPECT_FALSE(t.exists(tipText));
  t.pump(std::chrono::milliseconds(200));
  ASSERT_TRUE(t.exists(tipText));
  EXPECT_TRUE(t.one(tipText).theme().isDark());
  // In the window's bottom right corner the tip goes above the button and stays inside.
  const Rect tip = t.rectOf(tipText);
  EXPECT_LE(tip.right(), 1280);
  EXPECT_LE(tip.bottom(), t.rectOf(find::type<IconButton>()).top());
  t.tap(find::type<IconButton>());
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tipText));
}

// The desktop turns dark while a dialog is open: the dialog opened in the window's theme turns with it; one
// opened under a theme of its page's own keeps that one.
TEST(Overlay, APopupFollowsTheWindowsThemeWhileItIsOpen) {
  Tester t;
  auto window = [](const Theme& theme) {
    return ThemeScope{.theme = theme,
                      .child = Column{.children = {Text{.text = "Home"},
                                                   ThemeScope{.theme = Theme::dark(), .child = Text{.text = "Dark panel"}}}}};
  };
  t.pumpView(window(Theme::light()));
  auto face = [](const std::string& name) {
    return [name](BuildContext& c) -> Node { return Text{.text = name + (c.theme().isDark() ? " dark" : " light")}; };
  };
  auto fromPage = showDialog<int>(t.one(find::text("Home")), {}, face("page's"));
  auto fromPanel = showDialog<int>(t.one(find::text("Dark panel")), {}, face("panel's"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("page's light")));
  EXPECT_TRUE(t.exists(find::text("panel's dark")));
  t.pumpView(window(Theme::dark()));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("page's dark"))) << "the open dialog kept the window's old theme";
  EXPECT_TRUE(t.exists(find::text("panel's dark")));
  t.pumpView(window(Theme::light()));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("page's light")));
  EXPECT_TRUE(t.exists(find::text("panel's dark")));
}

}  // namespace
