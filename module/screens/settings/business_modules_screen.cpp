/*
 * Shows the business's modules in groups, with a switch for each, and carries out the switching.
 * The modules come from a watched provider; agribusiness focus areas are split off into a panel
 * below their parent module, and the rest are grouped by category. The helper functions decide a
 * row's title, subtitle and icon and whether its switch can be used. Flipping a switch starts a
 * coroutine that writes the change, refreshes the user's permissions and then invalidates the
 * module providers, which redraws the list. That work goes on through the provider container even
 * if the page has closed; only the closing message needs the page.
 */
#include "screens/settings/business_modules_screen.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/business/onboarding_catalogue.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// No function here refers to this object by name. It is built with the program's other static
// objects, and taking it out as unused would drop the screen's registration.
const ScreenRegistration<BusinessModulesScreen> kBusinessModulesScreen{ScreenModule::settings};

// Keep the size equal to the number of names. With a larger size the remaining entries would be
// empty strings, and a module with an empty key would then count as listed. "system" is here so
// that its row is not marked as pending, although its switch stays locked.
constexpr std::array<std::string_view, 15> kSwitchableModules{"pos",      "inventory", "sales",     "services",   "reports",
                                                              "audit",    "purchases", "expenses",  "documents",  "accounting",
                                                              "people",   "marketing", "workflows", "system",     "agribusiness"};

// Having an icon says nothing about being switchable: "restaurant" has one but is not in the list
// above, while "services" is in that list and has no entry here.
constexpr std::pair<std::string_view, std::string_view> kModuleIcons[] = {
    {"pos", "storefront"},          {"products", "apps"},
    {"inventory", "warehouse"},     {"sales", "trending_up"},
    {"purchases", "shopping_cart"}, {"people", "groups"},
    {"marketing", "local_offer"},   {"workflows", "account_tree"},
    {"system", "settings"},         {"expenses", "receipt_long"},
    {"documents", "description"},   {"audit", "manage_search"},
    {"accounting", "account_balance"}, {"production", "soup_kitchen"},
    {"restaurant", "restaurant"},   {"bar", "local_bar"},
    {"manufacturing", "factory"},   {"construction", "foundation"},
    {"hospitality", "hotel"},       {"salon", "content_cut"},
    {"pharmacy", "medication"},     {"bakery", "bakery_dining"},
    {"agribusiness", "agriculture"}, {"health", "local_hospital"},
    {"logistics", "local_shipping"},
};

constexpr const char* kInventoryDescription = "Product catalogue, categories, units, stock levels, warehouses, movements & stock takes";

// One view for two cases, a failed load and an empty module list; only the key and the message
// differ. It is filled with designated initialisers, so the order of its fields must match the
// order used at the call sites.
struct ModuleErrorView {
  Key key = {};
  std::string message;
  std::function<void()> onRetry;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    return Center{.key = key,
                  .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "extension_off", .size = 48, .color = theme.colors.onSurfaceVariant},
                                               Text{.text = message, .align = TextAlign::center},
                                               Button{.key = "modules-retry", .label = "Refresh", .icon = "refresh", .onPressed = onRetry}}}};
  }
};

}  // namespace

// Sorts by display order, then gathers by category, so a group stands where its first module
// falls. Modules ordered 1 stock, 2 sales, 3 stock give stock with 1 and 3, then sales with 2.
// Equal orders keep the order they arrived in.
std::vector<std::pair<std::string, std::vector<BusinessModule>>> _groupByCategory(const std::vector<BusinessModule>& modules) {
  // A copy, because the caller's list is constant and the loop below moves the modules out of the
  // sorted one.
  std::vector<BusinessModule> sorted = modules;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const BusinessModule& a, const BusinessModule& b) { return a.displayOrder < b.displayOrder; });
  std::vector<std::pair<std::string, std::vector<BusinessModule>>> groups;
  for (auto& module : sorted) {
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& entry) { return entry.first == module.category; });
    // Inserting can move the vector's storage, so the iterator is taken afresh from insert before
    // it is used.
    if (group == groups.end()) group = groups.insert(groups.end(), {module.category, {}});
    group->second.push_back(std::move(module));
  }
  return groups;
}

// Turns a category key into a heading by splitting at underscores and raising each word's first
// letter. "stock_control" becomes "Stock Control"; a key made only of underscores has no words and
// becomes "Other".
std::string moduleCategoryHeading(std::string_view category) {
  if (category.empty()) return "Other";
  std::string heading;
  std::size_t start = 0;
  while (start <= category.size()) {
    // When no underscore is left, find returns npos and min cuts it to the length. For
    // "stock_control", of length 13, the ends are 5 and 13; start then becomes 14 and the loop
    // stops.
    const std::size_t end = std::min(category.find('_', start), category.size());
    std::string word(category.substr(start, end - start));
    // Doubled, leading or trailing underscores give empty words. Skipping them avoids extra spaces
    // and keeps word[0] on a real character.
    if (!word.empty()) {
      // The cast to unsigned char is required: toupper has undefined behaviour for negative
      // values, which a plain char can hold for bytes outside ASCII.
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      heading += (heading.empty() ? "" : " ") + word;
    }
    start = end + 1;
  }
  return heading.empty() ? "Other" : heading;
}

// True for the fixed names and for any agribusiness submodule. Rows whose key fails this are still
// shown, but with "Pending migration" in the subtitle and a locked switch.
bool isListedModuleKey(std::string_view key) {
  return std::find(kSwitchableModules.begin(), kSwitchableModules.end(), key) != kSwitchableModules.end() ||
         AgribusinessSubmoduleKeys::isSubmodule(key);
}

bool isSwitchableModuleKey(std::string_view key) { return key != "system" && isListedModuleKey(key); }

// Looks in the fixed table first, then among the agribusiness submodules, so a key found in both
// takes the table's icon. A key found in neither gets the general "extension" icon.
std::string _moduleIcon(std::string_view key) {
  for (const auto& [module, icon] : kModuleIcons) {
    if (module == key) return std::string(icon);
  }
  for (const auto& entry : onboarding::agribusinessSubmodules()) {
    if (entry.key == key) return std::string(entry.icon);
  }
  return "extension";
}

std::string moduleRowTitle(const BusinessModule& module) { return module.key == "inventory" ? "Inventory" : module.name; }

// Joins the description and the pending note with a bar. An unlisted module described as " Room
// bookings " gives "Room bookings  |  Pending migration"; a listed one without a description gives
// an empty text, and the row then leaves the line out.
std::string moduleRowSubtitle(const BusinessModule& module) {
  std::vector<std::string> parts;
  // Inventory takes its fixed text whatever description the module carries, just as its title is
  // fixed.
  const std::string description = module.key == "inventory" ? kInventoryDescription : trimText(module.description);
  if (!description.empty()) parts.push_back(description);
  if (!isListedModuleKey(module.key)) parts.push_back("Pending migration");
  std::string subtitle;
  for (const auto& part : parts) subtitle += (subtitle.empty() ? "" : "  |  ") + part;
  return subtitle;
}

// Drops both the full module list and the list of active ones, so that this page and whatever
// follows the active modules read the same new state. It works through the container passed in,
// which lets a switch use it after the page has closed.
void BusinessModulesScreen::refresh(state::Container& providers) {
  providers.invalidate(businessModulesProvider);
  providers.invalidate(activeBusinessModulesProvider);
}

// The module is taken by value because the coroutine runs on after the switch callback has
// returned.
async::Task<void> BusinessModulesScreen::_setEnabled(BusinessModule module, bool enabled) {
  const std::string key = module.key;
  // A module already being switched is in the set, so a second flip of it ends here without a
  // request or a message. Different modules can be switched at the same time.
  if (!switching_.insert(key).second) co_return;
  const auto alive = lifetime();
  auto repository = read(tenantRepositoryProvider);
  AuthNotifier& auth = read(authProvider.notifier());
  // Holds shared ownership of the notifier, where there is any to share, so the reference above
  // stays valid across the awaits.
  const auto keep = auth.weak_from_this().lock();
  // The navigation and the route guards follow the switch even when this page was left meanwhile.
  state::Container& providers = container();
  std::string message;
  bool switched = false;
  bool stale = false;
  try {
    co_await repository->setBusinessModuleEnabled(key, enabled);
    // Set straight after the write returns, so the handler can tell a failed switch from a failure
    // in the steps that follow it.
    switched = true;
    co_await auth.refreshUserPermissions();
    // Comes after the permissions have been read again, so whatever redraws on the new modules
    // finds the new permissions in place.
    refresh(providers);
    message = module.name + (enabled ? " enabled" : " disabled");
  } catch (const std::exception& error) {
    // Only the switch itself may have been recorded unseen; a failed read after it says its own text.
    message = switched ? failureText(error) : writeFailureText(error);
    // Perhaps switched, or refused because the module moved on meanwhile: the modules are read again.
    stale = !switched && failureLeavesPageStale(std::current_exception());
  }
  // Stands before the lifetime check on purpose: the rest of the app needs the new state even when
  // this page has closed.
  if (stale) refresh(providers);
  if (!alive.alive()) co_return;
  // From here on the page's own members are used, which is why the lifetime check comes first.
  // Erasing the key lets the module be switched again, after a failure as well.
  switching_.erase(key);
  showSnackBar(context(), SnackBar{.message = message});
}

Node BusinessModulesScreen::moduleList(BuildContext& context, const std::vector<BusinessModule>& modules) {
  const Theme& theme = context.theme();
  // Focus areas go to the panel and the other modules to the grouped list. "products" gets no row
  // of its own; the inventory subtitle names the product catalogue.
  std::vector<BusinessModule> areas, main;
  for (const auto& module : modules) {
    if (AgribusinessSubmoduleKeys::isSubmodule(module.key)) {
      areas.push_back(module);
    } else if (module.normalizedKey() != "products") {
      main.push_back(module);
    }
  }
  // Captures only the page, so the row callbacks can keep copies of it after this method has
  // returned.
  const auto onSwitch = [this](const BusinessModule& module, bool on) {
    ui::spawnFor(*this, _setEnabled(module, on), "switching a business module");
  };
  // Captures the locals by reference, so it may be called only within this method. The callbacks
  // it creates hold copies instead.
  const auto panel = [&]() -> Node {
    Nodes rows{Row{.gap = 8, .children = {Icon{.name = "tune", .size = 20, .color = theme.colors.primary},
                                          Text{.text = "Agribusiness focus areas", .style = {.size = 14, .weight = 600}}}},
               Text{.text = "Activate only the production lines this business operates. Each focus area exposes its own navigation, "
                            "permissions and workflow surface.",
                    .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
    // Walks the catalogue, not the modules, so the areas appear in catalogue order with its titles
    // and icons. An entry for which the business has no module is passed over.
    for (const auto& entry : onboarding::agribusinessSubmodules()) {
      const auto found = std::find_if(areas.begin(), areas.end(), [&](const BusinessModule& m) { return m.normalizedKey() == entry.key; });
      if (found == areas.end()) continue;
      // Copied because the iterator points into a local vector that is gone by the time the switch
      // is used.
      const BusinessModule area = *found;
      // An area that is off is drawn in grey and takes the catalogue's colour once it is on.
      const Color tone = area.isEnabled ? entry.color : Color::rgb(0x9E9E9E);
      rows.push_back(Row{.key = "module-area-" + std::string(entry.key), .gap = 12,
                         .children = {Box{.width = 36, .height = 36, .alignment = alignment::center, .color = tone.withOpacity(0.14),
                                          .radius = BorderRadius::all(18), .child = Icon{.name = std::string(entry.icon), .size = 18, .color = tone}},
                                      Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.text = std::string(entry.title), .style = {.size = 14, .weight = 600}},
                                                                            Text{.text = std::string(entry.description) + "\n" + std::string(entry.integrationNote),
                                                                                 .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                 .maxLines = 3}}}},
                                      Switch{.key = "module-switch-" + area.key, .value = area.isEnabled,
                                             .onChanged = [onSwitch, area](bool on) { onSwitch(area, on); }}}});
    }
    return Box{.key = "modules-agribusiness-panel", .padding = EdgeInsets::all(12), .margin = EdgeInsets::only(24, 0, 0, 0),
               .color = theme.colors.primary.withOpacity(0.05), .radius = BorderRadius::all(10),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(rows)}};
  };
  Nodes children;
  for (const auto& [category, members] : _groupByCategory(main)) {
    children.push_back(Text{.key = "modules-group-" + category, .text = moduleCategoryHeading(category), .style = {.size = 15, .weight = 700}});
    for (const auto& module : members) {
      // Decides with the key whether the switch can be used. "system" is listed, so it has no
      // pending note, yet it is locked by the separate test on its key.
      const bool listed = isListedModuleKey(module.key);
      const std::string subtitle = moduleRowSubtitle(module);
      Nodes texts{Text{.text = moduleRowTitle(module), .style = {.size = 14, .weight = 600}}};
      if (!subtitle.empty()) texts.push_back(Text{.text = subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 2});
      children.push_back(Box{.key = "module-" + module.key, .padding = EdgeInsets::symmetric(12, 10),
                             .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(10),
                             .child = Row{.gap = 12,
                                          .children = {Icon{.name = _moduleIcon(module.key), .color = theme.colors.primary},
                                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                                                       Switch{.key = "module-switch-" + module.key, .value = module.isEnabled,
                                                              .onChanged = [onSwitch, module](bool on) { onSwitch(module, on); },
                                                              .enabled = listed && module.key != "system"}}}});
      // Puts the panel directly below the agribusiness row and inside the same group. It is left
      // out when there are no focus areas to show.
      if (module.key == AgribusinessSubmoduleKeys::agribusiness && !areas.empty()) children.push_back(panel());
    }
  }
  return Scroll{.key = "modules-list", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

Node BusinessModulesScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& modules = watch(businessModulesProvider);
  // The retry button reads only the module list again, while the refresh button in the bar goes
  // through refresh and drops the active modules too.
  const std::function<void()> retry = [this] { container().invalidate(businessModulesProvider); };
  Node body = modules.when(
      [&](const std::vector<BusinessModule>& list) -> Node {
        // An empty list would draw a blank page, so it gets a message and a way to try again.
        if (list.empty()) return ModuleErrorView{.key = "modules-empty", .message = "No modules available", .onRetry = retry};
        return moduleList(context, list);
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return ModuleErrorView{.key = "modules-error", .message = withoutExceptionPrefix(message), .onRetry = retry};
      },
      []() -> Node { return Box{.key = "modules-loading", .padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
  // The bar stays in place whichever body is shown, so a refresh is possible while loading and
  // after an error as well.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.key = "modules-bar", .title = "Business Modules",
                                                 .actions = {WorkspaceRefreshButton{.key = "modules-refresh", .tooltip = "Refresh",
                                                                                    .onPressed = [this] { refresh(container()); }}}},
                                          Expanded{.child = std::move(body)}}}};
}
