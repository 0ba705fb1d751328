/*
 * Turns one JSON record into a title, an optional reference and labelled text lines, then draws
 * them as a scrolling page. Each kind has its own helper that picks and formats fields, and many
 * of those return empty text for an absent field. platformRecordView is the one place that drops
 * blank lines, so the helpers can list every line they know without checking first.
 * openPlatformRecord puts the record into the screen's props, and build derives the whole view
 * from those props each time, keeping no state of its own.
 */
#include "screens/platform/platform_record_screen.hpp"

#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "screens/platform/platform_kit.hpp"
#include "ui/clipboard.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

namespace {

using json = nlohmann::json;

// The result is a reference, not a copy, so use it only while the record is alive.
const json& recordField(const json& record, const char* key) { return jsonMember(record, key); }

// Present means not null: an empty string, a zero or false still counts as present.
bool hasField(const json& record, const char* key) { return !recordField(record, key).is_null(); }

// Keys are given in order of preference. The first one that is not null decides, even if its text
// is empty; later keys are then not tried.
std::string firstText(const json& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (hasField(record, key)) return platformRawText(recordField(record, key));
  }
  return {};
}

// An absent amount gives empty text, so its line disappears instead of showing a formatted
// nothing. An amount of 0 is present and is still formatted in the record's currency.
std::string moneyIfPresent(const json& record, const char* key) {
  return hasField(record, key) ? platformMoney(recordField(record, key), platformCurrencyOf(record)) : std::string();
}

std::string dateIfPresent(const json& record, const char* key) {
  return hasField(record, key) ? platformDateText(recordField(record, key)) : std::string();
}

using Lines = std::vector<std::pair<std::string, std::string>>;

// The access list starts with "Active" or "Inactive", so that line is never blank; the roles are
// appended to it. An active staff member who is not a superuser reads "Active · Staff".
Lines userLines(const json& record) {
  std::vector<std::string> groups;
  for (const json& group : platformUserGroups(record)) groups.push_back(platformText(recordField(group, "name")));
  std::vector<std::string> access{platformBool(recordField(record, "is_active")) ? "Active" : "Inactive"};
  if (platformBool(recordField(record, "is_staff"))) access.emplace_back("Staff");
  if (platformBool(recordField(record, "is_superuser"))) access.emplace_back("Superuser");
  return {{"Email", platformRawText(recordField(record, "email"))},
          {"Last sign-in", dateIfPresent(record, "last_login")},
          {"Joined", dateIfPresent(record, "date_joined")},
          {"Groups", platformJoin(groups, ", ")},
          {"Access", platformJoin(access, " · ")}};
}

// Without an action the title is built from the request: method "POST" and endpoint "/orders/"
// give "POST /orders/". With none of the three the title stays empty and the heading falls back to
// "Activity".
std::string auditTitle(const json& record) {
  if (hasField(record, "action")) return platformRawText(recordField(record, "action"));
  std::vector<std::string> parts;
  for (const char* key : {"method", "endpoint"}) {
    // Tests for a string, not just for presence, so a number or an object under these keys is left
    // out of the title.
    if (recordField(record, key).is_string()) parts.push_back(platformRawText(recordField(record, key)));
  }
  return trimText(platformJoin(parts, " "));
}

Lines auditLines(const json& record) {
  // The dash is not blank, so the "When" line stays on the page even if the record has none of the
  // three times.
  std::string when = "-";
  for (const char* key : {"occurred_at", "timestamp", "created_at"}) {
    if (hasField(record, key)) {
      when = platformDateTimeText(recordField(record, key));
      break;
    }
  }
  return {{"When", when},
          {"Actor", firstText(record, {"actor_email", "user_email", "actor"})},
          {"Resource", firstText(record, {"target", "object_repr", "entity_type", "resource"})},
          {"Description", firstText(record, {"description", "message"})}};
}

Lines merchantLines(const json& record) {
  Lines lines{{"Collection fee (%)", platformRawText(recordField(record, "fee_percent"))},
              {"Hold days", platformRawText(recordField(record, "hold_days"))},
              {"Payout number", platformRawText(recordField(record, "payout_msisdn"))},
              {"Account holder", platformRawText(recordField(record, "payout_name"))},
              {"Status reason", platformRawText(recordField(record, "status_reason"))}};
  const json& balances = recordField(record, "balances");
  // One line is added per balance, labelled from its own key, so a new balance needs no change
  // here. They follow the JSON object's key order, which nlohmann::json keeps sorted, and all use
  // the record's one currency. Anything but an object adds no lines.
  if (balances.is_object()) {
    const std::string currency = platformCurrencyOf(record);
    for (const auto& [key, value] : balances.items()) lines.emplace_back(platformHumanize(key), platformMoney(value, currency));
  }
  return lines;
}

// Serves collections and payouts alike; a field that only one of them carries is blank for the
// other and is dropped later.
Lines movementLines(const json& record) {
  return {{"Order", platformRawText(recordField(record, "order_number"))},
          {"Phone", platformRawText(recordField(record, "msisdn"))},
          {"Fee", moneyIfPresent(record, "fee")},
          {"Net amount", moneyIfPresent(record, "net_amount")},
          {"Created", dateIfPresent(record, "created_at")},
          {"Completed", dateIfPresent(record, "completed_at")},
          {"Error", platformRawText(recordField(record, "error_message"))}};
}

}  // namespace

PlatformRecordView platformRecordView(PlatformRecordKind kind, const json& record) {
  PlatformRecordView view;
  Lines lines;
  // There is no default case: a kind added to the enum also needs a case here, or its page gets no
  // label, title or lines.
  switch (kind) {
    case PlatformRecordKind::user:
      view.kindLabel = "Platform user";
      view.title = platformUserDisplay(record);
      lines = userLines(record);
      break;
    case PlatformRecordKind::audit:
      view.kindLabel = "Activity";
      view.title = auditTitle(record);
      lines = auditLines(record);
      break;
    case PlatformRecordKind::merchantAccount:
      view.kindLabel = "Merchant account";
      view.title = platformRawText(recordField(record, "tenant_name"));
      lines = merchantLines(record);
      break;
    case PlatformRecordKind::collection:
    case PlatformRecordKind::payout:
      view.kindLabel = kind == PlatformRecordKind::collection ? "Collection" : "Payout";
      view.title = moneyIfPresent(record, "amount");
      // A payout number wins over a transaction id, and that over a plain reference. Only these
      // two kinds set a reference, so only they can show the copy button.
      view.reference = firstText(record, {"payout_number", "transaction_id", "reference"});
      lines = movementLines(record);
      break;
  }
  if (!view.reference.empty() && view.reference != view.title) view.lines.emplace_back("Reference", view.reference);
  for (auto& [label, value] : lines) {
    // Text made only of whitespace counts as blank, but a kept value is stored untrimmed. The test
    // must come before the move, which empties the source pair.
    if (!trimView(value).empty()) view.lines.emplace_back(std::move(label), std::move(value));
  }
  return view;
}

ui::Node PlatformRecordScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const PlatformRecordView shown = platformRecordView(props().kind, props().record);
  const json& record = props().record;
  const bool dark = context.theme().isDark();
  const ConsoleTones s = consoleTones(dark);

  Nodes header;
  std::string status = platformRawText(recordField(record, "status_label"));
  // An empty label falls through to the raw status as well as a missing one, which firstText would
  // not do. If both are empty there is no chip.
  if (status.empty()) status = platformRawText(recordField(record, "status"));
  if (!status.empty()) header.push_back(PlatformStatusChip{.status = status});
  header.push_back(Text{.text = shown.heading(), .style = {.size = 24, .weight = 800}, .selectable = true});
  const std::string business = platformRawText(recordField(record, "tenant_name"));
  if (!business.empty()) header.push_back(Text{.text = business, .style = {.size = 16, .weight = 600, .color = s.muted}});
  if (!shown.reference.empty()) {
    // The handler keeps its own copy of the reference because `shown` is local to build and is
    // gone by the time the button is pressed.
    header.push_back(Button{.key = "platform-record-copy",
                            .label = "Copy reference",
                            .icon = "content_copy",
                            .variant = ButtonVariant::text,
                            .onPressed = [this, reference = shown.reference] {
                              Clipboard::setText(reference);
                              showSnackBar(this->context(), {.message = "Copied", .duration = std::chrono::seconds(4)});
                            }});
  }

  Nodes lines;
  for (const auto& [label, value] : shown.lines) {
    // Label and value share the width left after the gap 2 to 3, so the values line up in one
    // column on every row.
    lines.push_back(Row{.gap = 12,
                        .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Expanded{.flex = 2, .child = Text{.text = label, .style = {.color = s.muted}}},
                                     Expanded{.flex = 3, .child = Text{.text = value, .style = {.weight = 600}, .selectable = true}}}});
  }

  Node content = Column{
      .gap = 16,
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .mainAxisSize = MainAxisSize::min,
      .children = {TavrinSectionCard{.child = Column{.gap = 10, .mainAxisSize = MainAxisSize::min, .children = std::move(header)},
                                     .title = shown.kindLabel, .look = CardLook::console},
                   Box{.padding = EdgeInsets::all(16), .color = s.card, .border = {s.border, 1}, .radius = BorderRadius::all(16),
                       .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}}};

  Node back = IconButton{.key = "platform-record-back", .icon = "arrow_back",
                         .onPressed = [this] { closePopup(this->context()); }, .tooltip = "Back"};
  // The bar sits outside the scroll area and stays in place while the content moves; on wide
  // windows the content stops at 760 and is centred.
  return Box{.key = "platform-record", .color = s.page,
                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {Box{.color = s.card, .border = {s.border, 1},
                                                    .child = AppBar{.title = shown.kindLabel + " details", .leading = std::move(back)}},
                                                Expanded{.child = Scroll{.padding = EdgeInsets::all(20),
                                                                         .child = Align{.alignment = alignment::topCenter,
                                                                                        .child = Box{.width = infinity, .maxWidth = 760,
                                                                                                     .child = std::move(content)}}}}}}};
}

// The record is taken by value so that the coroutine owns it, whatever happens to the caller's
// list meanwhile. The context is only a reference and must still be valid when the body runs.
async::Task<void> openPlatformRecord(ui::BuildContext& context, PlatformRecordKind kind, json record) {
  PlatformRecordScreenProps props{.kind = kind, .record = std::move(record)};
  // The builder captures the props by copy, so it does not depend on this coroutine's locals and
  // can build the page again from the same record.
  ui::OverlayBuilder page = withOpenerScopes(context, [props](ui::BuildContext&) -> ui::Node {
    // The page's own host shows its "Copied" note.
    return ui::SnackBarHost{.child = ui::view<PlatformRecordScreen>(props)};
  });
  co_await ui::openPopup(context, router::PopupKind::dialog, std::move(page));
}
