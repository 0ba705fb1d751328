/*
 * Turns the business's module list into a set of switched-on submodules, and that set with the
 * route's key into one page. build watches the modules and hands the set to shown, which asks
 * decide for the page and whether the location must move, then builds that page's view. The same
 * key is also judged without the business's submodules, through pageOfKey and keyBuilt, so the
 * route registration can tell whether it leads to a placeholder. The two judgements must know the
 * same keys.
 */
#include "screens/verticals/agribusiness/agribusiness_screen.hpp"

#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "screens/shared/placeholder_page.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/agribusiness/agribusiness_configuration.hpp"
#include "screens/verticals/agribusiness/agribusiness_dashboard.hpp"
#include "screens/verticals/agribusiness/agribusiness_focus_picker.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "screens/verticals/agribusiness/farm_profit_loss_screen.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;
using AgriScreenPage = AgribusinessScreen::Page;

// Ends in a slash because agriPlaceholder appends the key directly: "reports" gives
// /verticals/agribusiness/reports.
constexpr const char* kAgriBasePath = "/verticals/agribusiness/";
constexpr const char* kAgriDashboardPath = "/verticals/agribusiness/dashboard";

// A route whose page is not built yet counts as showing the placeholder page.
const ScreenRegistration<AgribusinessScreen> kAgribusinessScreen{
    ScreenModule::agribusiness,
    [](const ScreenRequest& request) {
      return view<AgribusinessScreen>(
          AgribusinessScreenProps{.key = request.text("key").value_or(""), .tab = request.text("tab")});
    },
    [](const ScreenRequest& request) { return !AgribusinessScreen::keyBuilt(request.text("key").value_or("")); }};

// The class the page will be built as, for the placeholder's request.
std::string_view agriPageScreen(AgriScreenPage page) {
  switch (page) {
    case AgriScreenPage::picker: return "AgriFocusPicker";
    case AgriScreenPage::profitLoss: return "FarmProfitLossScreen";
    case AgriScreenPage::configuration: return "AgriConfigurationScreen";
    case AgriScreenPage::workspace: return "AgriWorkspaceView";
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enum.
    case AgriScreenPage::dashboard: break;
  }
  return "AgribusinessDashboard";
}

Node agriPlaceholder(AgriScreenPage page, const std::string& key) {
  return placeholderPage(ScreenRequest{.module = ScreenModule::agribusiness,
                                       .screen = agriPageScreen(page),
                                       .route = key.empty() || page == AgriScreenPage::dashboard ? std::string(kAgriDashboardPath) : kAgriBasePath + key});
}

}  // namespace

// The result is a set of normalized keys, so it can be compared directly with submodule names.
// Modules that are switched off or belong to other parts of the business are left out; an empty
// result leads to the picker.
AgriSubmodules agriSwitchedOnSubmodules(const std::vector<BusinessModule>& modules) {
  AgriSubmodules switchedOn;
  for (const auto& module : modules) {
    if (module.isEnabled && AgribusinessSubmoduleKeys::isSubmodule(module.key)) switchedOn.insert(module.normalizedKey());
  }
  return switchedOn;
}

AgriScreenPage AgribusinessScreen::pageOfKey(const std::string& key) {
  if (key == "reports") return AgriScreenPage::profitLoss;
  if (key == "configuration") return AgriScreenPage::configuration;
  // Asked with no submodules, so this tells whether the key names a workspace at all, not whether
  // this business has it. decide answers the second question.
  if (agriWorkspaceFor(key, {})) return AgriScreenPage::workspace;
  return AgriScreenPage::dashboard;
}

// Says yes for each page, which leaves a workspace without lists as the one case where keyBuilt is
// false.
bool AgribusinessScreen::pageBuilt(AgriScreenPage) { return true; }

bool AgribusinessScreen::keyBuilt(const std::string& key) {
  const Page page = pageOfKey(key);
  if (page != AgriScreenPage::workspace) return pageBuilt(page);
  const auto workspace = agriWorkspaceFor(key, {});
  return workspace && !workspace->lists.empty();
}

AgribusinessScreen::Decision AgribusinessScreen::decide(const std::string& key, const AgriSubmodules& submodules) {
  // Must come first: with nothing switched on, even "reports" leads to the picker, and the
  // location stays as it is.
  if (submodules.empty()) return {AgriScreenPage::picker, false};
  if (key == "reports") return {AgriScreenPage::profitLoss, false};
  if (key == "configuration") return {AgriScreenPage::configuration, false};
  if (agriWorkspaceAvailable(key, submodules) && agriWorkspaceFor(key, submodules)) return {AgriScreenPage::workspace, false};
  // An empty key already means the dashboard, so it needs no move. Another key that gets here has
  // no available workspace: the dashboard is shown at once and the location follows.
  return {AgriScreenPage::dashboard, !key.empty()};
}

Node AgribusinessScreen::shown(const AgriSubmodules& submodules) {
  const std::string& key = props().key;
  const Decision decision = decide(key, submodules);
  // Set before the move is queued, so a rebuild that comes before the location changes does not
  // queue a second one. The move waits for the end of the frame because changing the route during
  // a build would disturb the tree being built.
  if (decision.toDashboard && !redirecting_) {
    redirecting_ = true;
    afterFrame([this] {
      if (AppRouter* router = routerOf(context())) router->go(kAgriDashboardPath);
    });
  }
  switch (decision.page) {
    case AgriScreenPage::picker:
      return view<AgriFocusPicker>();
    case AgriScreenPage::workspace: {
      // A change of key or tab builds a fresh view.
      const std::string fresh = key + "-" + props().tab.value_or("");
      // decide has found the workspace, but one with no lists has nothing to show yet. With key
      // "ponds" and tab "harvests" the view key is "ponds-harvests"; without a tab it is "ponds-".
      if (!keyBuilt(key)) return Box{.key = fresh, .child = agriPlaceholder(decision.page, key)};
      AgriWorkspaceViewProps workspace{.workspace = *agriWorkspaceFor(key, submodules),
                                       .activeSubmodules = submodules,
                                       .requestedTab = props().tab};
      return Box{.key = fresh, .child = view<AgriWorkspaceView>(std::move(workspace), Key(fresh))};
    }
    case AgriScreenPage::profitLoss:
      return view<FarmProfitLossScreen>(FarmProfitLossScreenProps{}, Key("agri-reports"));
    case AgriScreenPage::configuration:
      return view<AgriConfigurationScreen>(AgriConfigurationScreenProps{.submodules = submodules}, Key("agri-configuration"));
    case AgriScreenPage::dashboard:
      return view<AgribusinessDashboard>(AgribusinessDashboardProps{.submodules = submodules}, Key("agri-dashboard"));
  }
  // Each enum value returns inside the switch; this covers a value outside it.
  return agriPlaceholder(decision.page, key);
}

// Watching the provider rebuilds the screen when the modules change, so switching on a first
// submodule replaces the picker. Retry invalidates the same provider, which loads the modules
// again.
Node AgribusinessScreen::build(BuildContext&) {
  const auto& modules = watch(activeBusinessModulesProvider);
  return modules.when(
      [&](const std::vector<BusinessModule>& list) { return shown(agriSwitchedOnSubmodules(list)); },
      [&](std::exception_ptr error, const std::string&) {
        return Node(AgriError{.key = "agri-modules-failed",
                              .message = loadFailureText("the farm's modules", error),
                              .retry = [this] { invalidate(activeBusinessModulesProvider); }});
      },
      [] { return Node(Center{.child = CircularProgress{.key = "agri-modules-loading"}}); });
}
