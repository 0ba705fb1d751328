/*
 * Keeps a list of alerts for one status tab, narrows it by search on the client and lets new
 * alerts be acknowledged one at a time or together. _load() is the one place that fills items_;
 * tab changes, refreshes, finished writes and change events all lead to it, and a generation
 * counter lets only the latest call store its answer. build() filters items_ once and hands the
 * result both to the bulk button and to body(), so they work on the same alerts. Acknowledging
 * never edits items_ directly: it writes to the server and then reads again. initState() has to
 * create pacer_ before anything loads, because _load() uses it unchecked.
 */
#include "screens/system/low_stock_alerts_screen.hpp"

#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/notification_providers.hpp"
#include "providers/refresh_on_changes.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/system/notification_pages.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace low_stock_alerts {

namespace {

// Absent and null both give no value, which leaves the fallback to the caller; the null test comes
// first so that the conversion is not handed a null.
std::optional<double> figure(const Alert& alert, const char* key) {
  const auto found = alert.find(key);
  if (found == alert.end() || found->is_null()) return std::nullopt;
  return json_value::number(*found);
}

}  // namespace

// Stock is tested against zero first, because zero would also pass the half-way test. With a
// reorder point of 10, stock of 5 is critical and 6 is low; with 5 the limit is 2.5, so 2 is
// critical and 3 is low. An alert with no stock figure counts as 0 and so as out of stock, and a
// missing reorder point counts as 1.
Urgency urgencyOf(const Alert& alert) {
  const double stock = figure(alert, "current_stock").value_or(0);
  const double reorder = figure(alert, "reorder_point").value_or(1);
  if (stock <= 0) return Urgency::outOfStock;
  if (stock <= reorder / 2) return Urgency::critical;
  return Urgency::low;
}

const char* urgencyLabel(Urgency urgency) {
  switch (urgency) {
    case Urgency::outOfStock: return "OUT OF STOCK";
    case Urgency::critical: return "CRITICAL";
    case Urgency::low: return "LOW";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new enumerator has no label.
  return "LOW";
}

ui::Color urgencyColor(Urgency urgency) {
  switch (urgency) {
    case Urgency::outOfStock: return ui::Color::rgb(0xEF4444);
    case Urgency::critical: return ui::Color::rgb(0xF59E0B);
    case Urgency::low: return ui::Color::rgb(0x3B82F6);
  }
  return ui::Color::rgb(0x3B82F6);
}

// Keeps the order of the input and takes an alert only if its status is "new" and it has an id,
// since the acknowledging write names alerts by id. The result can therefore be shorter than the
// number of new alerts passed in.
std::vector<std::int64_t> newAlertIds(const std::vector<Alert>& alerts) {
  std::vector<std::int64_t> ids;
  for (const Alert& alert : alerts) {
    const JsonFields fields(alert);
    if (fields.text("status") != "new") continue;
    if (const auto id = fields.optInteger("id")) ids.push_back(*id);
  }
  return ids;
}

}  // namespace low_stock_alerts

namespace {

using json = nlohmann::json;
using low_stock_alerts::Alert;

const ScreenRegistration<LowStockAlertsScreen> kLowStockAlertsScreen{ScreenModule::accessControl};

struct AlertStatusTab {
  const char* status;
  const char* label;
};
// The order gives the tab indexes, and the first word of each pair is the status passed to the
// repository. The loop limit in alertFilterIndex() and the clamp in build() are written for four
// rows and must follow any change here.
constexpr AlertStatusTab kAlertStatusTabs[] = {
    {"new", "New"}, {"acknowledged", "Acknowledged"}, {"resolved", "Resolved"}, {"all", "All"}};

int alertFilterIndex(const std::string& status) {
  for (int i = 0; i < 4; ++i) {
    if (status == kAlertStatusTabs[i].status) return i;
  }
  // A status that is not in the table selects the first tab.
  return 0;
}

// The three texts the search box is matched against. Each is optional, so an alert without, say, a
// warehouse can still be found by its product name or SKU.
ListSearchValues alertSearchValues(const Alert& alert) {
  const JsonFields fields(alert);
  return {fields.optText("product_name"), fields.optText("sku"), fields.optText("warehouse_name")};
}

// A figure as the server sent it; 0 when none.
std::string figureText(const Alert& alert, const char* key) {
  const auto found = alert.find(key);
  if (found == alert.end() || found->is_null()) return "0";
  // Text is returned as it stands, because dump() would wrap it in quotes. A figure sent as the
  // text 12.50 so keeps its last zero.
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// Resumes with true only when the confirm button was pressed. Cancel answers false, and a dialog
// closed without an answer gives no value, which the last line also turns into false.
async::Task<bool> confirmAcknowledgeAll(ui::BuildContext& context, std::size_t count) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  const std::string question = count == 1 ? "Acknowledge the 1 new alert shown?"
                                          : "Acknowledge the " + std::to_string(count) + " new alerts shown?";
  // The question is captured by value, as the builder can be run again for as long as the dialog
  // is open. Each button is wrapped in a Builder to get a context from inside the dialog, which is
  // the one closePopup is given.
  ui::OverlayBuilder content = [question](ui::BuildContext&) -> ui::Node {
    return ui::AlertDialog{
        .title = "Acknowledge alerts",
        .content = ui::Text{.text = question},
        .actions = {ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                      return ui::Button{.key = "alerts-ack-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                                        .onPressed = [&c] { ui::closePopup(c, false); }};
                    }},
                    ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                      return ui::Button{.key = "alerts-ack-confirm", .label = "Acknowledge", .onPressed = [&c] { ui::closePopup(c, true); }};
                    }}}};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(content));
  co_return answer && *answer;
}

}  // namespace

void LowStockAlertsScreen::initState() {
  // Reloads set off by events go through the pacer and use _load(true), so a burst of stock
  // changes does not put the skeleton up in place of the list.
  pacer_ = std::make_unique<ReloadPacer>(std::chrono::seconds(1), [this] { ui::spawnFor(*this, _load(true), "reloading low-stock alerts"); });
  changes_ = listen(relatedChangesProvider("stock product"), [this](const auto*, const auto& next) {
    // Only a change that carries a value asks for a reload; a loading or failed state of the
    // provider is ignored.
    if (next.hasValue() && pacer_) pacer_->request();
  });
  serverReturn_.start(lifetime(), [this] {
    if (pacer_) pacer_->request();
  });
  notification_pages::loadWhenShown(*this, [this] { return _load(); }, "loading low-stock alerts");
}

// The two sources that can ask for a reload are stopped first and the pacer last, so neither can
// make a new request after the pacer has been cancelled.
void LowStockAlertsScreen::dispose() {
  changes_.cancel();
  serverReturn_.stop();
  if (pacer_) pacer_->cancel();
}

async::Task<void> LowStockAlertsScreen::_load(bool quiet) {
  const auto alive = lifetime();
  // Each call takes the next number and compares it after the wait. If the New tab's load is
  // number 4 and a switch of tab starts number 5, number 4 finds the counter at 5 and leaves
  // without storing anything, whichever answer comes first.
  const int generation = ++generation_;
  // Named so that the returned object lives until the coroutine ends, by whichever co_return it
  // leaves.
  const auto loading = pacer_->loading();
  // A quiet load leaves the cards, or an error already shown, in place until it has an answer. Any
  // other load shows the skeleton at once and forgets the last error.
  if (!quiet) {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
  }
  auto repository = read(notificationRepositoryProvider);
  std::optional<std::string> failure;
  std::vector<Alert> alerts;
  try {
    alerts = notification_pages::listOf(co_await repository->lowStockAlerts(status_, notification_pages::listReader()));
  } catch (const std::exception& error) {
    // The failure is only noted here. Whether it may be shown depends on the checks below, which
    // apply to good and bad answers alike.
    failure = exceptionMessage(error);
  }
  // Only the newest load's answer counts (a quick change of tab leaves earlier ones behind).
  if (!alive || generation != generation_) co_return;
  // A failed quiet load keeps what the page shows (unless a skeleton waits for an answer).
  if (failure && quiet && !loading_) co_return;
  // A quiet load can overtake one that had put up the skeleton. The overtaken answer was dropped
  // by the generation check, so this one has to clear loading_ itself, even when it failed, or the
  // skeleton would stay. A failure leaves items_ untouched.
  setState([&] {
    loading_ = false;
    if (failure) {
      error_ = std::move(failure);
      return;
    }
    error_.reset();
    items_ = std::move(alerts);
  });
}

// Takes the ids by value, since a coroutine's parameters must outlive the caller's expression. The
// check on entry is what stops a second write while one is running; the disabled buttons only show
// it.
async::Task<void> LowStockAlertsScreen::_acknowledge(std::vector<std::int64_t> ids) {
  if (ids.empty() || acknowledging_) co_return;
  const auto alive = lifetime();
  acknowledging_ = true;
  auto repository = read(notificationRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_await repository->acknowledgeAlerts(std::move(ids));
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, and a failure may call for another read,
    // so the exception is kept and dealt with after the block.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  // Cleared before the message and the reload, so that the builds these bring about draw the
  // buttons enabled again.
  acknowledging_ = false;
  if (failure) {
    notification_pages::showFailedWrite(context(), failure);
    // Perhaps acknowledged (no answer came), or the alert moved on meanwhile: the alerts are read again,
    // keeping these if that read fails.
    if (failureLeavesPageStale(failure)) co_await _load(true);
    co_return;
  }
  co_await _load();
}

// Asks first, then hands over to _acknowledge(), which checks acknowledging_ again because it may
// have changed while the dialog was open. The ids were fixed when the button was built, so alerts
// that arrive during the question are not included.
async::Task<void> LowStockAlertsScreen::_acknowledgeShown(std::vector<std::int64_t> ids) {
  if (ids.empty() || acknowledging_) co_return;
  const auto alive = lifetime();
  const bool yes = co_await confirmAcknowledgeAll(context(), ids.size());
  if (!alive || !yes) co_return;
  co_await _acknowledge(std::move(ids));
}

void LowStockAlertsScreen::_setStatus(std::string status) {
  // Choosing the tab already open does nothing, not even a reload.
  if (status == status_) return;
  // The status is stored before the load starts, because _load() reads status_ for its request.
  setState([&] { status_ = std::move(status); });
  ui::spawnFor(*this, _load(), "loading low-stock alerts");
}

// Works on alerts already loaded, so typing in the search box makes no request.
std::vector<Alert> LowStockAlertsScreen::shownAlerts() const {
  return filterList<Alert>(items_, alertSearchValues, {}, search_.text(), std::nullopt).visible;
}

// The urgency colour is worked out once and used for the label, the border and the stock figure,
// so the three agree.
ui::Node LowStockAlertsScreen::card(ui::BuildContext& context, const Alert& alert) {
  using namespace ui;
  const Theme& theme = context.theme();
  const JsonFields fields(alert);
  const auto urgency = low_stock_alerts::urgencyOf(alert);
  const Color tone = low_stock_alerts::urgencyColor(urgency);
  const std::string id = fields.optInteger("id") ? std::to_string(*fields.optInteger("id")) : std::string();
  Nodes first{Box{.padding = EdgeInsets::symmetric(8, 2), .color = tone.withOpacity(0.1), .radius = BorderRadius::all(6),
                  .child = Text{.text = low_stock_alerts::urgencyLabel(urgency), .style = {.size = 11, .weight = 700, .color = tone}}},
              Expanded{.child = Text{.text = fields.optText("product_name").value_or("Unknown Product"),
                                     .style = {.size = 15, .weight = 700}, .maxLines = 1}}};
  if (fields.text("status") == "new") {
    // The button needs both a "new" status and an id, the same two conditions as newAlertIds(), so
    // a card offers it exactly when the bulk action would include that alert.
    if (const auto alertId = fields.optInteger("id")) {
      first.push_back(Button{.key = Key("alert-ack-" + id), .label = "Ack", .variant = ButtonVariant::text,
                             .onPressed = [this, value = *alertId] {
                               ui::spawnFor(*this, _acknowledge({value}), "acknowledging a low-stock alert");
                             },
                             .enabled = !acknowledging_});
    }
  }
  // Captures by reference, which holds because it is called only while this method runs.
  const auto stat = [&](const char* caption, const char* key, Color color) -> Node {
    return Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                    .children = {Text{.text = caption, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                                 Text{.text = figureText(alert, key), .style = {.size = 15, .weight = 700, .color = color}}}}};
  };
  Nodes lines{Row{.gap = 8, .children = std::move(first)},
              Row{.gap = 12, .children = {stat("Current Stock", "current_stock", tone),
                                          stat("Reorder Point", "reorder_point", Color::rgb(0x64748B)),
                                          stat("Suggested Order", "suggested_order_qty", Color::rgb(0x10B981))}}};
  // Without a warehouse name the whole row is left out, its time included.
  if (const auto warehouse = fields.optText("warehouse_name")) {
    Nodes third{Icon{.name = "warehouse", .size = 16, .color = theme.colors.onSurfaceVariant},
                Expanded{.child = Text{.text = *warehouse, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1}}};
    if (const auto at = notification_pages::cardTime(alert)) {
      third.push_back(Text{.text = *at, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    lines.push_back(Row{.gap = 6, .children = std::move(third)});
  }
  return Box{.key = Key("alert-" + id), .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = {tone.withOpacity(0.3), 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

// Tests in order of precedence: a load in progress hides an error, and an error hides any alerts
// still held in items_.
ui::Node LowStockAlertsScreen::body(ui::BuildContext& context, const std::vector<Alert>& shown) {
  using namespace ui;
  if (loading_) return SkeletonList{.count = 6, .padding = EdgeInsets::all(16)};
  if (error_) return notification_pages::failedLoad(context, *error_, [this] { ui::spawnFor(*this, _load(), "loading low-stock alerts"); });
  Node content;
  // This asks whether the server sent anything, while shown.empty() below means that the search
  // hid it all. Only the second case keeps the search box, so that the text can be changed or
  // cleared.
  if (items_.empty()) {
    const std::string word = kAlertStatusTabs[alertFilterIndex(status_)].status;
    content = EmptyStateWidget{.icon = "inventory_2", .title = "No alerts",
                               .message = status_ == "new" ? "All stock levels are healthy" : "No " + word + " alerts"};
  } else {
    // The empty setState is enough: the controller already holds the new text, and build() filters
    // again from it.
    Nodes top{filtered_list_detail::searchBox(search_, "Find a product", 16, [this] { setState(); })};
    Node list;
    if (shown.empty()) {
      list = filtered_list_detail::nothingMatches([this] { setState([&] { search_.clear(); }); });
    } else {
      Nodes cards;
      for (const Alert& alert : shown) cards.push_back(card(context, alert));
      list = Scroll{.padding = EdgeInsets::only(16, 4, 16, 32),
                    .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(cards)}};
    }
    content = filtered_list_detail::layout(std::move(top), std::move(list), false);
  }
  return WorkspaceRefreshIndicator{.onRefresh = [this] { return _load(); }, .child = std::move(content)};
}

ui::Node LowStockAlertsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const std::vector<Alert> shown = shownAlerts();
  // "Ack all" takes the new alerts the search leaves visible, never ones it hides.
  const std::vector<std::int64_t> shownNew = loading_ || error_ ? std::vector<std::int64_t>{} : low_stock_alerts::newAlertIds(shown);
  Nodes actions;
  if (!shownNew.empty()) {
    // The number on the button is the size of the very list the callback captures, so the label,
    // the question and the write all refer to the same alerts.
    actions.push_back(Button{.key = "alerts-ack-all", .label = "Ack all (" + std::to_string(shownNew.size()) + ")",
                             .icon = "check_circle", .variant = ButtonVariant::text,
                             .onPressed = [this, shownNew] { ui::spawnFor(*this, _acknowledgeShown(shownNew), "acknowledging low-stock alerts"); },
                             .enabled = !acknowledging_});
  }
  actions.push_back(WorkspaceRefreshButton{.key = "alerts-refresh", .tooltip = "Refresh", .onPressed = [this] { return _load(); }});
  std::vector<std::string> tabs;
  for (const auto& tab : kAlertStatusTabs) tabs.emplace_back(tab.label);
  // The tab callback holds its index within 0 and 3 before reading the table, because an index
  // beyond the four rows would read past its end.
  Nodes children{notification_pages::titleRow(context, "Low Stock Alerts", {}, std::move(actions)),
                 Box{.padding = EdgeInsets::symmetric(16, 0),
                     .child = TavrinTabs{.key = "alerts-tabs",
                                         .selectedIndex = alertFilterIndex(status_),
                                         .onChanged = [this](int index) { _setStatus(kAlertStatusTabs[std::clamp(index, 0, 3)].status); },
                                         .tabs = std::move(tabs),
                                         .framed = false,
                                         .showDescriptions = false}},
                 Expanded{.child = body(context, shown)}};
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
}
