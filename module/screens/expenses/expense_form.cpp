/*
 * Runs the sheet in which an expense is entered, edited or corrected, from loading its choices to
 * sending it and its receipt. Chosen values live in values_, typed text lives in the text
 * controllers, and current() joins the two when a save begins. Saving goes from _save(), which
 * checks every field and blocks a second press, to save(), which builds the body, creates or
 * updates, uploads the receipt and either reports a failure or calls onSaved. A created expense
 * whose receipt failed is remembered, so the next attempt goes on from there. The tax preview and
 * the budget hint follow the amount as it is typed, and the functions at the end open the sheet
 * and tell the caller whether something was saved.
 */
#include "screens/expenses/expense_form.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/accounting_providers.hpp"
#include "providers/expense_farms_provider.hpp"
#include "providers/expenses_providers.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/expenses/expense_category_dialog.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/shown_failure.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

// One page is fetched, so suppliers beyond the first hundred active ones are not offered.
constexpr int kSupplierPageSize = 100;
// The same holds for products: the list asked for by name ends at this count.
constexpr int kProductCount = 1000;
constexpr double kContentWidth = 760;  // the fields' width in a sheet as wide as a desktop window

OpenFileOptions receiptFileOptions() {
  // Each image type is named both by extension and by MIME type; a new type needs an entry in both
  // lists.
  return {.title = "Attach receipt",
          .typeGroups = {{.label = "Images",
                          .extensions = {"jpg", "jpeg", "png", "webp", "heic"},
                          .mimeTypes = {"image/jpeg", "image/png", "image/webp", "image/heic"}}}};
}

Node loadFailure(BuildContext& context, const std::string& key, const std::string& message) {
  return Text{.key = key, .text = withoutExceptionPrefix(message), .style = {.color = context.theme().colors.error}};
}

// A field's message under a control that has none of its own.
Node errorLine(BuildContext& context, const std::string& message) {
  return Text{.text = message, .style = {.size = 12, .color = context.theme().colors.error}};
}

}  // namespace

// ---- the form ----

const std::array<std::pair<ui::TextController _ExpenseFormState::*, std::string ExpenseFormValues::*>, 4>
    _ExpenseFormState::kTextFields{{{&_ExpenseFormState::description_, &ExpenseFormValues::description},
                                    {&_ExpenseFormState::amount_, &ExpenseFormValues::amountText},
                                    {&_ExpenseFormState::reference_, &ExpenseFormValues::reference},
                                    {&_ExpenseFormState::notes_, &ExpenseFormValues::notes}}};

void _ExpenseFormState::initState() {
  const auto& p = props();
  // The mode comes first because the starting values depend on it, and so do the title, the switch
  // for paid expenses and the way save() sends the form.
  mode_ = expenseFormModeOf(p.expense, p.correctionReason);
  values_ = expenseFormStart(p.expense, mode_, p.farmId, wallClockNow());
  // The table pairs each controller with its member of ExpenseFormValues. It is used here to fill
  // the fields and in current() to read them back, so a new text field listed there is covered in
  // both directions.
  for (const auto& [field, value] : kTextFields) (this->*field).setText(values_.*value);
  // Both loads run side by side while the form is already on screen; each fills its own field when
  // it is done.
  spawnFor(*this, loadSuppliers(), "expense form suppliers");
  spawnFor(*this, loadProducts(), "expense form products");
}

async::Task<void> _ExpenseFormState::loadSuppliers() {
  const auto alive = lifetime();
  auto repository = read(purchasesRepositoryProvider);
  std::optional<std::vector<SupplierListItem>> loaded;
  try {
    SuppliersQuery query{.page = 1, .pageSize = kSupplierPageSize, .status = std::string("active")};
    loaded = co_await repository->getSuppliers(query);
  } catch (const std::exception&) {
    loaded.reset();  // the field offers nothing and keeps its usual help text
  }
  // The sheet may have been closed during the request, and then there is no state left to update.
  if (!alive) co_return;
  setState([&] {
    // Cleared after a failure as well, so the hint stops saying that suppliers are loading.
    suppliersLoading_ = false;
    suppliers_ = std::move(loaded);
  });
}

async::Task<void> _ExpenseFormState::loadProducts() {
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  std::vector<Product> loaded;
  try {
    loaded = co_await repository->getProducts(kProductCount, std::nullopt, std::string("name"));
  } catch (const std::exception&) {
    // A failed load ends as an empty list: the field is optional, so the form can be saved without
    // it.
    loaded.clear();
  }
  if (!alive) co_return;
  setState([&] {
    productsLoading_ = false;
    products_ = std::move(loaded);
  });
}

// Typing changes the controllers and leaves the text in values_ as it was at the start. Code that
// needs what the user typed has to come through here or ask the controller itself.
ExpenseFormValues _ExpenseFormState::current() const {
  ExpenseFormValues values = values_;
  for (const auto& [field, value] : kTextFields) values.*value = (this->*field).text();
  return values;
}

Node _ExpenseFormState::title() const {
  std::string text = "New Expense";
  if (_isEditing()) text = "Edit Expense";
  // Tested last, so a correction's title wins over the others. It reads the expense's number, so a
  // correction needs an expense in the props.
  if (_isCorrecting()) text = "Correct " + props().expense->expenseNumber;
  return SheetTitleBar{.key = "expense-form-title", .title = text};
}

void _ExpenseFormState::chooseCategory(const std::optional<std::string>& value) {
  const auto id = idFromText(value);
  std::optional<std::int64_t> account;
  // The account to propose is looked up in the loaded list. Picking a category with account 12
  // sets 12 as the expense account; picking one without an account afterwards leaves the 12 in
  // place.
  if (const auto* categories = read(expenseCategoriesProvider).valueOrNull(); categories && id) {
    for (const auto& category : *categories) {
      if (category.id == *id) account = category.account;
    }
  }
  // A category just made from this form may not be in the loaded list yet, so its account is taken
  // from the copy kept here. The list's own entry goes first when it has an account.
  if (createdCategory_ && id && createdCategory_->id == *id && !account) account = createdCategory_->account;
  setState([&] {
    values_.categoryId = id;
    if (account) values_.expenseAccountId = account;  // a category without one keeps the chosen account
  });
}

async::Task<void> _ExpenseFormState::addCategory() {
  const auto alive = lifetime();
  std::function<void(const ExpenseCategory&)> onSaved;  // the dialog's result is used instead
  const std::optional<ExpenseCategory> saved = co_await showCategoryDialog(*this, std::nullopt, std::move(onSaved));
  // Leaving the dialog without saving gives no category, and the form keeps its earlier choice.
  if (!alive || !saved) co_return;
  setState([&] {
    // Kept beside the id so that categoryOptions can offer the new category even when the loaded
    // list does not have it.
    createdCategory_ = saved;
    values_.categoryId = saved->id;
    values_.expenseAccountId = saved->account;
  });
}

Node _ExpenseFormState::categoryField(BuildContext& context) {
  const auto& categories = watch(expenseCategoriesProvider);
  Node field;
  const auto* list = categories.valueOrNull();
  // A loaded list is used even if a later load failed; the error text appears only when there is
  // no list at all.
  if (list || !categories.hasError()) {
    // While the list loads the field is there already, empty and disabled: filling it moves nothing.
    field = SearchableDropdownField{
        .key = !list ? std::string("expense-category-loading")
                     : "expense-category-" + (values_.categoryId ? std::to_string(*values_.categoryId) : std::string("none")),
        .options = list ? categoryOptions(*list, createdCategory_) : std::vector<DropdownOption>{},
        .value = idText(values_.categoryId),
        .onChanged = [this](const std::optional<std::string>& value) { chooseCategory(value); },
        .labelText = "Category",
        .hintText = list ? std::string() : std::string("Loading categories..."),
        .searchHintText = "Search categories",
        .clearable = false,
        .validator = [](const std::optional<std::string>& value) -> std::optional<std::string> {
          if (!value) return "Select a category";
          return std::nullopt;
        },
        .enabled = list && !saving_};
  } else {
    field = loadFailure(context, "expense-category-error", categories.errorMessage());
  }
  // The add button stays beside the error text too, so a category can be made and chosen even when
  // the list could not be loaded.
  return QuickAddField{.key = "expense-category-field",
                       .field = std::move(field),
                       .tooltip = "Add category",
                       .onPressed = [this] { spawnFor(*this, addCategory(), "add expense category"); },
                       .icon = "add"};
}

Node _ExpenseFormState::supplierField() {
  std::vector<DropdownOption> options;
  // The list has no value both while it loads and after a failure; the field then stands without
  // choices, and the hint text tells the two apart.
  if (suppliers_) options = supplierOptions(*suppliers_);
  return SearchableDropdownField{
      .key = "expense-supplier",
      .options = std::move(options),
      .value = idText(values_.supplierId),
      .onChanged = [this](const std::optional<std::string>& value) { setState([&] { values_.supplierId = idFromText(value); }); },
      .labelText = "Supplier / Vendor",
      .hintText = suppliersLoading_ ? "Loading suppliers..." : "",
      .helperText = "Optional, but useful for supplier statements and payables.",
      .searchHintText = "Search suppliers",
      .clearable = true,
      .enabled = !saving_};
}

Node _ExpenseFormState::productField() {
  return SearchableDropdownField{
      .key = "expense-product",
      .options = productOptions(products_),
      .value = idText(values_.productId),
      .onChanged = [this](const std::optional<std::string>& value) { setState([&] { values_.productId = idFromText(value); }); },
      .labelText = "Product (optional)",
      .hintText = productsLoading_ ? "Loading products..." : "",
      .helperText = "The product this cost was for - packaging, transport, repairs. Shows in Expenses by product.",
      .searchHintText = "Search products",
      .clearable = true,
      .enabled = !saving_};
}

Node _ExpenseFormState::farmField() {
  const auto& farms = watch(_expenseFarmsProvider);
  static const ExpenseFarms kNone;
  // While farms load, or after a failure, the list counts as empty. The static empty list gives
  // the pointer something that outlives this call.
  const ExpenseFarms* list = farms.valueOrNull() ? farms.valueOrNull() : &kNone;
  // A business without farms does not see the field; build() leaves out the empty node. A farm
  // already set on the form keeps the field in view even without a list, and farmOptions is given
  // its name for that case.
  if (list->empty() && !values_.farmId) return {};
  return SearchableDropdownField{
      .key = "expense-farm",
      .options = farmOptions(*list, values_.farmId, props().farmName),
      .value = idText(values_.farmId),
      .onChanged = [this](const std::optional<std::string>& value) { setState([&] { values_.farmId = idFromText(value); }); },
      .labelText = "Farm (optional)",
      .helperText = "The farm this cost was for - it counts in that farm's profit and loss.",
      .searchHintText = "Search farms",
      .clearable = true,
      .enabled = !saving_};
}

Node _ExpenseFormState::accountFields(BuildContext& context) {
  const auto& accounts = watch(accountingAccountsProvider);
  const auto* list = accounts.valueOrNull();
  if (!list && accounts.hasError()) return loadFailure(context, "expense-accounts-error", accounts.errorMessage());
  // While the accounts load both fields are there already, empty and disabled: filling them moves nothing.
  static const std::vector<Account> kNoAccounts;
  const std::vector<Account>& loaded = list ? *list : kNoAccounts;
  const std::string loadingHint = list ? std::string() : std::string("Loading accounts...");
  const std::vector<Account> payments = paymentAccountsOf(loaded);
  // With a single payment account there is nothing to choose, so it is filled in: if account 7 is
  // the only one, the field opens on 7. This happens during the build and without setState,
  // because the field that shows the value is made just below.
  if (!values_.paidFromAccountId && payments.size() == 1) values_.paidFromAccountId = payments.front().id;
  const bool paid = values_.paidAlready;
  Nodes fields{
      SearchableDropdownField{
          .key = list ? "expense-account" : "expense-account-loading",
          .options = accountOptions(expenseAccountsOf(loaded)),
          .value = idText(values_.expenseAccountId),
          .onChanged = [this](const std::optional<std::string>& value) {
            setState([&] { values_.expenseAccountId = idFromText(value); });
          },
          .labelText = "Expense Account",
          .hintText = loadingHint,
          .helperText = "Defaults from the category, but can be changed for this expense.",
          .searchHintText = "Search expense accounts",
          .clearable = true,
          .enabled = list && !saving_},
      SearchableDropdownField{
          .key = list ? "expense-paid-from" : "expense-paid-from-loading",
          .options = accountOptions(payments),
          .value = idText(values_.paidFromAccountId),
          .onChanged = [this](const std::optional<std::string>& value) {
            setState([&] { values_.paidFromAccountId = idFromText(value); });
          },
          .labelText = paid ? "Paid from" : "Pay from",
          .hintText = loadingHint,
          .helperText = paid ? "The cash, bank or mobile money account the money came out of."
                             : "The account it will be paid from.",
          .searchHintText = "Search payment accounts",
          .clearable = false,
          .validator = [](const std::optional<std::string>& value) -> std::optional<std::string> {
            // Asked for whether or not the expense is paid already: an unpaid one also names the
            // account it will be paid from.
            if (!value) return "Choose the account it was paid from";
            return std::nullopt;
          },
          .enabled = list && !saving_},
  };
  // The switch belongs to new expenses and corrections. An edit does not offer it, so paidAlready
  // keeps the value the form started with.
  if (!_isEditing()) {
    const KitTones tones = kitTones(context.theme());
    fields.push_back(Column{
        .gap = 2,
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .mainAxisSize = MainAxisSize::min,
        .children = {Switch{.key = "expense-paid-already",
                            .value = paid,
                            .onChanged = [this](bool on) { setState([&] { values_.paidAlready = on; }); },
                            .enabled = !saving_,
                            .label = "Paid already"},
                     Text{.text = paid ? "Booked as paid as soon as it is approved."
                                       : "A bill to pay later: it waits at Approved until marked paid.",
                          .style = {.size = 12, .color = tones.muted}}}});
  }
  return Column{.gap = 14,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(fields)};
}

Node _ExpenseFormState::amountField() {
  return TextField{.key = "expense-amount",
                   .controller = &amount_,
                   .label = "Amount",
                   .helper = values_.taxRateId ? "Inclusive taxes are split into net amount and tax automatically."
                                               : "Enter the expense amount before tax.",
                   .error = amountError_,
                   .enabled = !saving_,
                   .filters = {numberEntryFilter()},
                   .onChanged = [this](const std::string& text) {
                     // An empty string stands for no error. The setState also rebuilds the budget
                     // hint and the tax preview, which read the amount straight from the
                     // controller, so both follow each key press.
                     setState([&] { amountError_ = _amountValidator(text).value_or(""); });
                   }};
}

Node _ExpenseFormState::budgetHint() {
  // An edit passes the id of the expense it changes; a new expense and a correction pass none.
  const std::optional<std::int64_t> expenseId =
      _isEditing() ? std::optional<std::int64_t>(props().expense->id) : std::nullopt;
  // The key stays the same from build to build, so one state, with its timer, lives on and
  // receives changed inputs through didUpdateProps.
  return view<_ExpenseBudgetHintState>(_ExpenseBudgetHint{.inputs = {.accountId = values_.expenseAccountId,
                                                                      .categoryId = values_.categoryId,
                                                                      .date = values_.date,
                                                                      .amount = _enteredAmount(amount_.text()),
                                                                      .expenseId = expenseId}},
                                       "expense-budget-hint");
}

Node _ExpenseFormState::taxField() {
  const auto& rates = watch(activeTaxRatesProvider);
  const auto* list = rates.valueOrNull();
  // A failure to load the rates becomes a warning in place of the field, and the rest of the form
  // can still be saved, since tax is optional.
  if (!list && rates.hasError()) {
    return _InlineWarning{.key = "expense-tax-error",
                          .message = "Could not load tax rates: " + withoutExceptionPrefix(rates.errorMessage())};
  }
  // While the rates load the field and its preview are there already: filling them moves nothing.
  static const std::vector<TaxConfiguration> kNoRates;
  const auto& loaded = list ? *list : kNoRates;
  const double entered = _enteredAmount(amount_.text());
  // Points into the loaded rates and owns nothing; null means no rate is chosen or the chosen one
  // is not in the list. The preview and the amounts below accept that null as "no tax".
  const TaxConfiguration* selected = _selectedTax(loaded, values_.taxRateId);
  // A chosen rate that has since been switched off stays in values_, but the preview treats the
  // expense as untaxed.
  if (selected && !selected->isActive) selected = nullptr;  // only an offered rate is previewed
  return Column{
      .gap = 10,
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .mainAxisSize = MainAxisSize::min,
      .children = {SearchableDropdownField{.key = list ? "expense-tax-rate" : "expense-tax-rate-loading",
                                           .options = taxRateOptions(loaded),
                                           .value = idText(values_.taxRateId),
                                           .onChanged =
                                               [this](const std::optional<std::string>& value) {
                                                 setState([&] { values_.taxRateId = idFromText(value); });
                                               },
                                           .labelText = "Tax Rate",
                                           .hintText = list ? std::string() : std::string("Loading tax rates..."),
                                           .helperText = "Optional. Uses configured business tax rates, not manual entry.",
                                           .searchHintText = "Search tax rates",
                                           .clearable = true,
                                           .enabled = list && !saving_},
                   _ExpenseTaxPreview{.key = "expense-tax-preview",
                                      .enteredAmount = entered,
                                      .selectedTax = selected,
                                      .amounts = expenseTaxAmounts(entered, selected)}}};
}

Node _ExpenseFormState::dateButton(BuildContext& context) {
  Nodes children{Button{.key = "expense-date",
                        .label = values_.date ? formatLocalMediumDate(*values_.date) : "Choose the date",
                        .icon = "calendar_today",
                        .variant = ButtonVariant::outlined,
                        .onPressed = [this] { spawnFor(*this, pickDate(), "expense date"); },
                        .enabled = !saving_,
                        .expand = true}};
  // The button has no place for an error of its own, so the message goes in a line beneath it.
  if (!dateError_.empty()) children.push_back(errorLine(context, dateError_));
  return Column{.gap = 4,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

async::Task<void> _ExpenseFormState::pickDate() {
  using namespace std::chrono;
  const auto alive = lifetime();
  const Timestamp now = wallClockNow();
  // The picker opens on the date already chosen, or on today, and takes dates from the start of
  // 2020 up to 365 days from now.
  DatePickerOptions options{.initial = localDateOf(values_.date.value_or(now)),
                            .first = year{2020} / January / 1,
                            .last = localDateOf(now + days{365}),
                            .title = "Expense date"};
  const std::optional<ui::Date> picked = co_await showDatePicker(context(), options);
  // Closing the picker without a choice keeps the date and any message about it.
  if (!alive || !picked) co_return;
  setState([&] {
    // Stored as the start of the picked day in local time, so that formatting it in local time
    // gives the same day back.
    values_.date = localMidnight(*picked);
    dateError_.clear();
  });
}

Node _ExpenseFormState::receiptButton() {
  // The button shows the file's name without its folders: "/home/me/scans/fuel.jpg" reads
  // "fuel.jpg".
  const std::string label =
      receipt_ ? std::filesystem::path(*receipt_).filename().string() : std::string("Attach receipt (optional)");
  return Button{.key = "expense-receipt",
                .label = label,
                .icon = "attach_file",
                .variant = ButtonVariant::outlined,
                .onPressed = [this] { spawnFor(*this, pickReceipt(), "expense receipt"); },
                .enabled = !saving_,
                .expand = true};
}

async::Task<void> _ExpenseFormState::pickReceipt() {
  const auto alive = lifetime();
  std::optional<std::string> picked;
  // The lambda writes to a local by reference. That holds because it is awaited inside this
  // coroutine, whose frame keeps the local until the dialog has answered.
  auto pick = [&]() -> async::Task<void> { picked = co_await FileDialogs::openFile(receiptFileOptions()); };
  const bool asked = co_await ranOrShowedFailure(*this, pick);
  // When opening the dialog failed, the failure has been shown already and there is nothing to
  // take over.
  if (!alive || !asked) co_return;
  // A cancelled dialog leaves an earlier choice of receipt as it was.
  if (picked) setState([&] { receipt_ = std::move(picked); });
}

Node _ExpenseFormState::saveButton() {
  return Button{.key = "expense-save",
                .label = "Save Expense",
                .icon = "check",
                .onPressed = [this] { _save(); },
                .enabled = !saving_,
                .loading = saving_,
                .expand = true};
}

Node _ExpenseFormState::build(BuildContext& context) {
  Nodes children{title(), categoryField(context), supplierField(), productField()};
  // The farm field can come back as an empty node, which must not be added, or it would take up a
  // gap of its own.
  if (Node farm = farmField()) children.push_back(std::move(farm));
  children.push_back(accountFields(context));
  children.push_back(TextField{.key = "expense-description",
                               .controller = &description_,
                               .label = "Description",
                               .error = descriptionError_,
                               .enabled = !saving_,
                               .onChanged = [this](const std::string& text) {
                                 // Spaces alone do not count as a description: "   " trims to
                                 // nothing and shows "Required".
                                 setState([&] { descriptionError_ = trimText(text).empty() ? "Required" : ""; });
                               }});
  // The amount and its budget hint form one group with a smaller gap, so the hint reads as part of
  // the amount field.
  children.push_back(Column{.gap = 8,
                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min,
                            .children = {amountField(), budgetHint()}});
  children.push_back(taxField());
  children.push_back(TextField{.key = "expense-reference", .controller = &reference_, .label = "Reference",
                               .enabled = !saving_});
  children.push_back(TextField{.key = "expense-notes", .controller = &notes_, .label = "Notes", .enabled = !saving_,
                               .multiline = true, .minLines = 2, .maxLines = 4});
  children.push_back(dateButton(context));
  children.push_back(receiptButton());
  children.push_back(saveButton());
  // Enter in any one-line field saves, as the save button does. Held while it saves, so that its ✕, Escape or
  // a tap beside it do not leave the save's outcome unsaid (and a second expense made from a new sheet).
  return heldWhileSaving(saving_, Form{.controller = &form_,
              .autovalidate = AutovalidateMode::onUserInteraction,
              .onSubmit = [this] { _save(); },
              .child = Scroll{.key = "expense-form-scroll",
                              .padding = EdgeInsets::only(20, 4, 20, 20),
                              .child = Align{.alignment = alignment::topCenter,
                                             .heightFactor = 1,
                                             .child = Box{.width = infinity,
                                                          .maxWidth = kContentWidth,
                                                          .child = Column{.gap = 14,
                                                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .mainAxisSize = MainAxisSize::min,
                                                                          .children = std::move(children)}}}}});
}

// Runs every check before it gives its answer, so all the messages appear at once and not one
// after each attempt.
bool _ExpenseFormState::validateAll() {
  bool valid = true;
  setState([&] {
    descriptionError_ = trimText(description_.text()).empty() ? "Required" : "";
    amountError_ = _amountValidator(amount_.text()).value_or("");
    dateError_ = values_.date ? "" : "Choose the expense date";
    // Covers the fields that carry a validator of their own, such as category and payment account.
    // Called on a line by itself: further along the && chain below it would be skipped when an
    // earlier check failed, and its messages would be missing.
    const bool fields = form_.validate();
    valid = fields && descriptionError_.empty() && amountError_.empty() && dateError_.empty();
  });
  return valid;
}

void _ExpenseFormState::_save() {
  // The button is disabled during a save, but Enter in a field also leads here, so the flag has to
  // be tested as well.
  if (saving_ || !validateAll()) return;
  // Set before the task starts, so that a second press finds it set.
  setState([&] { saving_ = true; });
  spawnFor(*this, save(), "save expense");
}

// Sends the form in steps: collect the inputs, wait for the tax rates, build the body, create or
// update, upload the receipt, then report. The sheet can go away at any wait, so what the later
// steps need is copied to locals first, and members are touched only after a check of `alive`.
async::Task<void> _ExpenseFormState::save() {
  const auto alive = lifetime();
  // The container outlives the sheet while the save runs, so a reload it asks for still lands.
  const auto* scope = context().find<ProviderContainerRef>();
  const std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;
  // Later lookups go through this reference and not through the view's own read(), so they still
  // work when the view is gone.
  state::Container& providers = container();
  auto repository = read(expensesRepositoryProvider);
  const ExpenseFormMode mode = mode_;
  const ExpenseFormValues values = current();
  const std::optional<Expense> expense = props().expense;
  const std::optional<std::string> reason = props().correctionReason;
  const json tags = props().tags;
  const std::optional<std::string> receipt = receipt_;
  // Set when an earlier attempt created the expense but failed on the receipt. The create is then
  // skipped, and no second expense is made.
  std::optional<Expense> saved = savedCreate_;

  std::vector<TaxConfiguration> rates;
  try {
    // Waits for the rates and does not take what is there, so a save pressed before they have
    // loaded still finds the chosen rate.
    rates = co_await providers.read(activeTaxRatesProvider.future());
  } catch (const std::exception&) {
    rates.clear();  // saved without tax
  }
  // Nothing has been sent at this point, so a sheet closed by now saves nothing.
  if (!alive) co_return;
  const auto& accounts = providers.read(accountingAccountsProvider);
  // The inputs hold pointers to locals of this coroutine, so those must stay in place until
  // expenseSaveBody has built the body. The payment method is derived from the chosen account, and
  // the list of accounts may be null if it has not loaded.
  const ExpenseSaveInputs inputs{.mode = mode,
                                 .values = &values,
                                 .expense = expense ? &*expense : nullptr,
                                 .correctionReason = reason,
                                 .tags = &tags,
                                 .tax = _selectedTax(rates, values.taxRateId),
                                 .paymentMethod = _paymentMethodFor(accounts.valueOrNull(), values.paidFromAccountId)};
  json body = expenseSaveBody(inputs);
  // A correction counts as a create as well, since it records a new expense; only an edit goes to
  // the update call.
  const bool creates = !saved && mode != ExpenseFormMode::edit;
  std::string createKey;
  if (creates) {
    // createKey_ belongs to the form and not to this run, so it carries over from one press of
    // Save to the next. If no key comes back, this run sends nothing: it releases the form and
    // ends with a message.
    const KeyedCreate create = keyedCreate(createKey_, body);
    if (!create.key) {
      // The expense sent before may have been booked: the list behind is read again to show it.
      ExpensesListNotifier& list = providers.read(expensesListProvider.notifier());
      spawnFor(*this, list.load(true), "expense list after an unknown save");
      setState([&] { saving_ = false; });
      AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
      co_return;
    }
    createKey = *create.key;
  }

  // Failures are carried out of the catch blocks and dealt with below, because C++ does not allow
  // co_await inside a handler and the list may have to be loaded again.
  std::exception_ptr failure;
  if (!saved) {
    try {
      if (mode == ExpenseFormMode::edit) {
        // Edit mode relies on the props holding an expense; its id is read without a test.
        saved = co_await repository->updateExpense(expense->id, std::move(body));
      } else {
        saved = co_await repository->createExpense(std::move(body), createKey);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // Updates the stored key by how the create ended, with a null failure standing for success. It
    // writes to a member, hence the test of `alive`.
    if (creates && alive) settleCreate(createKey_, failure, "/api/expenses/expenses/");
  }
  // The upload needs the id that the save returned, so it comes second. It also runs when the
  // sheet has gone in the meantime, so the receipt still reaches an expense that was saved. A
  // failure here leaves `saved` set, and that is how the report below tells it from a failed save.
  if (saved && receipt) {
    try {
      co_await repository->uploadReceipt(saved->id, *receipt);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure && !saved && failureLeavesPageStale(failure)) {
    // The create may have been booked: the list shows it before a retry (under the same key) is offered; an
    // expense refused because it moved on meanwhile (a 409) shows as the server holds it.
    ExpensesListNotifier& list = providers.read(expensesListProvider.notifier());
    // Holds the notifier through the wait, in case its provider lets go of it while the list
    // loads.
    const auto holdList = list.shared_from_this();
    co_await list.load(true);
  }
  if (!alive) co_return;
  if (failure) {
    // Say the create returned expense 42 and the upload failed: 42 is kept here, and the next
    // press skips the create and goes on to the upload for 42. An edit is not kept, as its retry
    // sends the update again.
    if (saved && mode != ExpenseFormMode::edit) savedCreate_ = saved;  // a retry only uploads the receipt
    setState([&] { saving_ = false; });
    // Once the expense is saved, only its receipt failed: that failure is said as it is.
    AppSnackBar::showError(context(), saved ? failureText(failure) : writeFailureText(failure));
    co_return;
  }
  // Forgotten after full success, so that a further save from this form would create an expense of
  // its own.
  savedCreate_.reset();
  setState([&] { saving_ = false; });
  // Copied out of the props before the call, because the callback may close the sheet and take the
  // props with it.
  const auto onSaved = props().onSaved;
  if (onSaved) onSaved();
}

// ---- tax preview ----

Node _ExpenseTaxPreview::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const Color accent = context.theme().colors.primary;
  std::string heading = "No tax selected";
  std::string line = "Select a configured tax rate only when this expense includes tax.";
  // Without a rate the two texts above stay, and the amounts come in as taxField() computed them
  // for no tax. With a rate, the heading says whether the tax is part of the typed amount or comes
  // on top of it.
  if (selectedTax) {
    heading = selectedTax->isInclusive ? "Tax included in amount" : "Tax added to amount";
    line = _taxPreviewLine(*selectedTax);
  }
  Nodes rows{Text{.text = heading, .style = {.size = 14, .weight = 700, .color = tones.strong}},
             Text{.text = line, .style = {.size = 12, .color = tones.muted}}};
  // The figures are there before an amount is typed (as zero), so that typing one moves nothing below.
  rows.push_back(Row{.gap = 8,
                     .children = {Expanded{.child = _MiniAmount{.label = "Net", .amount = amounts.net}},
                                  Expanded{.child = _MiniAmount{.label = "Tax", .amount = amounts.tax}},
                                  Expanded{.child = _MiniAmount{.label = "Total", .amount = amounts.gross}}}});
  return Box{.key = key,
             .padding = EdgeInsets::all(12),
             .color = accent.withOpacity(0.06),
             .border = {.color = accent.withOpacity(0.18), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Column{.gap = 6,
                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

// ---- budget hint ----

void _ExpenseBudgetHintState::initState() {
  auto repository = read(accountingRepositoryProvider);
  // The check captures the repository and not the view, so a check still running does not depend
  // on this state. It dereferences the date, so it must be called only with inputs that have one.
  ExpenseBudgetHintTimer::Check check = [repository](BudgetHintInputs in) {
    return repository->checkBudget(in.accountId, in.categoryId, *in.date, in.amount, in.expenseId);
  };
  // The answer is kept in the timer, not in this state. The empty setState just asks for a build,
  // which then picks it up through shown().
  timer_.emplace(std::move(check), [this] { setState([] {}); });
  // didUpdateProps reports later changes only, so the first inputs have to be passed on here.
  timer_->update(props().inputs);
}

// Each rebuild of the form can lead here, even when the inputs are the same; whether to check
// again is left to the timer.
void _ExpenseBudgetHintState::didUpdateProps(const _ExpenseBudgetHint&) { timer_->update(props().inputs); }

Node _ExpenseBudgetHintState::build(BuildContext&) {
  const auto line = budgetHintLine(timer_->shown());
  // With nothing to say the hint shrinks to zero height under a key of its own.
  if (!line) return SizedBox{.key = "expense-budget-hint-none", .height = 0.0};
  return Box{.key = "expense-budget-hint-line",
             .padding = EdgeInsets::symmetric(10, 8),
             .color = line->color.withOpacity(0.1),
             .radius = BorderRadius::all(8),
             .child = Row{.gap = 8,
                          .children = {Icon{.name = line->icon, .size = 16, .color = line->color},
                                       Expanded{.child = Text{.text = line->text,
                                                              .style = {.size = 12, .weight = 600, .color = line->color}}}}}};
}

// ---- opening ----

async::Task<bool> openExpenseFormSheet(StatefulView& opener, _ExpenseForm form) {
  // Shared between the sheet's callback, which sets it, and the wait for the sheet to close, which
  // reads it; either may outlast the other.
  auto saved = std::make_shared<bool>(false);
  SheetOptions options{.maxHeightFactor = 0.96};
  OverlayBuilder content = [form = std::move(form), saved](BuildContext&) -> Node {
    // The extra Builder gives a context inside the sheet, so popupOf finds this sheet and not
    // something around the opener.
    return Builder{.builder = [form, saved](BuildContext& inside) -> Node {
      // A copy for each build: the content may be built again, so the captured form must not be
      // moved from or changed.
      _ExpenseForm props = form;
      // Wraps the caller's callback. The flag is set before the sheet closes, because closing is
      // what lets the waiting caller go on and read it.
      props.onSaved = [onSaved = form.onSaved, saved, sheet = popupOf(inside)] {
        *saved = true;
        if (onSaved) onSaved();
        sheet.close(true);
      };
      // The sheet's own failures show inside it.
      return SnackBarHost{.child = view<_ExpenseFormState>(std::move(props))};
    }};
  };
  return savedWhenClosed(openBottomSheet(opener.context(), options, withOpenerScopes(opener.context(), content)),
                         std::move(saved));
}

async::Task<bool> showExpenseFormSheet(StatefulView& opener, std::optional<std::int64_t> farmId, std::string farmName,
                                       json tags) {
  _ExpenseForm form{.farmId = farmId, .farmName = std::move(farmName), .tags = std::move(tags)};
  // The opener is captured by reference, so the lifetime token is tested before it is used. The
  // message goes to the opener's context because the sheet closes right after this call and would
  // take its own snack bar along.
  form.onSaved = [&opener, alive = opener.lifetime()] {
    if (alive) AppSnackBar::showSuccess(opener.context(), "Expense saved");
  };
  return openExpenseFormSheet(opener, std::move(form));
}
