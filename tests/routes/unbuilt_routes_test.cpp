// Which routes still show the placeholder page: the list kept in module/app/routes/unbuilt_routes.txt is
// what the route table resolves, and every screen that registers itself is reached by some route.
//
// This test is the list's only writer: after building a screen, run it with TAVRIN_WRITE_UNBUILT_ROUTES=1
// (its failure prints the whole command) and check the difference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/routes/pos_routes.hpp"
#include "app/routes/router.hpp"
#include "screens/shared/screen_registrations.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using Route = router::Route<ui::Node>;
using Asked = std::pair<ScreenModule, std::string>;

std::string unbuiltRoutesTestSampleLocation(const std::string& pattern) {
  std::string location;
  for (auto segment : router::pathSegments(pattern)) {
    location += '/';
    location += segment.starts_with(':') ? std::string("1") : std::string(segment);
  }
  return location.empty() ? "/" : location;
}

void unbuiltRoutesTestCollect(const std::vector<Route>& routes, const std::string& parent, std::vector<std::string>& out) {
  for (const auto& route : routes) {
    const auto path = router::joinPatterns(parent, route.path);
    if (!route.path.empty()) out.push_back(path);
    unbuiltRoutesTestCollect(route.lazyRoutes ? route.lazyRoutes() : route.routes, path, out);
  }
}

// Every route of the program's router, each page built once, with the screens its page asked for.
class RouteCoverage {
 public:
  RouteCoverage() {
    ModuleScreenBuilders recorder;
    for (std::size_t i = 0; i < kScreenModuleCount; ++i) {
      recorder.set(static_cast<ScreenModule>(i), [asked = asked_, requests = requests_](const ScreenRequest& request) {
        asked->emplace_back(request.module, std::string(request.screen));
        requests->push_back(request);
        return ui::Text{.text = std::string(request.screen)};
      });
    }
    PosRouteBuilders builders{.screens = recorder};
    builders.router = [this]() -> ui::AppRouter& { return *router_; };
    std::vector<Route> routes = AuthRoutes::routes(recorder);
    std::ranges::move(PosRoutes::routes(std::move(builders)), std::back_inserter(routes));
    std::vector<std::string> patterns;
    unbuiltRoutesTestCollect(routes, "", patterns);
    router_ = std::make_unique<ui::AppRouter>(router::RouterConfig<ui::Node>{
        .routes = std::move(routes),
        .errorBuilder = [](const router::RouteState& s) { return ui::Text{.text = s.error}; },
    });

    for (const auto& pattern : patterns) {
      const auto location = unbuiltRoutesTestSampleLocation(pattern);
      router::PathParameters params;
      const Route* matched = router_->match(location, params);
      if (!matched || matched->redirect || !matched->builder) continue;
      router_->go(location);
      asked_->clear();
      requests_->clear();
      router_->buildPage(router_->layers().back().pages.back());
      for (const auto& [module, screen] : *asked_) reached.insert({module, screen});
      // A registered hub may still show the placeholder for the section the route asks for.
      for (const ScreenRequest& request : *requests_) {
        if (showsPlaceholderPage(request)) unbuilt.insert(pattern);
      }
    }
  }

  std::set<std::string> unbuilt;
  std::set<Asked> reached;

 private:
  std::shared_ptr<std::vector<Asked>> asked_ = std::make_shared<std::vector<Asked>>();
  std::shared_ptr<std::vector<ScreenRequest>> requests_ = std::make_shared<std::vector<ScreenRequest>>();
  std::unique_ptr<ui::AppRouter> router_;
};

// The command that writes the list anew: this test alone, with the variable that makes it write.
std::string rewriteCommand(const std::string& source) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return "TAVRIN_WRITE_UNBUILT_ROUTES=1 TAVRIN_SOURCE_DIR=" + source + " " +
         std::filesystem::read_symlink("/proc/self/exe").string() + " --gtest_filter=" + test->test_suite_name() + "." +
         test->name();
}

std::string listText(const std::set<std::string>& routes) {
  std::string text;
  for (const auto& route : routes) text += route + "\n";
  return text;
}

TEST(UnbuiltRoutes, TheKeptListIsWhatTheRouteTableResolvesToThePlaceholder) {
  const char* source = std::getenv("TAVRIN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest, which names the source folder";
  const std::string file = std::string(source) + "/module/app/routes/unbuilt_routes.txt";
  const RouteCoverage coverage;
  const std::string expected = listText(coverage.unbuilt);
  if (std::getenv("TAVRIN_WRITE_UNBUILT_ROUTES")) {
    std::ofstream(file, std::ios::binary) << expected;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file << " is missing";
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), expected) << file << " is not what the route table resolves; write it anew with\n  "
                                  << rewriteCommand(source) << "\nand check the difference";

  // Spot checks, so that a resolver that found nothing (or everything) cannot agree with the list it wrote:
  // pages that are built, or drawn by the table itself, stay out of it, and a name no screen has is unbuilt.
  EXPECT_FALSE(coverage.reached.empty());
  EXPECT_EQ(findRegisteredScreen(ScreenRequest{.module = ScreenModule::staff, .screen = "NoScreenHasThisName"}), nullptr);
  EXPECT_FALSE(coverage.unbuilt.contains("/accounting/owner-tax"));
  EXPECT_FALSE(coverage.unbuilt.contains("/customers/:id/invoices"));
  EXPECT_FALSE(coverage.unbuilt.contains("/pos/terminal"));
  EXPECT_FALSE(coverage.unbuilt.contains("/products/units"));
  EXPECT_FALSE(coverage.unbuilt.contains("/auth/login"));
  EXPECT_FALSE(coverage.unbuilt.contains("/workspace/no-access"));
  // A hub counts per section: each built section's route is out of the list.
  EXPECT_FALSE(coverage.unbuilt.contains("/verticals/pharmacy/prescriptions"));
  EXPECT_FALSE(coverage.unbuilt.contains("/verticals/pharmacy/batches"));
  EXPECT_FALSE(coverage.unbuilt.contains("/verticals/pharmacy/dashboard"));
  EXPECT_FALSE(coverage.unbuilt.contains("/verticals/construction/dashboard"));
  EXPECT_FALSE(coverage.unbuilt.contains("/verticals/construction/certificates"));
  EXPECT_FALSE(coverage.unbuilt.contains("/supplier-portal/catalog"));
  EXPECT_FALSE(coverage.unbuilt.contains("/supplier-portal/rfqs"));
  EXPECT_FALSE(coverage.unbuilt.contains("/services/dashboard"));
  EXPECT_FALSE(coverage.unbuilt.contains("/services/schedule"));
  // A page asking for a screen nobody registered shows the placeholder, so a route to it would be listed.
  EXPECT_TRUE(showsPlaceholderPage(ScreenRequest{.module = ScreenModule::staff, .screen = "NoScreenHasThisName"}));
}

TEST(UnbuiltRoutes, EveryScreenThatRegistersItselfIsReachedByARoute) {
  const RouteCoverage coverage;
  for (const auto& screen : registeredScreens()) {
    EXPECT_TRUE(coverage.reached.contains({screen.module, std::string(screen.name)}))
        << screen.name << " registers itself for module " << static_cast<int>(screen.module) << " but no route reaches it";
  }
}

}  // namespace
