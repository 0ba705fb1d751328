/*
 * Lets a customer pick lines of one order, with a quantity for each, and sends them as a return
 * request. openReturnRequestSheet turns the order's raw JSON lines into ReturnLine values and
 * shows the sheet, which edits its own copy of them. On submit the picked lines become JSON items
 * and go to the repository under a write key that belongs to the order rather than to the sheet,
 * so the key outlives a closed sheet. The ids of the requested lines travel back as the popup's
 * result, and an empty list means that no request was confirmed.
 */
#include "screens/portals/return_request_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/customer_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/portals/customer_portal_screen.hpp"
#include "screens/portals/customer_quotations.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

namespace customer_portal {

using namespace portal_kit;
using json = nlohmann::json;

std::vector<ReturnLine> returnLines(const std::vector<json>& lines) {
  std::vector<ReturnLine> eligible;
  for (const auto& line : lines) {
    const auto id = mapInt(line, "id");
    const double purchased = numValue(jsonMember(line, "quantity"));
    // The finite check has to stand beside the sign check: NaN <= 0 is false, so a NaN quantity
    // would otherwise pass as purchased.
    if (!id || !std::isfinite(purchased) || purchased <= 0) continue;
    // The starting choice is one unit, or the whole purchase when that is smaller: 3 purchased
    // starts at 1, 0.5 starts at 0.5.
    eligible.push_back(ReturnLine{.id = *id,
                                  .purchased = purchased,
                                  .chosen = std::min(1.0, purchased),
                                  .name = mapStr(line, "product_name", "Item")});
  }
  return eligible;
}

// A choice of 1 or less can't go lower, so a line with 0.5 purchased stays at 0.5 with both
// buttons disabled.
bool canLowerReturn(const ReturnLine& line) { return line.selected && line.chosen > 1; }
bool canRaiseReturn(const ReturnLine& line) { return line.selected && line.chosen < line.purchased; }
// Steps down by one but stops at 1: 2.5 goes to 1.5, then to 1. A line that may not be lowered
// keeps its value.
double loweredReturn(const ReturnLine& line) {
  return canLowerReturn(line) ? std::max(line.chosen - 1, 1.0) : line.chosen;
}
// Steps up by one but stops at the purchased quantity: with 2.5 purchased, 1 goes to 2, then to
// 2.5.
double raisedReturn(const ReturnLine& line) {
  return canRaiseReturn(line) ? std::min(line.chosen + 1, line.purchased) : line.chosen;
}

// Unpicked lines are left out, so the array can be empty, which submit() refuses. The quantity
// goes out as text with three decimals: 2.5 becomes "2.500".
json returnItems(const std::vector<ReturnLine>& lines) {
  json items = json::array();
  for (const auto& line : lines) {
    if (!line.selected || line.chosen <= 0) continue;
    char quantity[48];
    std::snprintf(quantity, sizeof quantity, "%.3f", line.chosen);
    items.push_back({{"order_item_id", line.id}, {"quantity", quantity}});
  }
  return items;
}

// Reads the ids back from the built items, so the result names the lines that were requested and
// not those merely shown.
std::vector<std::int64_t> returnedLineIds(const json& items) {
  std::vector<std::int64_t> ids;
  for (const auto& item : items) {
    if (const auto id = mapInt(item, "order_item_id")) ids.push_back(*id);
  }
  return ids;
}

namespace {

// The customer's return requests, one key per order for the business: a sheet opened again after a request
// whose answer never came sends the same request under that request's key.
using ReturnKeys = std::map<std::int64_t, WriteKey>;
// Watching the tenant epoch makes a fresh, empty map when it changes, so one business's keys
// aren't used for another. The map is shared so that an open sheet can keep the old one alive.
const state::Provider<std::shared_ptr<ReturnKeys>> returnKeysProvider{[](state::Ref& ref) {
                                                                       ref.watch(tenantEpochProvider);
                                                                       return std::make_shared<ReturnKeys>();
                                                                     },
                                                                     {.name = "returnKeys"}};

// The key of the returns of one order, held by the business's keys.
std::shared_ptr<WriteKey> returnKeyOf(std::shared_ptr<ReturnKeys> keys, std::int64_t orderId) {
  // try_emplace makes a key only for an order without one; an existing key comes back untouched,
  // which is what lets a repeated request find it.
  WriteKey& key = keys->try_emplace(orderId, "customer").first->second;
  // The returned pointer points at the key but shares ownership of the whole map. Entries of a
  // std::map don't move when others are added, so the address holds as long as the map does.
  return std::shared_ptr<WriteKey>(std::move(keys), &key);
}

struct ReturnSheetProps {
  std::shared_ptr<CustomerRepository> repository;
  std::int64_t orderId = 0;
  std::vector<ReturnLine> lines;
  std::shared_ptr<WriteKey> key;
};

class ReturnRequestSheet final : public ui::StatefulViewOf<ReturnSheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    Nodes rows{Text{.text = "Choose the items and quantities you want to return. Your request will be sent to our team for "
                            "review — it is not processed immediately."}};
    for (std::size_t i = 0; i < lines_.size(); ++i) rows.push_back(lineRow(context, i));
    rows.push_back(TextField{.key = "return-reason", .controller = &reason_, .label = "Reason", .error = reasonError_,
                             .enabled = !busy_, .multiline = true, .minLines = 2, .maxLines = 3});
    rows.push_back(TextField{.key = "return-notes", .controller = &notes_, .label = "Additional notes (optional)",
                             .enabled = !busy_, .multiline = true, .minLines = 1, .maxLines = 2});
    Nodes actions{Button{.label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !busy_},
                  Button{.key = "return-submit", .label = "Submit request", .onPressed = [this] { submit(); }, .loading = busy_}};
    // A tap outside leaves the sheet open over what was entered; Escape does what Cancel does.
    return escapeCancels(formDialogBody(context, "assignment_return", "Request a return",
                                        Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                                        std::move(actions)),
                         busy_, [this] { closePopup(this->context()); });
  }

 protected:
  // The lines are copied once, so rebuilding the sheet doesn't reset what the customer has chosen.
  void initState() override {
    lines_ = props().lines;
  }

 private:
  ui::Node lineRow(ui::BuildContext& context, std::size_t at) {
    using namespace ui;
    const ReturnLine& line = lines_[at];
    const std::string id = std::to_string(line.id);
    // Handlers run after this build, so they capture the index and look the line up again instead
    // of keeping the reference above. Edits are dropped while a request is under way. Unticking a
    // line leaves its quantity alone, so ticking it again brings that quantity back.
    auto change = [this, at](auto step) {
      if (busy_) return;
      setState([&] { step(lines_[at]); });
    };
    return Column{
        .key = "return-line-" + id,
        .gap = 4,
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .mainAxisSize = MainAxisSize::min,
        .children = {Checkbox{.key = "return-pick-" + id,
                              .value = line.selected,
                              .onChanged = [change](bool on) { change([on](ReturnLine& l) { l.selected = on; }); },
                              .enabled = !busy_,
                              .label = line.name},
                     Row{.gap = 8,
                         .children = {IconButton{.key = "return-less-" + id, .icon = "remove",
                                                 .onPressed = [change] { change([](ReturnLine& l) { l.chosen = loweredReturn(l); }); },
                                                 .enabled = !busy_ && canLowerReturn(line), .tooltip = "Fewer"},
                                      Text{.key = "return-quantity-" + id, .text = quantityText(line.chosen), .style = {.weight = 700}},
                                      IconButton{.key = "return-more-" + id, .icon = "add",
                                                 .onPressed = [change] { change([](ReturnLine& l) { l.chosen = raisedReturn(l); }); },
                                                 .enabled = !busy_ && canRaiseReturn(line), .tooltip = "More"},
                                      Text{.text = "of " + quantityText(line.purchased) + " purchased",
                                           .style = {.size = 12, .color = muted(context)}}}}}};
  }

  void submit() {
    if (busy_) return;
    const std::string reason = trimText(reason_.text());
    // Runs for a valid reason too, to clear an error left by an earlier attempt.
    setState([&] { reasonError_ = reason.empty() ? "Tell us why you want to return this" : ""; });
    if (reason.empty()) return;
    json items = returnItems(lines_);
    if (items.empty()) {
      ui::showSnackBar(context(), ui::SnackBar{.message = "Select at least one item to return."});
      return;
    }
    // Notes that are blank after trimming are passed on as absent, not as an empty string.
    std::optional<std::string> notes;
    if (std::string text = trimText(notes_.text()); !text.empty()) notes = std::move(text);
    // Set before the send is started, so a second tap finds busy_ already true and returns.
    setState([&] { busy_ = true; });
    ui::spawnFor(*this, send(std::move(items), std::move(notes), reason));
  }

  // Takes its arguments by value because the coroutine goes on after submit() has returned.
  async::Task<void> send(json items, std::optional<std::string> notes, std::string reason) {
    const ui::PopupHold heldOpen(context());
    // Taken before the await, since the sheet may be gone when the answer arrives; the key and
    // repository are held locally for the same reason.
    const auto alive = lifetime();
    const auto repository = props().repository;
    const std::int64_t orderId = props().orderId;
    // The ids and the content below must be taken before items, notes and reason are moved into
    // the repository call.
    std::vector<std::int64_t> asked = returnedLineIds(items);
    const json content{{"items", items}, {"notes", notes.value_or("")}, {"reason", reason}};
    const std::shared_ptr<WriteKey> key = props().key;
    const KeyedCreate create = keyedCreate(*key, content);
    // Without a key nothing is sent: the sheet becomes editable again and shows the message.
    if (!create.key) {
      setState([&] { busy_ = false; });
      AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
      co_return;
    }
    std::string failure;
    std::exception_ptr thrown;
    try {
      [[maybe_unused]] const json taken =
          co_await repository->submitCurrentCustomerReturnRequest(std::move(items), std::move(notes), orderId, std::move(reason), *create.key);
    } catch (const std::exception& error) {
      // The exception is kept so that success and failure both pass through the one settleCreate
      // call below; a null pointer means the request succeeded.
      thrown = std::current_exception();
      failure = writeFailureText(error);
    }
    // Comes before the lifetime check because the key outlives the sheet: the outcome must be
    // settled even when nobody is left to show it to. Past that check, members and context() may
    // be used again.
    settleCreate(*key, thrown, kAnyReadBack);
    if (!alive) co_return;
    if (thrown) {
      // The sheet stays with what was chosen: the same request sent again goes under the same key.
      setState([&] { busy_ = false; });
      AppSnackBar::showError(context(), failure);
      co_return;
    }
    ui::closePopup(context(), std::move(asked));
  }

  std::vector<ReturnLine> lines_;
  ui::TextController reason_;
  ui::TextController notes_;
  std::string reasonError_;
  // True from submit until the request is refused or fails; on success it stays set, as the sheet
  // closes.
  bool busy_ = false;
};

}  // namespace

// Gives an empty list without opening anything when the order has no id or no line is eligible.
async::Task<std::vector<std::int64_t>> openReturnRequestSheet(ui::BuildContext& context, json order, std::vector<json> lines) {
  const auto orderId = mapInt(order, "id");
  if (!orderId) co_return std::vector<std::int64_t>{};
  std::vector<ReturnLine> eligible = returnLines(lines);
  if (eligible.empty()) co_return std::vector<std::int64_t>{};
  state::Container& providers = ui::containerOf(context);
  ReturnSheetProps props{providers.read(customer_provider::customerRepositoryProvider), *orderId, std::move(eligible),
                         returnKeyOf(providers.read(returnKeysProvider), *orderId)};
  // A sheet only Cancel or a sent request closes; it carries its own snack bar host above the page's.
  ui::ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 560};
  // Captures the props by value, so each call of the builder has its own complete copy to work
  // from.
  auto builder = [props](ui::BuildContext&) -> ui::Node {
    return ui::SnackBarHost{.child = ui::view<ReturnRequestSheet>(props)};
  };
  std::optional<std::vector<std::int64_t>> sent = co_await ui::showResponsiveDialog<std::vector<std::int64_t>>(context, options, builder);
  // Closing through Cancel or Escape carries no value, which becomes an empty list here.
  co_return sent.value_or(std::vector<std::int64_t>{});
}

}  // namespace customer_portal
