/*
 * Draws one customer's purchase figures and two rows of chips from a JSON summary that a provider
 * reads by customer id. The build watches that provider, so the card is drawn again when the
 * summary changes, and stays an empty box until there is a value without an error. Fields are
 * looked up defensively, since reading a missing key from a constant JSON object is undefined.
 */
#include "screens/customers/customer_crm_card.hpp"

#include <string>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "providers/modules/crm_provider.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

// One compact chip per named element, or "None".
ui::Node chipsOf(ui::BuildContext& context, const json& summary, const char* key, const char* icon) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes chips;
  // contains() is also false when the summary is not an object, so a null summary ends at "None"
  // without touching operator[].
  if (summary.contains(key) && summary[key].is_array()) {
    // Counts the chips drawn, not the elements read, so keys have no gaps. For "segments" holding
    // an object, a number and an object, the keys end in segments-0 and segments-1.
    int index = 0;
    for (const json& element : summary[key]) {
      // The server sends objects; anything else has no name to show.
      if (!element.is_object()) continue;
      const std::string name = crm::textOf(element.contains("name") ? element["name"] : json());
      chips.push_back(Chip{.key = std::string("customer-crm-") + key + "-" + std::to_string(index++), .label = name, .icon = icon});
    }
  }
  // Covers a missing key, a value that is not an array, an empty array and an array without
  // objects.
  if (chips.empty()) return Text{.key = std::string("customer-crm-") + key + "-none", .text = "None", .style = theme.text.bodySmall};
  return Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)};
}

}  // namespace

ui::Node CustomerCrmCard::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& value = watch(crm_provider::customerCrmProvider(props().customerId));
  // Both checks are needed: a state that carries a value together with an error would pass the
  // first one alone.
  if (!value.hasValue() || value.hasError()) return Box{};
  const json& summary = value.value();
  const Theme& theme = context.theme();
  // Returns a copy, or a null JSON value for an absent key, which the crm converters below then
  // receive. It refers to the summary, so it must not be kept beyond this build.
  auto field = [&summary](const char* key) { return summary.contains(key) ? summary[key] : json(); };
  const std::string figures = countText(static_cast<double>(crm::_int(field("order_count"))), "purchase") + " · " +
                              PriceFormatter::format(crm::_double(field("spent"))) + " spent";
  return Box{.key = "customer-crm-card", .padding = EdgeInsets::all(16), .margin = EdgeInsets::only(0, 0, 0, 16),
             .color = theme.colors.surface, .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = "Groups & segments", .style = theme.text.titleMedium},
                                          Box{.height = 4.0},
                                          Text{.key = "customer-crm-figures", .text = figures, .style = theme.text.bodySmall},
                                          Box{.height = 12.0},
                                          Text{.text = "Segments", .style = theme.text.labelLarge},
                                          Box{.height = 6.0},
                                          chipsOf(context, summary, "segments", "donut_large"),
                                          Box{.height = 12.0},
                                          Text{.text = "Groups", .style = theme.text.labelLarge},
                                          Box{.height = 6.0},
                                          chipsOf(context, summary, "groups", "groups")}}};
}
