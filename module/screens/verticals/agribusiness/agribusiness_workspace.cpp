/*
 * Draws one agribusiness workspace: a header with links, an optional strip of process steps, a tab
 * strip, and the record table or analysis behind the chosen tab. On a build, _sync first works out
 * which lists the user may see and replaces the tab controller if their titles changed; the
 * header, strips and body are then drawn from that result. Tabs are identified by title, which
 * links visible_, titles_, opened_ and the layer keys. The controller holds the selection: taps on
 * a step or tab move it, and its listener triggers the rebuild that shows the new tab. The small
 * display pieces at the top keep no state of their own.
 */
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"

#include <algorithm>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_analysis.hpp"
#include "screens/verticals/agribusiness/agribusiness_table.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/offstage.hpp"
#include "ui/scrollbar.hpp"

namespace {

using namespace ui;

constexpr Color kAgriErrorRed = Color::argb(0xFFEF4444);
constexpr const char* kAgriNoAccess = "You do not have access to these records. Ask your administrator.";

// Flattens the titles into one string so _sync can compare two tab sets, order included: "Fields"
// and "Harvest" give "Fields|Harvest", and no titles give an empty string.
std::string agriJoined(const std::vector<std::string>& titles) {
  std::string joined;
  for (std::size_t i = 0; i < titles.size(); ++i) joined += (i ? "|" : "") + titles[i];
  return joined;
}

}  // namespace

// ---- the shared display pieces ----

Node AgriIntro::build(BuildContext& context) const {
  const Color primary = context.theme().colors.primary;
  // Expanded gives the text the width left beside the icon, so long text wraps, and the start
  // alignment keeps the icon level with its first line.
  return Box{.key = key,
             .padding = EdgeInsets::symmetric(14, 12),
             .color = primary.withOpacity(0.08),
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 12,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 20, .color = primary},
                                       Expanded{.child = Text{.text = text, .style = {.size = 13}}}}}};
}

// The icon and text, plus a button when buttonLabel is set. The content sits in a Scroll so that
// it can still be reached when the space is shorter than the column.
Node AgriEmpty::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Nodes parts{Icon{.name = icon, .size = 48, .color = tones.muted},
              Box{.maxWidth = 380,
                  .child = Text{.text = text, .style = {.size = 14, .color = tones.muted}, .align = TextAlign::center}}};
  if (buttonLabel) {
    parts.push_back(Button{.key = "agri-empty-add", .label = *buttonLabel, .icon = "add", .onPressed = onButton});
  }
  return Box{.key = key,
             .child = Scroll{.child = Box{.padding = EdgeInsets::all(24),
                                          .alignment = alignment::topCenter,
                                          .child = Column{.gap = 12,
                                                          .crossAxisAlignment = CrossAxisAlignment::center,
                                                          .mainAxisSize = MainAxisSize::min,
                                                          .children = std::move(parts)}}}};
}

// Shows the message as given and hands retry straight to the button, so the caller decides what is
// loaded again.
Node AgriError::build(BuildContext&) const {
  return Center{.key = key,
                .child = Box{.padding = EdgeInsets::all(24),
                             .maxWidth = 480,
                             .child = Column{.gap = 12,
                                             .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "cloud_off", .size = 40, .color = kAgriErrorRed},
                                                          Text{.text = message, .align = TextAlign::center},
                                                          Button{.key = "agri-error-retry",
                                                                 .label = "Try again",
                                                                 .icon = "refresh",
                                                                 .variant = ButtonVariant::outlined,
                                                                 .onPressed = retry}}}}};
}

// Numbers the steps by their position in the vector it receives, not by their place in the
// workspace, so a caller that drops a step still gets 1, 2, 3 without a gap.
Node AgriProcessStrip::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const Color primary = context.theme().colors.primary;
  Nodes items;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const AgriProcessStep& step = steps[i];
    // isCurrent may be left empty; no step is then highlighted.
    const bool current = isCurrent && isCurrent(step);
    if (i > 0) items.push_back(Icon{.name = "chevron_right", .size = 18, .color = tones.muted});
    Node circle = Box{.width = 22,
                      .height = 22,
                      .alignment = alignment::center,
                      .color = current ? primary : tones.border,
                      .circle = true,
                      .child = Text{.text = std::to_string(i + 1),
                                    .style = {.size = 11, .weight = 700, .color = current ? context.theme().colors.onPrimary : tones.strong}}};
    // The tap handler holds its own copies of onTap and the step, because it runs after this build
    // has returned and the loop's reference is gone.
    items.push_back(Tappable{
        .key = "agri-step-" + std::to_string(i + 1),
        .onTap = [onTap = onTap, step] { if (onTap) onTap(step); },
        .label = step.label,
        .radius = BorderRadius::all(999),
        .child = Box{.padding = EdgeInsets::symmetric(10, 6),
                     .border = Border{.color = current ? primary : tones.border, .width = 1},
                     .radius = BorderRadius::all(999),
                     .child = Row{.gap = 8,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {std::move(circle),
                                               Text{.text = step.label,
                                                    .style = {.size = 13, .weight = current ? 700 : 500,
                                                              .color = current ? primary : tones.muted},
                                                    .maxLines = 1}}}}});
  }
  return Box{.key = key,
             .padding = EdgeInsets::symmetric(inset, 0),
             .child = SidewaysScroll{
                             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(items)}}};
}

// ---- the workspace ----

bool AgriWorkspaceView::_allowed(const AgriList& list, const AgriSubmodules& submodules, const AgriSettings& settings,
                                 const std::optional<User>& user) {
  // Holding any one of the listed submodules is enough, and a list that names none skips this
  // test.
  if (!list.modules.empty() &&
      std::none_of(list.modules.begin(), list.modules.end(), [&](const std::string& key) { return submodules.contains(key); })) {
    return false;
  }
  // A list tied to an optional step is hidden while the settings have that step off.
  if (list.step && !settings.on(*list.step)) return false;
  // Without a signed-in user no list passes, so the workspace then shows the no-access text.
  return user && user->hasPermission("view_" + list.model);
}

// Finds the tab to select by title, ignoring letter case: with Fields, Plantings, Harvest and keep
// "harvest" the result is 2. A missing or unknown title gives 0, which is also the result for an
// empty set.
int AgriWorkspaceView::_keptIndex(const std::vector<std::string>& titles, const std::optional<std::string>& keep) {
  if (!keep) return 0;
  const std::string wanted = lowerText(*keep);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (lowerText(titles[i]) == wanted) return static_cast<int>(i);
  }
  return 0;
}

// Brings visible_, titles_ and the controller in line with what the user may see. It runs on each
// build before anything reads those fields. Entry i of titles_ names visible_[i]; the analysis
// title, when present, comes last, at index visible_.size().
void AgriWorkspaceView::_sync(const AgriSettings& settings, const std::optional<User>& user) {
  const AgriWorkspace& workspace = props().workspace;
  std::vector<AgriList> visible;
  std::vector<std::string> titles;
  for (const AgriList& list : workspace.lists) {
    if (!_allowed(list, props().activeSubmodules, settings, user)) continue;
    visible.push_back(list);
    titles.push_back(list.title);
  }
  // The workspace's analysis follows the lists, once one of them is shown.
  if (workspace.analysisName && !visible.empty()) titles.push_back(kAgriAnalysisTab);
  // An unchanged tab set keeps its controller, and with it the selection. Without this return each
  // build would replace the controller. The first call goes on even with no titles, so tabs_ is
  // set from then on.
  if (tabs_ && agriJoined(titles) == agriJoined(titles_)) return;

  std::optional<std::string> keep = props().requestedTab;
  // The requested tab counts until there are tabs to keep; after that the selected title is
  // carried over. With Harvest selected at index 2 of Fields, Plantings, Harvest, losing Plantings
  // moves the selection to index 1, still Harvest. titles_ must be non-empty here, since clamp
  // needs an upper bound of at least 0.
  if (tabs_ && !titles_.empty()) keep = titles_[static_cast<std::size_t>(std::clamp(tabs_->index(), 0, int(titles_.size()) - 1))];
  const int selected = _keptIndex(titles, keep);

  visible_ = std::move(visible);
  titles_ = std::move(titles);
  // The controller gets a length of at least 1 even when there are no titles, with index 0
  // selected.
  auto next = std::make_unique<TabController>(std::max<int>(1, int(titles_.size())), selected);
  const int listener = next->addListener([this] { setState(); });
  // The stored listener number belongs to the old controller, so it is used there before both
  // fields are overwritten.
  if (tabs_) tabs_->removeListener(tabsListener_);
  tabs_ = std::move(next);
  tabsListener_ = listener;
  if (!titles_.empty()) opened_.insert(titles_[static_cast<std::size_t>(tabs_->index())]);
}

// Gives nothing before the first _sync or when no tab is visible, so callers must handle the empty
// case.
std::optional<std::string> AgriWorkspaceView::_currentTitle() const {
  if (!tabs_ || titles_.empty()) return std::nullopt;
  return titles_[static_cast<std::size_t>(std::clamp(tabs_->index(), 0, int(titles_.size()) - 1))];
}

// step.list counts within the workspace's full lists, while the controller counts visible tabs, so
// the title translates between them. With the second of three lists hidden, step.list 2 becomes
// tab 1. An index out of range or a hidden list leaves the selection alone.
void AgriWorkspaceView::_openStep(const AgriProcessStep& step) {
  const auto& lists = props().workspace.lists;
  if (step.list >= lists.size() || !tabs_) return;
  const auto found = std::find(titles_.begin(), titles_.end(), lists[step.list].title);
  if (found == titles_.end()) return;
  tabs_->animateTo(static_cast<int>(found - titles_.begin()));
}

// The listener captures this view, so it is taken off before the controller is released.
void AgriWorkspaceView::dispose() {
  if (tabs_) tabs_->removeListener(tabsListener_);
  tabs_.reset();
}

Node AgriWorkspaceView::_header(BuildContext& context, double inset) {
  const AgriWorkspace& workspace = props().workspace;
  const KitTones tones = kitTones(context.theme());
  const Color tint = Color::argb(workspace.color);
  const auto& moduleKeys = watch(activeBusinessModuleKeysProvider);
  const bool wide = ResponsiveBreakpoints::isDesktop(context);
  Nodes row{Box{.width = 48,
                .height = 48,
                .alignment = alignment::center,
                .color = tint.withOpacity(0.14),
                .radius = BorderRadius::all(12),
                .child = Icon{.name = workspace.icon, .size = 26, .color = tint}},
            Expanded{.child = Column{.gap = 2,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = {Text{.text = workspace.title, .style = {.size = 22, .weight = 700}, .maxLines = 1},
                                                  Text{.text = workspace.subtitle,
                                                       .style = {.size = 13, .color = tones.muted},
                                                       .maxLines = 2}}}}};
  // Links stay out until the module keys are known, and then appear just for modules among those
  // keys.
  if (moduleKeys) {
    for (const AgriCoreLink& link : workspace.links) {
      if (!moduleKeys->contains(link.module)) continue;
      // The router is looked up at the moment of the tap, and the tap does nothing if there is
      // none.
      auto go = [this, route = link.route] {
        if (AppRouter* router = routerOf(this->context())) router->go(route);
      };
      // Wide windows get labelled buttons; narrower ones get icons with the label as tooltip,
      // leaving room for the title.
      if (wide) {
        row.push_back(Button{.key = "agri-link-" + link.route, .label = link.label, .icon = link.icon,
                             .variant = ButtonVariant::outlined, .onPressed = std::move(go)});
      } else {
        row.push_back(IconButton{.key = "agri-link-" + link.route, .icon = link.icon, .onPressed = std::move(go),
                                 .tooltip = link.label});
      }
    }
  }
  return Box{.padding = EdgeInsets::only(inset, 16, inset, 12), .child = Row{.gap = 14, .children = std::move(row)}};
}

// Stacks the opened tabs on top of each other with one on stage. Hidden tabs stay in the tree, so
// a table keeps its search, filter and page when the user comes back to it.
Node AgriWorkspaceView::_body(double inset) {
  // This return comes before the clamp below, which relies on titles_ having at least one entry.
  if (visible_.empty()) return AgriEmpty{.key = "agri-no-access", .icon = "lock", .text = kAgriNoAccess};
  const int selected = std::clamp(tabs_->index(), 0, int(titles_.size()) - 1);
  Nodes layers;
  for (std::size_t i = 0; i < visible_.size(); ++i) {
    const AgriList& list = visible_[i];
    const bool shown = int(i) == selected;
    // A tab that was never opened is not built, so its table does no work until it is first
    // selected.
    if (!shown && !opened_.contains(list.title)) continue;
    // The title as key ties a layer to its list, so its state follows it when other layers are
    // added or removed and positions shift. TickerMode stops animations in hidden layers.
    layers.push_back(Offstage{.key = list.title,
                              .offstage = !shown,
                              .child = TickerMode{.enabled = shown,
                                                  .child = view<AgriTable>(AgriTableProps{.list = list, .inset = inset}, Key(list.title))}});
  }
  // One title more than there are lists means the analysis tab is present; its index equals
  // visible_.size(), so with three lists it is tab 3.
  if (titles_.size() > visible_.size() && props().workspace.analysisName) {
    const bool shown = selected == int(visible_.size());
    if (shown || opened_.contains(kAgriAnalysisTab)) {
      layers.push_back(Offstage{.key = kAgriAnalysisTab,
                                .offstage = !shown,
                                .child = TickerMode{.enabled = shown,
                                                    .child = view<AgriAnalysisView>(
                                                        AgriAnalysisViewProps{.name = *props().workspace.analysisName, .inset = inset},
                                                        Key(kAgriAnalysisTab))}});
    }
  }
  return Stack{.fit = StackFit::expand, .children = std::move(layers)};
}

Node AgriWorkspaceView::build(BuildContext& context) {
  const auto& auth = watch(authProvider);
  const auto& settingsValue = watch(agriSettingsProvider);
  // Until the settings have a value, defaults stand in. When the real ones arrive and change the
  // visible lists, _sync rebuilds the tabs and keeps the selected title.
  const AgriSettings settings = settingsValue.valueOrNull() ? *settingsValue.valueOrNull() : AgriSettings{};
  // Must come before _currentTitle, _body and the tab strip, which read the fields it sets.
  _sync(settings, auth.user);
  const double inset = ResponsiveBreakpoints::isMobile(context) ? 14 : 24;
  const std::optional<std::string> current = _currentTitle();
  // Marks the current tab as opened, so its layer stays in the stack after the user moves to
  // another tab.
  if (current) opened_.insert(*current);
  const AgriWorkspace& workspace = props().workspace;

  Nodes column{_header(context, inset)};
  std::vector<AgriProcessStep> steps;
  for (const AgriProcessStep& step : workspace.steps) {
    // Steps whose list is out of range or hidden are dropped, so no shown step leads to a tab the
    // user lacks.
    if (step.list < workspace.lists.size() &&
        std::find(titles_.begin(), titles_.end(), workspace.lists[step.list].title) != titles_.end()) {
      steps.push_back(step);
    }
  }
  // A strip with a single step would show no sequence, so at least two must remain.
  if (steps.size() >= 2) {
    column.push_back(AgriProcessStrip{
        .key = "agri-process",
        .steps = std::move(steps),
        .inset = inset,
        .isCurrent = [lists = workspace.lists, current](const AgriProcessStep& step) {
          // Indexing needs no check here because the loop above kept just steps within the range
          // of lists.
          return current && lists[step.list].title == *current;
        },
        .onTap = [this](const AgriProcessStep& step) { _openStep(step); }});
  }
  // With one tab or none there is nothing to switch between, so a small gap takes the strip's
  // place.
  if (titles_.size() >= 2) {
    std::vector<TabItem> items;
    for (std::size_t i = 0; i < titles_.size(); ++i) {
      // The analysis tab has no entry in visible_, so the bound check gives it a fixed icon and
      // avoids reading past the end.
      items.push_back(TabItem{.label = titles_[i], .icon = i < visible_.size() ? visible_[i].icon : std::string("insights")});
    }
    column.push_back(Box{.padding = EdgeInsets::only(inset, 8, inset, 0),
                         .child = TabStrip{.key = "agri-tabs",
                                           .tabs = std::move(items),
                                           .selected = tabs_->index(),
                                           .onSelected = [this](int index) { if (tabs_) tabs_->animateTo(index); }}});
  } else {
    column.push_back(SizedBox{.height = 8.0});
  }
  // Expanded gives the body the height left under the header and strips, which its expanding Stack
  // then fills.
  column.push_back(Expanded{.child = _body(inset)});
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
}
