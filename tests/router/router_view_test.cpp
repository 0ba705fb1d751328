/*
 * Runs the router together with its view in a widget tester and checks what is on screen.
 * Navigation calls change the router's stack, pumpAndSettle() lets the view catch up, and text
 * finders then tell which pages and frames are shown. The tests cover state kept in covered pages,
 * a page removed from beneath a newer one, and a failure shown without an error builder.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "testing/tester.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

// A page that counts its own taps: its count survives pages pushed over it.
class TapCounter : public ui::StatefulViewOf<std::string> {
 public:
  ui::Node build(ui::BuildContext&) override {
    // The label joins the page's text and its count, so "list 0" becomes "list 1" after one tap; a
    // page built anew would show 0 again.
    return ui::Button{.label = fmt::format("{} {}", props(), taps_), .onPressed = [this] { setState([this] { ++taps_; }); }};
  }

 private:
  int taps_ = 0;
};

ui::AppRouter makeRouter() {
  using Route = router::Route<ui::Node>;
  return ui::AppRouter({
      .routes =
          {
              Route{.shell = [](const router::RouteState&, ui::Node page) {
                      return ui::Column{.children = {ui::Text{.text = "Business frame"}, ui::Expanded{.child = page}}};
                    },
                    .routes = {Route{.path = "/products/list",
                                     .name = "pos-products",
                                     .builder = [](const router::RouteState&) { return ui::view<TapCounter>(std::string("list")); }},
                               Route{.path = "/products/:id",
                                     .name = "product-detail",
                                     .builder = [](const router::RouteState& s) {
                                       // The id is part of the text, which lets a test tell two
                                       // stacked product pages apart.
                                       return ui::Text{.text = "Product " + s.param("id")};
                                     }}}},
          },
      .initialLocation = "/products/list",
      .errorBuilder = [](const router::RouteState& s) { return ui::Text{.text = s.error}; },
  });
}

TEST(RouterView, ShowsTheStackInsideItsShellAndKeepsCoveredPages) {
  async::ManualLoop* loop = nullptr;
  ui::testing::Tester t;
  loop = &t.loop();
  auto appRouter = makeRouter();
  appRouter.start();
  t.pumpView(ui::routerView(appRouter));
  EXPECT_TRUE(t.exists(find::text("Business frame")));
  t.tap(find::text("list 0"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("list 1")));

  auto& listPage = t.view<TapCounter>();
  // A page finds its own route entry through its build context, and can ask there whether it is on
  // top.
  auto* listInfo = listPage.context().find<ui::RoutePageInfo>();
  ASSERT_NE(listInfo, nullptr);
  EXPECT_TRUE(listInfo->isCurrent());

  auto detail = appRouter.push("/products/7");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Product 7")));
  EXPECT_FALSE(listPage.context().find<ui::RoutePageInfo>()->isCurrent()) << "covered by the pushed page";
  // Both pages belong to the same shell, so they share one frame instead of each drawing its own.
  EXPECT_EQ(t.count(find::text("Business frame")), 1u);
  appRouter.pop();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("list 1"))) << "the covered page kept its state";
  EXPECT_FALSE(t.exists(find::text("Product 7")));

  appRouter.go("/nowhere");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Page not found: /nowhere")));
  (void)loop;
}

// A page whose work ends after another page was pushed over it (a save that took a while) leaves from
// under that page: the newer page stays on top, and whoever awaited the first push gets its result.
TEST(RouterView, APageThatLeavesFromUnderANewerPageKeepsTheNewerOneOnTop) {
  ui::testing::Tester t;
  auto appRouter = makeRouter();
  appRouter.start();
  t.pumpView(ui::routerView(appRouter));
  auto first = appRouter.push("/products/7");
  t.pumpAndSettle();
  const auto firstPages = t.findAll(find::text("Product 7"));
  ASSERT_EQ(firstPages.size(), 1u);
  // Copied by value, because the id is used again after the page and its view are gone.
  const ui::RoutePageInfo firstPage = *firstPages.front()->find<ui::RoutePageInfo>();
  auto second = appRouter.push("/products/8");
  t.pumpAndSettle();
  ASSERT_FALSE(firstPage.isCurrent());

  // pop() would close Product 8, the page on top; removing by id reaches the covered page and
  // still delivers its result to the first push.
  EXPECT_TRUE(appRouter.remove(firstPage.pageId, std::string("saved")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Product 8"))) << "the newer page was closed instead";
  EXPECT_FALSE(t.exists(find::text("Product 7")));
  EXPECT_EQ(appRouter.location(), "/products/8");
  EXPECT_EQ(std::any_cast<std::string>(t.loop().await(first)), "saved");
  EXPECT_FALSE(appRouter.remove(firstPage.pageId)) << "a page leaves once";

  appRouter.pop();
  t.pumpAndSettle();
  // The plain pop() carries no result, so the second push completes empty.
  EXPECT_FALSE(t.loop().await(second).has_value());
  EXPECT_TRUE(t.exists(find::text("list 0"))) << "back from the newer page is the list";
  const auto only = t.findAll(find::text("list 0"));
  // Removal by id follows the same rule as pop(): the only page left cannot be taken away.
  EXPECT_FALSE(appRouter.remove(only.front()->find<ui::RoutePageInfo>()->pageId)) << "the last page stays";
}

TEST(RouterView, ShowsTheFailureWithoutAnErrorPageOfItsOwn) {
  ui::testing::Tester t;
  // With no errorBuilder in the table, the view itself has to show the error text for an unmatched
  // location.
  ui::AppRouter bare({.routes = {router::Route<ui::Node>{
                          .path = "/a", .builder = [](const router::RouteState&) { return ui::Text{.text = "A"}; }}}});
  bare.go("/b/c");
  t.pumpView(ui::routerView(bare));
  EXPECT_TRUE(t.exists(find::text("Page not found: /b/c")));
  // The failure does not stick: the next matching location replaces the error text with its page.
  bare.go("/a");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("A")));
}

}  // namespace
