/*
 * Lists loyalty tiers as cards and lets a user with the right add, edit or delete them through the
 * service's HTTP calls. The list is filled only by _load, which sorts the rows, and tierCard then
 * works by position in that order. Edits run through TierDialog, which checks the input and hands
 * a JSON body to the save callback built in _showEditDialog; that callback does the sending and
 * returns a message on failure. After a write the page reads the tiers again instead of patching
 * its own list. Each coroutine that touches the screen after a wait tests lifetime() first,
 * because the view may be gone by then.
 */
#include "screens/promotions/loyalty_tiers_screen.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/utils/json_member.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/promotions/discount_pages_rules.hpp"
#include "screens/promotions/discounts_utils.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

// Nothing here refers to this constant by name; constructing it at namespace scope is what ties
// the screen to ScreenModule::promotions.
const ScreenRegistration<LoyaltyTiersScreen> kLoyaltyTiersScreen{ScreenModule::promotions};


// Relies on kTiersPath ending in a slash: id 7 gives kTiersPath followed by "7/".
std::string tierPath(long long id) { return std::string(LoyaltyTiersScreen::kTiersPath) + std::to_string(id) + "/"; }

// ---- the tier dialog ----


class TierDialog final : public SaveSheet<RecordSheetProps<json>> {
 public:
  // Works for both adding and editing; props().record decides which. The switches change their
  // members inside setState so the dialog is drawn again, while the text boxes keep their text in
  // the controllers and need no such callback.
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // Either one may be empty, and the spent field then gets an empty Node instead of a Text with
    // nothing in it.
    const std::string prefix = PriceFormatter::inputPrefix();
    const std::string suffix = PriceFormatter::inputSuffix();
    Nodes fields;
    // Goes in before the fields, so a refusal from loyaltyTierBody shows above them. failure_ and
    // saving_ are not declared in this class; they come from SaveSheet.
    if (failure_) fields.push_back(dialogFailure(context.theme(), "tier-error", *failure_));
    fields.insert(fields.end(), {
        TextField{.key = "tier-name", .controller = &name_, .label = "Tier Name"},
        TextField{.key = "tier-points", .controller = &points_, .label = "Minimum Points"},
        TextField{.key = "tier-discount", .controller = &discount_, .label = "Discount %", .suffix = Text{.text = "%"}},
        TextField{.key = "tier-multiplier", .controller = &multiplier_, .label = "Points Multiplier", .hint = "1.0"},
        TextField{.key = "tier-spent", .controller = &spent_, .label = "Minimum Spent",
                  .prefix = prefix.empty() ? Node{} : Node{Text{.text = prefix}},
                  .suffix = suffix.empty() ? Node{} : Node{Text{.text = suffix}}},
        Switch{.key = "tier-free-shipping", .value = freeShipping_,
               .onChanged = [this](bool on) { setState([&] { freeShipping_ = on; }); }, .label = "Free shipping"},
        Switch{.key = "tier-active", .value = active_, .onChanged = [this](bool on) { setState([&] { active_ = on; }); },
               .label = "Active"}});
    // The handlers run after build has returned, so Cancel uses the view's own context() and not
    // the reference passed to build.
    Nodes actions{Button{.key = "tier-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "tier-save", .label = "Save", .onPressed = [this] { save(); }, .enabled = !saving_, .loading = saving_}};
    // A record named Gold gives "Edit Gold"; without a record the title is "Add Tier".
    const std::string title = props().record ? "Edit " + discountText(jsonMember(*props().record, "name")) : std::string("Add Tier");
    return formDialogBody(context, "workspace_premium", title,
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                          std::move(actions), std::nullopt, [this] { save(); });
  }

 protected:
  // Without a record the default LoyaltyTierInput supplies the starting values, so a new tier and
  // an existing one take the same route into the controls.
  void initState() override {
    const LoyaltyTierInput input = props().record ? loyaltyTierInputOf(*props().record) : LoyaltyTierInput{};
    textFields_.fill(input);
    freeShipping_ = input.freeShipping;
    active_ = input.isActive;
  }

 private:
  // What Save and Enter do: nothing while the tier is being saved.
  void save() {
    // Disabling the Save button is not enough, since the dialog body is also given this method as
    // a callback, which the button's state does not stop.
    if (!saving_) ui::spawnFor(*this, submit(), "tier save");
  }
  // Gathers the input, checks it and only then sends it. A new tier field has to be added in
  // build, in textFields_ or by hand here, and in initState if it is not a text box.
  async::Task<void> submit() {
    // The two switches are not part of textFields_, so they are set here and readInto supplies the
    // text members.
    LoyaltyTierInput input{.freeShipping = freeShipping_, .isActive = active_};
    textFields_.readInto(input);
    auto body = loyaltyTierBody(input);
    // loyaltyTierBody gives either a message or the JSON body. With a message nothing is sent and
    // the dialog stays open with what the user typed.
    if (auto* message = std::get_if<std::string>(&body)) {
      setState([&] { failure_ = *message; });
      co_return;
    }
    // The variant holds JSON for certain here, because the string case has returned above, so
    // std::get cannot throw.
    co_await saveAndClose(props().save, std::get<json>(std::move(body)));
  }

  // textFields_ keeps the addresses of these controllers, so they have to live as long as it does;
  // being members of the same object ensures that.
  ui::TextController name_, points_, discount_, multiplier_, spent_;
  // The text boxes and the members of the tier they edit.
  const FormTextFields<LoyaltyTierInput> textFields_{
      {&name_, &LoyaltyTierInput::name}, {&points_, &LoyaltyTierInput::minimumPoints},
      {&discount_, &LoyaltyTierInput::discountPercentage}, {&multiplier_, &LoyaltyTierInput::pointsMultiplier},
      {&spent_, &LoyaltyTierInput::minimumSpent}};
  // The starting values of both switches are replaced in initState by those of the input.
  bool freeShipping_ = false;
  bool active_ = true;
};

// One figure of a card: icon, value and caption stacked. The root is Expanded, so it belongs
// directly in a Row; tierCard puts three next to each other and they share the width.
ui::Node benefit(ui::BuildContext& context, const std::string& value, const std::string& label, const std::string& icon,
                 ui::Color colour) {
  using namespace ui;
  return Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = icon, .size = 20, .color = colour},
                                               Text{.text = value, .style = {.size = 20, .weight = 700, .color = colour}},
                                               Text{.text = label, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}}}}};
}

}  // namespace

void LoyaltyTiersScreen::initState() {
  // Posted to the loop rather than started here, so that the setState at the top of _load does not
  // run inside initState. The view may be gone when the loop gets to it, hence the test of alive.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive) ui::spawnFor(*this, _load(), "loyalty tiers");
  });
}

// Reads the whole list and replaces tiers_ in one go. It can be started again while an earlier
// read is still waiting, from a refresh, a retry or a finished write.
async::Task<void> LoyaltyTiersScreen::_load() {
  const auto alive = lifetime();
  // Numbers this read so that only the newest may change the page. If a refresh starts read 2
  // while read 1 is waiting, read 1 later finds 1 != 2 and drops its rows; loading_ stays set
  // until read 2 clears it.
  const std::uint64_t load = ++loads_;
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  // The rows collect in this coroutine's frame, so a failed or outdated read leaves tiers_ as it
  // was.
  std::vector<json> rows;
  // Captures by reference, which holds because it is awaited below while this frame, and with it
  // rows, still exists.
  auto get = [&]() -> async::Task<void> {
    const ApiResponse answer = co_await ApiService::instance().get(kTiersPath);
    rows = sortedLoyaltyTiers(discountRows(answer.data));
  };
  const std::optional<std::string> failure = co_await discountReadFailure(get, "Failed to load loyalty tiers");
  if (!alive || load != loads_) co_return;
  setState([&] {
    loading_ = false;
    error_ = failure;
    // After a failure tiers_ keeps its earlier rows, though build shows the error in their place
    // until a read succeeds.
    if (!failure) tiers_ = std::move(rows);
  });
}

// Opens the dialog for a new tier when tier is empty and for a change otherwise. The presence of
// the id later chooses between post and patch.
async::Task<void> LoyaltyTiersScreen::_showEditDialog(std::optional<json> tier) {
  const auto alive = lifetime();
  const std::optional<long long> id = tier ? std::optional<long long>(discountInt(jsonMember(*tier, "id"))) : std::nullopt;
  // The dialog's save keeps one key per content however often it is sent, so a retried save makes one tier.
  // When its answer is lost the tiers are read again, to show whether the server has it.
  auto key = std::make_shared<WriteKey>([] { return WriteKey::queuedKey(wallClockNow()); });
  // The result is empty on success and otherwise the text to show. Copies of this callback go into
  // the dialog, and the shared_ptr makes them all work on the same WriteKey.
  SheetSave save = [this, alive, id, key](json body) -> async::Task<std::optional<std::string>> {
    const KeyedCreate attempt = keyedCreate(*key, body);
    // Without a key no request is sent, and the user gets the fixed message instead.
    if (!attempt.key) co_return std::string(kCreateMayHaveBeenRecorded);
    std::optional<std::string> failure;
    try {
      ApiCall call;
      call.options.headers.set("X-Idempotency-Key", *attempt.key);
      if (id) {
        co_await ApiService::instance().patch(tierPath(*id), std::move(body), std::move(call));
      } else {
        co_await ApiService::instance().post(LoyaltyTiersScreen::kTiersPath, std::move(body), std::move(call));
      }
      settleCreate(*key, WriteOutcome::recorded, kAnyReadBack);
    } catch (const std::exception& error) {
      const WriteOutcome outcome = writeOutcomeOf(std::current_exception());
      // The key has to be settled on failure too, with the outcome found, before any further
      // attempt asks keyedCreate for one.
      settleCreate(*key, outcome, LoyaltyTiersScreen::kTiersPath);
      // Perhaps recorded, or refused because the tier moved on meanwhile: the tiers are read again.
      if (alive && failureLeavesPageStale(std::current_exception())) ui::spawnFor(*this, _load(), "loyalty tiers");
      if (outcome == WriteOutcome::unknown) co_return std::string(kMayHaveBeenRecorded);
      failure = "Failed: " + backendErrorMessage(error);
    }
    co_return failure;
  };
  auto builder = [tier, save](ui::BuildContext&) -> ui::Node { return ui::view<TierDialog>(RecordSheetProps<json>{tier, save}); };
  const ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480.0};
  const auto saved = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // A dialog closed without a save leads to no read here; a failed attempt that may have changed
  // the list has already started its own above.
  if (!alive || !saved || !*saved) co_return;
  co_await _load();
}

// Takes the tier by value, because tiers_ can be replaced by a reload while the question is open.
async::Task<void> LoyaltyTiersScreen::_deleteTier(json tier) {
  if (deleting_) co_return;
  const auto alive = lifetime();
  const long long id = discountInt(jsonMember(tier, "id"));
  const json& name = jsonMember(tier, "name");
  const std::string question =
      "Delete \"" + (name.is_null() ? std::string() : discountText(name)) + "\"? This will affect customers in this tier.";
  const auto answer = co_await confirmDeletion(context(), "Delete Tier", question);
  // deleting_ is tested a second time because it is set only after the answer: another deletion
  // may have been confirmed while this question was open.
  if (!alive || !answer || !*answer || deleting_) co_return;
  setState([&] { deleting_ = true; });
  // Carried out of the catch block so that the flag is cleared on both outcomes and the read at
  // the end can be awaited.
  std::exception_ptr failure;
  try {
    co_await sendDeleteReadBack(ApiService::instance(), tierPath(id));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  setState([&] { deleting_ = false; });
  if (failure) AppSnackBar::showError(context(), writeFailureText(failure, "Failed: "));
  // A deletion whose answer was lost may have been made, and one refused as a conflict met a tier changed
  // meanwhile: the tiers are read again.
  if (failure && !failureLeavesPageStale(failure)) co_return;
  co_await _load();
}

async::Task<void> LoyaltyTiersScreen::showInfo() {
  auto builder = [](ui::BuildContext& context) -> ui::Node {
    using namespace ui;
    return AlertDialog{.icon = "info",
                       .title = "How Loyalty Tiers Work",
                       .content = Text{.text = "Customers are automatically placed in tiers based on their loyalty points. Higher "
                                               "tiers receive larger discounts and bonus points multipliers on purchases."},
                       .actions = {Button{.key = "tiers-info-close", .label = "Got it",
                                          .onPressed = [&context] { closePopup(context); }}}};
  };
  const ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440.0};
  co_await ui::showResponsiveDialog<bool>(context(), options, builder);
}

// position must be below tiers_.size(). It sets the colour, the range text and the widget keys, so
// a card's look follows its rank in the sorted list and not the tier's id.
ui::Node LoyaltyTiersScreen::tierCard(ui::BuildContext& context, std::size_t position, bool manage, bool remove) {
  using namespace ui;
  const json& tier = tiers_[position];
  const Color colour = loyaltyTierColour(position);
  const json& name = jsonMember(tier, "name");
  // A tier without a name is called after its rank, counted from one: position 0 becomes "Tier 1".
  Nodes band{Icon{.name = "star", .color = colour},
             Expanded{.child = Column{
                          .gap = 2, .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.text = name.is_null() ? "Tier " + std::to_string(position + 1) : discountText(name),
                                            .style = {.size = 16, .weight = 700, .color = colour}},
                                       Text{.key = "tier-range-" + std::to_string(position), .text = loyaltyTierRange(tiers_, position),
                                            .style = {.size = 13, .color = colour}}}}}};
  // The delete right alone shows nothing, since its entry is added to a menu that exists only with
  // the manage right.
  if (manage) {
    // The handlers capture a copy of the tier and not a reference into tiers_, which the next
    // _load overwrites.
    std::vector<RowMenuAction> actions{{.value = "edit", .label = "Edit", .icon = "edit",
                                        .onSelected = [this, tier] { ui::spawnFor(*this, _showEditDialog(tier), "tier dialog"); }}};
    if (remove) {
      actions.push_back({.value = "delete", .label = "Delete", .icon = "delete", .destructive = true,
                         .onSelected = [this, tier] { ui::spawnFor(*this, _deleteTier(tier), "tier delete"); }});
    }
    band.push_back(ui::view<RowMenuButton>(RowMenuProps{.actions = std::move(actions)}, "tier-menu-" + std::to_string(position)));
  }
  // 0 and 1.0 are the neutral values, no discount and points counted once. The discount is shown
  // without decimals, so 7.4 reads "7%", while the multiplier is formatted with 1 as its digits
  // argument.
  const double discount = discountNumber(jsonMember(tier, "discount_percentage"), 0);
  const double multiplier = discountNumber(jsonMember(tier, "points_multiplier"), 1.0);
  return Box{.key = "tier-" + std::to_string(position),
             .color = colour.withOpacity(context.theme().isDark() ? 0.14 : 0.08),
             .border = Border{.color = colour.withOpacity(0.45), .width = 1},
             .radius = BorderRadius::all(14),
             .child = Column{
                 .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                 .children = {Box{.padding = EdgeInsets::all(14), .color = colour.withOpacity(0.16),
                                  .radius = BorderRadius::top(14),
                                  .child = Row{.gap = 10, .children = std::move(band)}},
                              Box{.padding = EdgeInsets::all(14),
                                  .child = Row{.gap = 8,
                                               .children = {benefit(context, fmt::format("{:.0f}%", discount), "Discount", "percent", colour),
                                                            benefit(context, PriceFormatter::formatWithoutSymbol(multiplier, 1) + "x", "Points", "trending_up", colour),
                                                            benefit(context, std::to_string(discountInt(jsonMember(tier, "customer_count"))),
                                                                    "Members", "people", colour)}}}}}};
}

ui::Node LoyaltyTiersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const bool manage = watch(canProvider(AppAction::loyaltyManage));
  const bool remove = watch(canProvider(AppAction::loyaltyDelete));
  Node header = TavrinPageHeader{
      .icon = "workspace_premium", .title = "Loyalty Tiers",
      .actions = {IconButton{.key = "tiers-info", .icon = "info_outline",
                             .onPressed = [this] { ui::spawnFor(*this, showInfo(), "tiers info"); }, .tooltip = "How loyalty tiers work"},
                  WorkspaceRefreshButton{.key = "tiers-refresh", .tooltip = "Refresh", .onPressed = [this] { return _load(); }}}};
  Node body;
  // The order matters: loading_ comes first, so a refresh replaces the list with the skeleton, and
  // the empty state appears only after a read that succeeded with no rows.
  if (loading_) {
    body = SkeletonList{.count = 6};
  } else if (error_) {
    body = discountLoadError(context, "tiers", *error_, [this] { ui::spawnFor(*this, _load(), "loyalty tiers"); });
  } else if (tiers_.empty()) {
    // The empty state sits in the same refresh indicator and Scroll as the list, so a page without
    // tiers can be refreshed too. onRefresh returns the task, which lets the indicator wait for
    // the read.
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this] { return _load(); },
        .child = Scroll{.child = EmptyStateWidget{.key = "tiers-empty", .icon = "workspace_premium", .title = "No loyalty tiers",
                                                  .message = "Create tiers to reward your best customers"}}};
  } else {
    Nodes cards;
    for (std::size_t i = 0; i < tiers_.size(); ++i) cards.push_back(tierCard(context, i, manage, remove));
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this] { return _load(); },
        .child = Scroll{.key = "tiers-list", .padding = EdgeInsets{},
                        .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}}};
  }
  Nodes layers{Box{.padding = EdgeInsets::all(16),
                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {std::move(header), Expanded{.child = std::move(body)}}}}};
  // Added after the page content, so the button is the upper layer of the Stack. Passing no tier
  // makes the dialog create one.
  if (manage) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "tiers-add",
                                    .onPressed = [this] { ui::spawnFor(*this, _showEditDialog(std::nullopt), "tier dialog"); },
                                    .label = "Add Tier"}});
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}
