// A pop-up opened from inside a provider scope: it sees the opener's container, and keeps it while it is
// open even when the opener's scope goes first.

#include <gtest/gtest.h>

#include <string>

#include "core/widgets/opener_scope.hpp"
#include "state/provider.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

const state::StateProvider<int> countProvider{[](state::Ref&) { return 7; }, {.name = "count"}};

ui::Node openerPage(bool withScope) {
  if (!withScope) return ui::Text{.text = "No opener"};
  return ui::providerScope(ui::consumer([](ui::BuildContext&, state::ConsumerRef& ref) -> ui::Node {
    return ui::Text{.text = "Opener " + std::to_string(ref.watch(countProvider))};
  }));
}

TEST(OpenerScope, APopupKeepsTheOpenersContainerAfterTheOpenerHasGone) {
  ui::testing::Tester t;
  t.pumpView(ui::Box{.child = openerPage(true)});
  ui::BuildContext& opener = t.one(find::text("Opener 7"));
  containerOf(opener).read(countProvider.notifier()).setState(8);
  t.pumpAndSettle();
  auto sheet = ui::openBottomSheet(t.one(find::text("Opener 8")), {},
                                   withOpenerScopes(t.one(find::text("Opener 8")), [](ui::BuildContext&) -> ui::Node {
                                     return ui::consumer([](ui::BuildContext&, state::ConsumerRef& ref) -> ui::Node {
                                       return ui::Button{.label = "Sheet " + std::to_string(ref.watch(countProvider)),
                                                         .onPressed = [&ref] { ref.read(countProvider.notifier()).setState(9); }};
                                     });
                                   }));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Sheet 8"))) << "the opener's container, not a new one";

  // The opener's page (and its scope with its container) goes while the sheet is open.
  t.pumpView(ui::Box{.child = openerPage(false)});
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("No opener")));
  ASSERT_TRUE(t.exists(find::text("Sheet 8")));
  t.tap(find::text("Sheet 8"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Sheet 9")));
  ui::closePopup(t.one(find::text("Sheet 9")));
  t.pumpAndSettle();
  EXPECT_TRUE(sheet.ready());
}

}  // namespace
