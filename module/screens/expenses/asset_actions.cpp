/*
 * Builds and runs the two dialogs that change an asset's worth, from opening to the reload of the
 * register. openAddCost and openDisposal show a dialog state through openAssetDialog; its _submit
 * checks the typed values and calls startSaving, which runs send. A send gets a key for its
 * content, writes, settles the key and, after some failures, reads the asset again. It answers
 * none when the write is recorded or the dialog is gone, otherwise the text to show. Coroutines
 * that go on to touch their view take its lifetime before an await and check it afterwards.
 */
#include "screens/expenses/asset_actions.hpp"

#include <chrono>
#include <exception>
#include <memory>

#include "async/log.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/assets_providers.hpp"
#include "screens/expenses/asset_form.hpp"
#include "screens/expenses/asset_rules.hpp"
#include "screens/expenses/expense_form_rules.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"

using namespace ui;
using json = nlohmann::json;

namespace {

Node smallText(BuildContext& context, const std::string& text) {
  return Text{.text = text, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}};
}

Node moneyPrefix() {
  const std::string prefix = PriceFormatter::inputPrefix();
  return prefix.empty() ? Node{} : Node{Text{.text = prefix}};
}

// The days a payment or a disposal of the asset may fall on: from its purchase (2000 when its date is not
// known) to today; a purchase dated after today gives today alone.
DatePickerOptions assetDayPicker(const Asset& asset, Timestamp chosen, std::string title) {
  using namespace std::chrono;
  const Date today = localDateOf(wallClockNow());
  Date first = asset.purchaseDateKnown ? localDateOf(asset.purchaseDate) : year{2000} / January / 1;
  if (sys_days(first) > sys_days(today)) first = today;
  Date initial = localDateOf(chosen);
  // Brings any chosen day into the range. With a purchase on 10 March and today 20 March, 5 March
  // opens on 10 March and 25 March on 20 March.
  if (sys_days(initial) < sys_days(first)) initial = first;
  if (sys_days(initial) > sys_days(today)) initial = today;
  return DatePickerOptions{.initial = initial, .first = first, .last = today, .title = std::move(title)};
}

// Where a dialog's failures show: the opener's snack bar host, while the opener is there.
// The asset as the server has it now, none when it cannot be read.
async::Task<std::optional<Asset>> readAgain(std::shared_ptr<AssetsRepository> repository, std::int64_t id) {
  std::optional<Asset> asset;
  try {
    // A failed read becomes none because the callers are already reporting a failed write, which
    // an exception from here would replace.
    asset = co_await repository->getAsset(id);
  } catch (const std::exception&) {
    asset.reset();
  }
  co_return asset;
}

}  // namespace

// ---- both dialogs ----

void _AssetDialogState::initState() { day_ = wallClockNow(); }

void _AssetDialogState::say(std::string failure) {
  setState([&] { failure_ = std::move(failure); });
}

async::Task<void> _AssetDialogState::pickDate(Asset asset, std::string title) {
  const auto alive = lifetime();
  const DatePickerOptions options = assetDayPicker(asset, day_, std::move(title));
  const std::optional<Date> picked = co_await showDatePicker(context(), options);
  // The dialog may have closed while the picker was up, and a dismissed picker gives no day;
  // either way day_ is left as it was.
  if (!alive || !picked) co_return;
  // From here day_ is the local midnight of the picked day, while before any pick it is the moment
  // the dialog opened. Comparisons must therefore go by calendar day, as the disposal preview
  // does.
  setState([&] { day_ = localMidnight(*picked); });
}

void _AssetDialogState::startSaving(double amount, const char* what) {
  SaveOf<double> save = [this](double entered) { return send(entered); };
  spawnFor(*this, saveWhileOpen(std::move(save), amount, true), what);
}

// ---- added cost ----

void _AddCostDialogState::initState() {
  _AssetDialogState::initState();
  asset_ = props().asset;
}

Node _AddCostDialogState::build(BuildContext& context) {
  Nodes fields{Text{.text = "Import duty, clearing, transport or installation paid to get the asset working. It "
                            "becomes part of the asset's cost, not an expense."}};
  // Taken from asset_, not from props, so that once send has read the asset again this line
  // reflects the costs the server holds.
  if (const auto added = alreadyAddedLine(asset_.costs)) fields.push_back(smallText(context, *added));
  fields.push_back(TextField{.key = "asset-cost-description", .controller = &description_, .label = "What was it?",
                             .hint = "e.g. MRA import duty", .enabled = !saving_, .autofocus = true,
                             .action = TextInputAction::next});
  fields.push_back(Row{
      .gap = 12,
      .crossAxisAlignment = CrossAxisAlignment::end,
      .children = {Expanded{.child = TextField{.key = "asset-cost-amount", .controller = &amount_, .label = "Amount",
                                               .enabled = !saving_, .action = TextInputAction::next}},
                   Expanded{.child = Column{.gap = 4,
                                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = {smallText(context, "Paid on"),
                                                         Button{.key = "asset-cost-date",
                                                                .label = formatLocalMediumDate(day_),
                                                                .icon = "calendar_today",
                                                                .variant = ButtonVariant::outlined,
                                                                .onPressed = [this] { spawnFor(*this, pickDate(asset_, "Paid on"), "cost date"); },
                                                                .enabled = !saving_,
                                                                .expand = true}}}}}});
  fields.push_back(Dropdown{.key = "asset-cost-method",
                            .value = paymentMethod_,
                            .options = {{.value = "bank_transfer", .label = "Bank transfer"},
                                        {.value = "cash", .label = "Cash"},
                                        {.value = "mobile_money", .label = "Mobile money"},
                                        {.value = "cheque", .label = "Cheque"}},
                            .onChanged =
                                [this](const std::optional<std::string>& value) {
                                  if (value) setState([&] { paymentMethod_ = *value; });
                                },
                            .label = "Paid with",
                            .enabled = !saving_});
  fields.push_back(TextField{.key = "asset-cost-reference", .controller = &reference_, .label = "Reference (optional)",
                             .enabled = !saving_, .onSubmitted = [this](const std::string&) { _submit(); }});
  Nodes actions{
      Button{.key = "asset-cost-cancel", .label = "Cancel", .variant = ButtonVariant::text,
             .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
      Button{.key = "asset-cost-add", .label = "Add cost", .onPressed = [this] { _submit(); }, .enabled = !saving_,
             .loading = saving_},
  };
  return _assetDialogBody(context, 520, "Add a cost to " + asset_.name, std::move(fields), std::move(actions), failure_);
}

void _AddCostDialogState::_submit() {
  if (saving_) return;
  const double amount = _enteredAmount(amount_.text());
  // The negated test refuses NaN along with zero and negatives, which amount <= 0 would let
  // through. An amount of 250 with a description of only spaces is refused too, since the text is
  // trimmed first.
  if (!(amount > 0) || trimText(description_.text()).empty()) {
    say("Enter what it was and the amount.");
    return;
  }
  startSaving(amount, "add asset cost");
}

async::Task<std::optional<std::string>> _AddCostDialogState::send(double amount) {
  const auto alive = lifetime();
  auto repository = read(assetsRepositoryProvider);
  const std::int64_t id = asset_.id;
  const std::string description = trimText(description_.text());
  const std::string reference = trimText(reference_.text());
  // The JSON holds the same six values that addCost sends, so a changed field changes the content
  // behind the key. The day goes in as a date, so two times on one day count as the same payment.
  const KeyedCreate create = keyedCreate(key_, json{{"asset", id}, {"day", formatLocalDate(day_)}, {"description", description},
                                                    {"method", paymentMethod_}, {"reference", reference}, {"amount", amount}});
  if (!create.key) co_return std::string(kCreateMayHaveBeenRecorded);
  std::exception_ptr failure;
  try {
    co_await repository->addCost(id, day_, description, paymentMethod_, reference, amount, *create.key);
  } catch (...) {
    // Only stored here, because C++ does not allow co_await inside a handler and the asset may
    // have to be read again below.
    failure = std::current_exception();
  }
  // Checked before key_ is used, as it is a member of the dialog. None does not mean success here;
  // there is no longer a dialog to show a text in.
  if (!alive) co_return std::nullopt;
  // The asset is read again as its one record, whose lines show whether the write was recorded.
  settleCreate(key_, failure, "/api/assets/assets/" + std::to_string(id) + "/");
  if (!failure) co_return std::nullopt;
  std::optional<Asset> reread;
  // The extra read is made only for failures that may have left the shown asset behind the
  // server's. If that read fails as well, asset_ stays as it is.
  if (failureLeavesPageStale(failure)) reread = co_await readAgain(repository, id);
  if (!alive) co_return std::nullopt;
  // Its cost lines show whether the cost was recorded.
  if (reread) setState([&] { asset_ = std::move(*reread); });
  // The dialog stays open with this text even if the new cost lines include the cost: unlike the
  // disposal, this path leaves it to the user to compare them.
  co_return writeFailureText(failure);
}

// ---- disposal ----

Node _DisposeDialogState::build(BuildContext& context) {
  const Asset& asset = props().asset;
  // Compared by calendar day. When the dialog opens day_ holds a time such as 09:00, and by 09:05
  // a plain comparison of timestamps would call today a past date.
  const bool pastDate =
      std::chrono::sys_days(localDateOf(day_)) < std::chrono::sys_days(localDateOf(wallClockNow()));
  // Worked out from the raw text at each build, which is why the amount field calls setState with
  // an empty body on every change: the rebuild alone refreshes the preview.
  const DisposalPreview preview = disposalPreview(amount_.text(), asset.currentBookValue, pastDate);
  Nodes fields{
      Text{.key = "asset-book-value", .text = "Book value today: " + PriceFormatter::format(asset.currentBookValue)},
      Button{.key = "asset-disposal-date",
             .label = "Date: " + formatLocalMediumDate(day_),
             .icon = "calendar_today",
             .variant = ButtonVariant::outlined,
             .onPressed = [this] { spawnFor(*this, pickDate(props().asset, "Disposal date"), "disposal date"); },
             .enabled = !saving_},
      TextField{.key = "asset-disposal-amount",
                .controller = &amount_,
                .label = "Amount received (0 if written off)",
                .prefix = moneyPrefix(),
                .enabled = !saving_,
                .autofocus = true,
                .action = TextInputAction::next,
                .onChanged = [this](const std::string&) { setState([] {}); }},
      Dropdown{.key = "asset-disposal-method",
               .value = paymentMethod_,
               .options = {{.value = "", .label = "Cash"},
                           {.value = "bank_transfer", .label = "Bank"},
                           {.value = "mobile_money", .label = "Mobile money"}},
               .onChanged =
                   [this](const std::optional<std::string>& value) {
                     // No choice falls back to the empty text, which stands for cash here. The
                     // add-cost dialog uses "cash" for it, so the two fields' values are not
                     // interchangeable.
                     setState([&] { paymentMethod_ = value.value_or(""); });
                   },
               .label = "Received into",
               .enabled = !saving_},
      Text{.key = "asset-disposal-preview", .text = preview.text, .style = {.weight = 700, .color = preview.color}},
  };
  Nodes actions{
      Button{.key = "asset-disposal-cancel", .label = "Cancel", .variant = ButtonVariant::text,
             .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
      Button{.key = "asset-disposal-confirm", .label = "Confirm", .onPressed = [this] { _submit(); },
             .enabled = !saving_, .loading = saving_},
  };
  Node body = _assetDialogBody(context, 460, "Sell or write off " + asset.name, std::move(fields), std::move(actions), failure_);
  // Escape closes with false just as Cancel does. saving_ goes along so that a disposal on its way
  // can hold the dialog.
  return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context(), false); });
}

void _DisposeDialogState::_submit() {
  if (saving_) return;
  const std::optional<double> proceeds = readTypedNumber(amount_.text());
  // Zero passes, since an asset may be written off for nothing, and it is also the field's
  // starting text. Unreadable text and negatives are refused.
  if (!proceeds || *proceeds < 0) {
    say("Enter a valid amount");
    return;
  }
  startSaving(*proceeds, "dispose asset");
}

async::Task<std::optional<std::string>> _DisposeDialogState::send(double proceeds) {
  const auto alive = lifetime();
  auto repository = read(assetsRepositoryProvider);
  const std::int64_t id = props().asset.id;
  const KeyedCreate create =
      keyedCreate(key_, json{{"asset", id}, {"day", formatLocalDate(day_)}, {"method", paymentMethod_}, {"proceeds", proceeds}});
  if (!create.key) co_return std::string(kCreateMayHaveBeenRecorded);
  std::exception_ptr failure;
  try {
    co_await repository->disposeAsset(id, day_, paymentMethod_, proceeds, *create.key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return std::nullopt;
  // The asset is read again as its one record, whose lines show whether the write was recorded.
  settleCreate(key_, failure, "/api/assets/assets/" + std::to_string(id) + "/");
  bool readBack = false;
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) {
    // The disposal may have been recorded before its answer was lost: the asset says so.
    const std::optional<Asset> reread = co_await readAgain(repository, id);
    // If the answer is lost but the server now shows the asset as disposed, the failure is
    // dropped, send answers none and the dialog closes as after a normal success.
    if (reread && reread->status == AssetStatus::disposed) failure = nullptr;
    readBack = reread.has_value();
  }
  // Still failed with the asset perhaps moved on (a lost answer, or a refusal as a conflict): the register
  // behind the dialog shows it as the server holds it.
  if (alive && failureLeavesPageStale(failure)) refreshAssetRegister(containerOf(context()));
  // alive is tested once more because readAgain may have suspended since the last test. A missing
  // failure covers both a normal success and a disposal found by the second read.
  if (!alive || !failure) co_return std::nullopt;
  // Not known while the asset could not be read back: it may have been disposed of.
  co_return readBack ? "Could not dispose asset: " + failureText(failure)
                     : writeFailureText(failure, "Could not dispose asset: ");
}

// ---- opening ----

namespace {

// DialogState picks the dialog. The builder holds its own copy of props and does not move from it,
// so it can run more than once. opener is not touched after the await, so no lifetime is needed
// here.
template <typename DialogState, typename Props>
async::Task<bool> openAssetDialog(StatefulView& opener, Props props, ResponsiveDialogOptions options) {
  auto builder = withOpenerScopes(opener.context(), [props](BuildContext&) -> Node { return view<DialogState>(props); });
  const std::optional<bool> done = co_await showResponsiveDialog<bool>(opener.context(), options, builder);
  co_return done.value_or(false);
}

}  // namespace

async::Task<bool> openAddCost(StatefulView& opener, Asset asset) {
  const auto alive = opener.lifetime();
  const std::string name = asset.name;
  _AssetDialog props{std::move(asset)};
  ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = 560};
  const bool added = co_await openAssetDialog<_AddCostDialogState>(opener, std::move(props), options);
  // The result is passed on even when the opener has gone, so a caller still learns that the cost
  // was added; only the reload and the message are dropped.
  if (!alive || !added) co_return added;
  refreshAssetRegister(containerOf(opener.context()));
  showSnackBar(opener.context(), SnackBar{.message = "Added to " + name});
  co_return true;
}

async::Task<bool> openDisposal(StatefulView& opener, Asset asset) {
  const auto alive = opener.lifetime();
  const std::string name = asset.name;
  _AssetDialog props{std::move(asset)};
  // A tap outside does not close this dialog, unlike the add-cost one, so it is left through
  // Cancel, Escape or a recorded disposal.
  ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 460};
  const bool disposed = co_await openAssetDialog<_DisposeDialogState>(opener, std::move(props), options);
  if (!alive || !disposed) co_return disposed;
  refreshAssetRegister(containerOf(opener.context()));
  AppSnackBar::showSuccess(opener.context(), name + " disposed");
  co_return true;
}
