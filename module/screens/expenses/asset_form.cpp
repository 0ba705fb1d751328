/*
 * Keeps one working copy of the asset's values while the dialog is open and turns it into a create
 * or an update on save. Pickers and dropdowns write to that copy as they change; the text fields
 * keep their text in controllers, read back only at save. A save checks the values, then either
 * marks the fields or starts a coroutine that may outlast the dialog. The coroutines of the
 * dialog's state therefore take what they need before their first wait and test that the dialog is
 * still there before touching it again.
 */
#include "screens/expenses/asset_form.hpp"

#include <chrono>
#include <exception>

#include "async/log.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/assets_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

// Width meant for the fields; the dialog body is 40 wider, 520 in all, which stays within the 560
// allowed on a desktop.
constexpr double kContentWidth = 480;

Node errorLine(BuildContext& context, const std::string& message) {
  return Text{.text = message, .style = {.size = 12, .color = context.theme().colors.error}};
}

Node noteLine(BuildContext& context, const std::string& text) {
  return Text{.text = text, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}};
}

Node withLine(Node field, Node line) {
  return Column{.gap = 4,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {std::move(field), std::move(line)}};
}

// Without a prefix this gives an empty node, not a text with nothing in it.
Node assetFormMoneyPrefix() {
  const std::string prefix = PriceFormatter::inputPrefix();
  return prefix.empty() ? Node{} : Node{Text{.text = prefix}};
}

// The quick create's request: the trimmed name and the code made from it.
async::Task<std::optional<AssetCategory>> createCategoryNamed(std::shared_ptr<AssetsRepository> repository,
                                                              QuickCreateValues values) {
  std::string name;
  // A missing or non-text value leaves the name empty here and does not throw; the quick-create
  // field itself is marked as required.
  if (const auto found = values.find("name"); found != values.end() && found->is_string()) {
    name = trimText(found->get<std::string>());
  }
  // The code is made from the trimmed name, so spaces typed around it reach neither value.
  json body{{"name", name}, {"code", assetCategoryCode(name)}};
  AssetCategory created = co_await repository->createCategory(std::move(body));
  co_return created;
}

// Both ends are included. With a range of 2000-01-01 to today, a day in 1998 gives 2000-01-01 and
// a day next year gives today. The first day must not lie after the last.
Date clampedDay(Date day, Date first, Date last) {
  if (std::chrono::sys_days(day) < std::chrono::sys_days(first)) return first;
  if (std::chrono::sys_days(day) > std::chrono::sys_days(last)) return last;
  return day;
}

}  // namespace

Node _assetDialogBody(BuildContext& context, double width, const std::string& title, Nodes fields, Nodes actions,
                      const std::optional<std::string>& failure, std::function<void()> submit) {
  // Stays unset without a failure, so the body is told there is no notice and does not get an
  // empty one.
  std::optional<Node> notice;
  if (failure) notice = dialogFailure(context.theme(), "asset-dialog-error", *failure);
  return SizedBox{.width = width,
                  .child = formDialogBody(context, "", title,
                                          Column{.gap = 14,
                                                 .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(fields)},
                                          std::move(actions), std::move(notice), std::move(submit))};
}


// Pairs of member pointers let one loop fill the controllers and another read them. The size is
// written out: with fewer than 6 entries the rest would be null member pointers, which both loops
// would follow. A new text field needs a row here, or its text never reaches the request.
const std::array<std::pair<ui::TextController _AssetFormDialogState::*, std::string AssetFormValues::*>, 6> _AssetFormDialogState::kTextFields{{
    {&_AssetFormDialogState::_nameController, &AssetFormValues::name},
    {&_AssetFormDialogState::_costController, &AssetFormValues::costText},
    {&_AssetFormDialogState::_usefulLifeController, &AssetFormValues::usefulLifeText},
    {&_AssetFormDialogState::_salvageController, &AssetFormValues::salvageText},
    {&_AssetFormDialogState::_locationController, &AssetFormValues::location},
    {&_AssetFormDialogState::_notesController, &AssetFormValues::notes},
}};

// The values come first, because the controllers are filled from them.
void _AssetFormDialogState::initState() {
  const auto& asset = props().asset;
  values_ = assetFormStart(asset, wallClockNow());
  for (const auto& [field, value] : kTextFields) (this->*field).setText(values_.*value);
  // A category id of 0 counts as no category, so nothing is kept for it.
  if (asset && asset->category != 0) keptCategory_ = std::make_pair(asset->category, asset->categoryName);
}

// Starts from the working copy, which brings category, date, method, payment and status along,
// then overwrites the six texts with what the controllers hold now. The texts in the working copy
// itself stay as they were at opening, so code that needs the typed ones must go through this
// method.
AssetFormValues _AssetFormDialogState::current() const {
  AssetFormValues values = values_;
  for (const auto& [field, value] : kTextFields) values.*value = (this->*field).text();
  return values;
}

// The list is tested before the error, so a list at hand keeps the dropdown in use. The add button
// stands beside the field in all three cases, so a category can be added even while the list is
// loading or has failed.
Node _AssetFormDialogState::categoryField(BuildContext& context) {
  const auto& categories = watch(assetCategoriesProvider);
  Node field;
  if (const auto* list = categories.valueOrNull()) {
    std::optional<std::string> chosen;
    // The dropdown works with text and the form with numbers: id 12 goes in as "12" and comes back
    // through std::stoll. That throws on text that does not start with a number, so each option's
    // value must be an id.
    if (values_.category) chosen = std::to_string(*values_.category);
    field = SearchableDropdownField{
        .key = "asset-category",
        .options = assetCategoryOptions(*list, keptCategory_),
        .value = chosen,
        .onChanged =
            [this](const std::optional<std::string>& value) {
              setState([&] {
                values_.category = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt;
                errors_.category.clear();
              });
            },
        .labelText = "Category",
        .hintText = list->empty() ? "No categories yet \u2014 tap + to add one" : "",
        .searchHintText = "Search categories",
        .enabled = !saving_};
  } else if (categories.hasError()) {
    field = Text{.key = "asset-category-error",
                 .text = "Could not load categories: " + withoutExceptionPrefix(categories.errorMessage()),
                 .style = {.color = context.theme().colors.error}};
  } else {
    field = LinearProgress{.key = "asset-category-loading", .height = 3};
  }
  Node row = QuickAddField{.key = "asset-category-field",
                           .field = std::move(field),
                           .tooltip = "Add asset category",
                           .onPressed = saving_ ? std::function<void()>{}
                                                : std::function<void()>([this] {
                                                    spawnFor(*this, _quickCreateCategory(), "quick-create asset category");
                                                  }),
                           .icon = "add"};
  if (errors_.category.empty()) return row;
  return withLine(std::move(row), errorLine(context, errors_.category));
}

// The shared quick-create dialog runs the request; this method supplies it and takes up the
// result. When no category comes back, the form stays as it was.
async::Task<void> _AssetFormDialogState::_quickCreateCategory() {
  const auto alive = lifetime();
  auto repository = read(assetsRepositoryProvider);
  std::vector<QuickCreateField> fields{
      QuickCreateField{.key = "name", .label = "Name", .required = true, .hint = "e.g. Vehicles, IT Equipment, Furniture"}};
  // The lambda is not a coroutine itself: it passes its repository to a free function, whose
  // coroutine frame keeps a copy. A coroutine lambda would read its captures from the closure,
  // which could be gone when it resumes.
  std::function<async::Task<std::optional<AssetCategory>>(QuickCreateValues)> create =
      [repository](QuickCreateValues values) { return createCategoryNamed(repository, std::move(values)); };
  const std::optional<AssetCategory> created = co_await showQuickCreateOptionDialog<AssetCategory>(
      context(), std::move(fields), "category", std::move(create), "Add Asset Category");
  if (!alive || !created) co_return;
  // The list loaded earlier lacks the new category, so it is marked for reloading. The id and name
  // kept below let the dropdown show the choice until the new list arrives.
  invalidate(assetCategoriesProvider);
  setState([&] {
    values_.category = created->id;
    keptCategory_ = std::make_pair(created->id, created->name);
    errors_.category.clear();
  });
}

// Shows the first that applies: the date held; for a booked asset without one, the text it came
// with or "not known"; otherwise a prompt. Reading the asset in the second case is valid because a
// locked form is always an edit.
Node _AssetFormDialogState::dateButton(BuildContext& context) {
  std::string shown;
  if (values_.purchaseDate) {
    shown = formatLocalMediumDate(*values_.purchaseDate);
  } else if (_ledgerLocked()) {
    shown = props().asset->purchaseDateText.value_or("not known");
  } else {
    shown = "choose a date";
  }
  Node button = Button{.key = "asset-purchase-date",
                       .label = "Purchase date: " + shown,
                       .icon = "calendar_today",
                       .variant = ButtonVariant::outlined,
                       .onPressed = [this] { spawnFor(*this, pickDate(), "asset purchase date"); },
                       .enabled = !_ledgerLocked() && !saving_,
                       .expand = true};
  if (errors_.date.empty()) return button;
  return withLine(std::move(button), errorLine(context, errors_.date));
}

async::Task<void> _AssetFormDialogState::pickDate() {
  using namespace std::chrono;
  const auto alive = lifetime();
  const Date first = year{2000} / January / 1;
  // Today is the last day on offer, so a future purchase can't be picked.
  const Date last = localDateOf(wallClockNow());
  // Opens on the date held, or on today when there is none, pulled into the range: a purchase from
  // 1998 opens on 2000-01-01. The held date itself changes only when a day is picked.
  DatePickerOptions options{.initial = clampedDay(localDateOf(values_.purchaseDate.value_or(wallClockNow())), first, last),
                            .first = first,
                            .last = last,
                            .title = "Purchase date"};
  const std::optional<Date> picked = co_await showDatePicker(context(), options);
  if (!alive || !picked) co_return;
  setState([&] {
    // Stored as the start of the local day, so the time at which it was picked plays no part.
    values_.purchaseDate = localMidnight(*picked);
    errors_.date.clear();
  });
}

// Useful life and salvage value appear for the straight-line method only. Their controllers belong
// to the state, so typed text is still there after switching the method away and back, and it
// stays among the values a save reads while the fields are hidden.
Node _AssetFormDialogState::depreciationFields() {
  Nodes fields{Dropdown{.key = "asset-method",
                        .value = std::string(values_.method.value()),
                        .options = depreciationMethodOptions(),
                        .onChanged =
                            [this](const std::optional<std::string>& value) {
                              setState([&] { values_.method = DepreciationMethod::fromValue(value); });
                            },
                        .label = "Depreciation method",
                        .enabled = !saving_}};
  if (values_.method == DepreciationMethod::straightLine) {
    fields.push_back(TextField{.key = "asset-useful-life",
                               .controller = &_usefulLifeController,
                               .label = "Useful life (years)",
                               .error = errors_.usefulLife,
                               .enabled = !saving_,
                               .action = TextInputAction::next});
    fields.push_back(TextField{.key = "asset-salvage",
                               .controller = &_salvageController,
                               .label = "Salvage value",
                               .error = errors_.salvage,
                               .prefix = assetFormMoneyPrefix(),
                               .enabled = !saving_,
                               .action = TextInputAction::next});
  }
  return Column{.gap = 14,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(fields)};
}

// A payment method that is not among the options leaves the dropdown blank but stays in the values
// unchanged. It can be chosen for a new asset only; an edit shows it disabled.
Node _AssetFormDialogState::paidFromField(BuildContext& context) {
  const auto options = assetPaidFromOptions();
  std::optional<std::string> chosen;
  for (const auto& option : options) {
    if (option.value == values_.paymentMethod) chosen = values_.paymentMethod;
  }
  return withLine(Dropdown{.key = "asset-paid-from",
                           .value = chosen,
                           .options = options,
                           .onChanged =
                               [this](const std::optional<std::string>& value) {
                                 setState([&] { values_.paymentMethod = value.value_or(""); });
                               },
                           .label = "Paid from",
                           .enabled = !_isEditing() && !saving_},
                  noteLine(context, "Decides which account is credited in the ledger"));
}

Node _AssetFormDialogState::build(BuildContext& context) {
  const bool locked = _ledgerLocked();
  Node cost = TextField{.key = "asset-cost",
                        .controller = &_costController,
                        .label = "Purchase cost",
                        .error = errors_.cost,
                        .prefix = assetFormMoneyPrefix(),
                        .readOnly = locked,
                        .enabled = !locked && !saving_,
                        .action = TextInputAction::next};
  if (locked) cost = withLine(std::move(cost), noteLine(context, "Already in your accounts, so the cost and date are fixed"));
  const bool disposed = values_.status == AssetStatus::disposed;
  Nodes fields{
      TextField{.key = "asset-name", .controller = &_nameController, .label = "Name", .error = errors_.name,
                .enabled = !saving_, .autofocus = true, .action = TextInputAction::next},
      categoryField(context),
      dateButton(context),
      std::move(cost),
      depreciationFields(),
      // The last one-line field: Enter here saves the asset, as in the asset's other dialogs.
      TextField{.key = "asset-location", .controller = &_locationController, .label = "Location (optional)",
                .enabled = !saving_},
      paidFromField(context),
      Dropdown{.key = "asset-status",
               .value = std::string(values_.status.value()),
               .options = assetStatusOptions(values_.status),
               .onChanged =
                   [this](const std::optional<std::string>& value) {
                     setState([&] { values_.status = AssetStatus::fromValue(value); });
                   },
               .label = "Status",
               .enabled = !disposed && !saving_},
      TextField{.key = "asset-notes", .controller = &_notesController, .label = "Notes (optional)",
                .enabled = !saving_, .multiline = true, .minLines = 2, .maxLines = 3},
  };
  // Both buttons are off while a save runs. Cancel closes with false, which the opener gets as not
  // saved.
  Nodes actions{
      Button{.key = "asset-cancel", .label = "Cancel", .variant = ButtonVariant::text,
             .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
      Button{.key = "asset-save", .label = _isEditing() ? "Save" : "Add", .onPressed = [this] { _save(); },
             .enabled = !saving_, .loading = saving_},
  };
  Node body = _assetDialogBody(context, kContentWidth + 40, _isEditing() ? "Edit Asset" : "Add Asset",
                               std::move(fields), std::move(actions), failure_, [this] { _save(); });
  return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context(), false); });
}

// Runs without a wait up to the start of the request, so saving_ is set before another press can
// be handled. Enter comes here without passing through the disabled button, so the first test is
// what stops a second save.
void _AssetFormDialogState::_save() {
  if (saving_) return;
  // The same snapshot is checked and sent, so what passed the checks is what the request is built
  // from.
  const AssetFormValues values = current();
  const bool locked = _ledgerLocked();
  // The booked cost is read only when locked; otherwise 0 goes in, since a new asset has no record
  // to read it from.
  const AssetFormErrors errors = assetFormErrors(values, locked, locked ? props().asset->purchaseCost : 0);
  // Stored even when there are no errors, which clears the marks of the attempt before.
  setState([&] { errors_ = errors; });
  if (!errors.ok()) return;
  setState([&] {
    saving_ = true;
    failure_.reset();
  });
  spawnFor(*this, save(assetFormBody(values, locked)), "save asset");
}

async::Task<void> _AssetFormDialogState::save(json body) {
  const ui::PopupHold heldOpen(context());
  const auto alive = lifetime();
  // The container outlives the dialog while the save runs, so the register's reload still lands.
  const auto* scope = context().find<ProviderContainerRef>();
  const std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;
  // Taken before any wait: the reload after a failure can run when this state is gone, so it uses
  // this reference and the local copy of the asset, not members.
  state::Container& providers = container();
  auto repository = read(assetsRepositoryProvider);
  const std::optional<Asset> asset = props().asset;
  std::string createKey;
  // Only a create gets a key; an update names its record by id and sends none.
  if (!asset) {
    // The key is chosen from the body, so this has to come before the body is moved into the
    // request.
    const KeyedCreate create = keyedCreate(createKey_, body);
    if (!create.key) {
      // The register behind shows whether the asset sent before was recorded.
      refreshAssetRegister(providers);
      // Nothing is sent on this way out. saving_ must be cleared here too, or the buttons and
      // fields would stay disabled.
      setState([&] {
        saving_ = false;
        failure_ = kCreateMayHaveBeenRecorded;
      });
      co_return;
    }
    createKey = *create.key;
  }

  std::exception_ptr failure;
  try {
    if (asset) {
      co_await repository->updateAsset(asset->id, std::move(body));
    } else {
      co_await repository->createAsset(std::move(body), createKey);
    }
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the exception is kept and the reload
    // that it may call for is awaited further down.
    failure = std::current_exception();
  }
  // Runs after a success too, with a null failure. The key is a member of the dialog's state, so
  // it is left alone once the dialog is gone.
  if (!asset && alive) settleCreate(createKey_, failure, "/api/assets/assets/");
  if (failure && failureLeavesPageStale(failure)) {
    // The asset may have been recorded: the register shows it before a retry (under the same key) is offered;
    // one refused because it moved on meanwhile (a 409) shows as the server holds it.
    refreshAssetRegister(providers);
    // saving_ is still true during this wait, so a retry can't start from the dialog until the
    // reload has ended.
    const auto everyAsset = assetsListProvider(std::string("all"));
    // The register shows its own load failure.
    co_await nextValueOf(providers, everyAsset);
  }
  // The reload above runs even when the dialog has gone; everything below needs it.
  if (!alive) co_return;
  setState([&] {
    saving_ = false;
    if (failure) failure_ = writeFailureText(failure, "Could not save asset: ");
  });
  // A failed save leaves the dialog open with its fields as typed, ready for another try; only a
  // success closes it with true.
  if (failure) co_return;
  closePopup(context(), true);
}

async::Task<bool> showAssetFormDialog(StatefulView& opener, std::optional<Asset> asset) {
  _AssetFormDialog props{std::move(asset)};
  ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 560};
  // The builder holds its own copy of the asset, so a rebuild of the dialog does not depend on the
  // caller's.
  auto builder = withOpenerScopes(opener.context(), [props](BuildContext&) -> Node {
    return view<_AssetFormDialogState>(props);
  });
  const std::optional<bool> saved = co_await showResponsiveDialog<bool>(opener.context(), options, builder);
  // A dialog that closes without a result counts as not saved.
  co_return saved.value_or(false);
}
