/*
 * Turns server answers into the lists, times and shared views that the notification pages draw. A
 * page that reads a list passes `listReader` along with its request and then runs `listOf` on what
 * comes back, so the same rules decide what passes the check and what is shown. The views hold no
 * page state: they are built from their arguments and the theme, and a press of "Retry" returns to
 * the page through the callback it handed in.
 */
#include "screens/system/notification_pages.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/write_outcome.hpp"
#include "ui/overlay.hpp"

namespace notification_pages {

using json = nlohmann::json;

std::vector<Item> listOf(const json& answer) {
  const json* list = &answer;
  // `list` points into the answer or at this array, so nothing is copied until the shape is known.
  // An object with neither key therefore gives an empty list, not a failure.
  static const json none = json::array();
  if (answer.is_object()) {
    const JsonFields fields(answer);
    list = fields.findFirst({"results", "data"});
    if (list == nullptr) list = &none;
  }
  if (!list->is_array()) throw JsonReadError("The server sent a list in an unexpected form.");
  std::vector<Item> items;
  items.reserve(list->size());
  for (const auto& element : *list) {
    // One bad entry fails the whole answer: [{"id": 1}, 3] throws and the first entry is dropped
    // with it.
    if (!element.is_object()) throw JsonReadError("The server sent a list entry in an unexpected form.");
    items.push_back(element);
  }
  return items;
}

std::function<void(const json&)> listReader() {
  // The list built here is thrown away; the check lies in whether `listOf` throws.
  return [](const json& answer) { (void)listOf(answer); };
}

std::optional<std::string> cardTime(const Item& item) {
  const auto found = item.find("created_at");
  if (found == item.end() || !found->is_string()) return std::nullopt;
  const auto at = parseIsoTimestamp(found->get_ref<const std::string&>());
  if (!at) return std::nullopt;
  // Flooring rounds towards the past on both sides of 1970, where a plain cast would round towards
  // zero.
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(*at).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  // Hours 0 and 12 both leave remainder 0 and are shown as 12: 00:05 becomes "12:05 AM", 12:05
  // "12:05 PM" and 16:05 "4:05 PM".
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return fmt::format("{} {}, {}:{:02} {}", monthAbbreviation(local.tm_mon), local.tm_mday, hour, local.tm_min,
                     local.tm_hour < 12 ? "AM" : "PM");
}

ui::Node titleRow(ui::BuildContext& context, const std::string& title, ui::Node badge, ui::Nodes actions) {
  using namespace ui;
  Nodes children{Text{.text = title, .style = {.size = 20, .weight = 700, .color = context.theme().colors.onSurface}, .maxLines = 1}};
  // An empty node is left out, so that the row's gap is not spent on it.
  if (badge) children.push_back(std::move(badge));
  children.push_back(Spacer{});
  for (auto& action : actions) children.push_back(std::move(action));
  return Box{.padding = EdgeInsets::only(16, 12, 8, 4), .child = Row{.gap = 8, .children = std::move(children)}};
}

ui::Node failedLoad(ui::BuildContext& context, const std::string& message, std::function<void()> retry) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Center{.child = Box{.padding = EdgeInsets::all(32),
                             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 48, .color = theme.colors.error},
                                                          Text{.text = message, .style = {.color = theme.colors.onSurfaceVariant},
                                                               .align = TextAlign::center},
                                                          Button{.key = "notifications-retry", .label = "Retry", .icon = "refresh",
                                                                 .onPressed = std::move(retry)}}}}};
}

void showFailedWrite(ui::BuildContext& context, const std::exception_ptr& failure) {
  ui::showSnackBar(context, ui::SnackBar{.message = writeFailureText(failure, "Failed: "), .kind = ui::SnackBarKind::error,
                                         .background = ui::Color::rgb(0xEF4444)});
}

}  // namespace notification_pages
