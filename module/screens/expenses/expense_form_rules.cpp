/*
 * Turns the form's typed text and chosen ids into what is shown and what is sent. An opening form
 * takes its values from expenseFormStart, the option builders feed its pickers with ids written as
 * text, and expenseSaveBody turns the values back into JSON, splitting the amount through
 * expenseTaxAmounts. The start values and the body are two halves of one round trip through
 * custom_fields, so a key written by one has to be read by the other. The budget part stands
 * apart: ExpenseBudgetHintTimer holds state between calls, and budgetHintLine only words what it
 * holds.
 */
#include "screens/expenses/expense_form_rules.hpp"

#include <algorithm>
#include <cctype>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/whole_numbers.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"

using json = nlohmann::json;

namespace {

using tones::kGreen;
using tones::kAmber;
using tones::kRed;
constexpr ui::Color kSlate = ui::Color::rgb(0x94A3B8);

// The custom entries an edit or a correction never sends back: the tax it was computed with (sent again
// from the form's choice), the payment and import markers, the void and replacement links, and the farm.
bool droppedCustomField(const std::string& key) {
  // These keys are rebuilt from the form's current values or not sent at all. Were farm_id or a
  // tax key copied from the stored expense, clearing the farm or the tax in the form would still
  // send the old one back.
  static const char* const kDropped[] = {"tax_configuration_id", "tax_name", "tax_code", "tax_external_rate_id",
                                         "tax_rate", "tax_is_inclusive", "entered_amount", "replaced_by", "replaces",
                                         "void_reason", "import_batch", "import_file", "pay_when_approved", "farm_id"};
  if (startsWith(key, "payment_method_")) return true;
  return std::any_of(std::begin(kDropped), std::end(kDropped), [&](const char* dropped) { return key == dropped; });
}

// Joins the parts with the separator. Labels pass skipEmpty as true, so {"A", "", "B"} with " - "
// gives "A - B"; search texts pass false, where an empty part just leaves a second space.
std::string joined(std::initializer_list<std::string_view> parts, std::string_view separator, bool skipEmpty) {
  std::string out;
  // Cleared only once a part has been written, so a skipped leading part leaves no separator at
  // the front.
  bool first = true;
  for (const std::string_view part : parts) {
    if (skipEmpty && part.empty()) continue;
    if (!first) out += separator;
    out += part;
    first = false;
  }
  return out;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  return parseWholeNumber(text);
}

}  // namespace

// ---- amounts ----

double _enteredAmount(std::string_view text) { return readTypedNumber(text).value_or(0); }

// An unreadable text gets the same message as zero or a negative number. _enteredAmount turns
// unreadable text into 0, so this is where the two can still be told from a real amount.
std::optional<std::string> _amountValidator(std::string_view text) {
  const auto amount = readTypedNumber(text);
  if (!amount || *amount <= 0) return "Enter an amount greater than zero";
  return std::nullopt;
}

// Without a rate, or with one of zero percent or less, net and gross are both the entered amount.
// A negative or zero entry gives all zeros.
ExpenseTaxAmounts expenseTaxAmounts(double entered, const TaxConfiguration* rate) {
  const double amount = entered > 0 ? roundMoney(entered) : 0;
  if (amount <= 0) return {};
  const double percent = rate ? rate->rate : 0;
  if (!rate || percent <= 0) return {.net = amount, .tax = 0, .gross = amount};
  if (rate->isInclusive) {
    // An inclusive rate takes the tax out of the entered amount. At 16.5 percent, 100 gives 100 -
    // 100 / 1.165 = 14.163, so tax is 14.16 and net 85.84. Taking the net by subtraction, not by a
    // rounding of its own, keeps the two adding up to 100.
    const double tax = roundMoney(amount - amount / (percent / 100 + 1));
    return {.net = std::max(0.0, roundMoney(amount - tax)), .tax = tax, .gross = amount};
  }
  // An exclusive rate puts the tax on top: 100 at 16.5 percent gives net 100, tax 16.50 and gross
  // 116.50.
  const double tax = roundMoney(amount * percent / 100);
  return {.net = amount, .tax = tax, .gross = roundMoney(amount + tax)};
}

// ---- choices ----

namespace {

// A rate's percentage with two decimals in the business's separators: "16.50%", or "16,50%".
std::string ratePercent(double rate) { return typedNumberText(rate, 2) + "%"; }

}  // namespace

std::string _taxRateLabel(const TaxConfiguration& rate) {
  // An external id that is present but empty counts as missing, so the code takes its place; the
  // rate text below falls back in the same way.
  const std::string id = rate.externalRateId && !rate.externalRateId->empty() ? *rate.externalRateId : rate.code;
  const std::string percent = rate.rateDisplay && !rate.rateDisplay->empty() ? *rate.rateDisplay : ratePercent(rate.rate);
  return joined({id, rate.name, percent}, " - ", true);
}

std::string _taxPreviewLine(const TaxConfiguration& rate) { return rate.name + " at " + ratePercent(rate.rate); }

std::vector<ui::DropdownOption> taxRateOptions(const std::vector<TaxConfiguration>& rates) {
  std::vector<ui::DropdownOption> options;
  for (const auto& rate : rates) {
    if (!rate.isActive || !rate.id) continue;
    // The joined views may point at temporaries such as the value_or result. They live until this
    // whole statement ends, and joined copies the text before that, so no view outlives its
    // string.
    options.push_back({.value = std::to_string(*rate.id),
                       .label = _taxRateLabel(rate),
                       .subtitle = rate.isInclusive ? "Tax inclusive" : "Tax exclusive",
                       .searchText = joined({rate.name, rate.code, rate.externalRateId.value_or(""),
                                             numberText(rate.rate)},
                                            " ", false)});
  }
  return options;
}

// Points into the caller's vector, so the result holds only while that vector stays alive and
// unchanged.
const TaxConfiguration* _selectedTax(const std::vector<TaxConfiguration>& rates, std::optional<std::int64_t> id) {
  // Both sides of the comparison below are optionals, and two empty ones compare equal. Without
  // this return, a missing choice would pick the first rate that has no id.
  if (!id) return nullptr;
  const auto found = std::find_if(rates.begin(), rates.end(), [&](const TaxConfiguration& rate) { return rate.id == id; });
  return found == rates.end() ? nullptr : &*found;
}

std::vector<ui::DropdownOption> categoryOptions(const std::vector<ExpenseCategory>& categories,
                                                const std::optional<ExpenseCategory>& created) {
  std::vector<const ExpenseCategory*> shown;
  for (const auto& category : categories) shown.push_back(&category);
  // A category just created may not be in the loaded list yet. It is added at the end, and only
  // when its id is absent, so a reloaded list does not show it twice.
  if (created && std::none_of(categories.begin(), categories.end(),
                              [&](const ExpenseCategory& c) { return c.id == created->id; })) {
    shown.push_back(&*created);
  }
  std::vector<ui::DropdownOption> options;
  for (const ExpenseCategory* category : shown) {
    options.push_back({.value = std::to_string(category->id),
                       .label = category->name,
                       .subtitle = category->code,
                       .searchText = joined({category->name, category->code, category->accountCode,
                                             category->description},
                                            " ", false)});
  }
  return options;
}

std::vector<ui::DropdownOption> supplierOptions(const std::vector<SupplierListItem>& suppliers) {
  std::vector<ui::DropdownOption> options;
  options.reserve(suppliers.size());
  for (const auto& supplier : suppliers) {
    options.push_back({.value = std::to_string(supplier.id),
                       .label = supplier.name,
                       .subtitle = joined({supplier.supplierCode, supplier.phone, supplier.email}, " - ", true),
                       .searchText = joined({supplier.name, supplier.supplierCode, supplier.phone, supplier.email},
                                            " ", false)});
  }
  return options;
}

std::vector<ui::DropdownOption> productOptions(const std::vector<Product>& products) {
  std::vector<ui::DropdownOption> options;
  options.reserve(products.size());
  for (const auto& product : products) {
    if (!product.id) continue;
    options.push_back({.value = std::to_string(*product.id),
                       .label = product.name,
                       .searchText = joined({product.name, product.sku, product.barcode}, " ", false)});
  }
  return options;
}

std::vector<ui::DropdownOption> farmOptions(const std::vector<std::pair<std::int64_t, std::string>>& farms,
                                            std::optional<std::int64_t> farmId, const std::string& farmName) {
  std::vector<ui::DropdownOption> options;
  for (const auto& [id, name] : farms) options.push_back({.value = std::to_string(id), .label = name});
  // Keeps a chosen farm selectable when the list lacks it. For id 7 without a name the label is
  // "Farm #7".
  if (farmId && std::none_of(farms.begin(), farms.end(), [&](const auto& farm) { return farm.first == *farmId; })) {
    options.push_back({.value = std::to_string(*farmId),
                       .label = farmName.empty() ? "Farm #" + std::to_string(*farmId) : farmName});
  }
  return options;
}

std::vector<Account> expenseAccountsOf(const std::vector<Account>& accounts) {
  std::vector<Account> out;
  for (const auto& account : accounts) {
    if (account.isActive && account.accountType == "expense") out.push_back(account);
  }
  return out;
}

std::vector<Account> paymentAccountsOf(const std::vector<Account>& accounts) {
  std::vector<Account> out;
  for (const auto& account : accounts) {
    // An asset account flagged neither cash nor bank is left out, whatever its name suggests.
    if (account.isActive && account.accountType == "asset" && (account.isCashAccount || account.isBankAccount)) {
      out.push_back(account);
    }
  }
  return out;
}

std::vector<ui::DropdownOption> accountOptions(const std::vector<Account>& accounts) {
  std::vector<ui::DropdownOption> options;
  options.reserve(accounts.size());
  for (const auto& account : accounts) {
    options.push_back({.value = std::to_string(account.id),
                       .label = account.code + " - " + account.name,
                       .subtitle = account.accountTypeDisplay,
                       .searchText = joined({account.code, account.name, account.accountTypeDisplay}, " ", false)});
  }
  return options;
}

// Tries the clearest evidence first: the mobile money flag, then the cash and bank flags, then the
// words in the code and name. The order matters, since a wallet may also be flagged as a cash
// account and would otherwise come out as "cash".
std::string _paymentMethodFor(const std::vector<Account>* accounts, std::optional<std::int64_t> accountId) {
  if (!accounts || !accountId) return "cash";
  const auto found =
      std::find_if(accounts->begin(), accounts->end(), [&](const Account& account) { return account.id == *accountId; });
  if (found == accounts->end()) return "cash";
  if (found->isMobileMoney && *found->isMobileMoney) return "mobile_money";
  if (found->isCashAccount && !found->isBankAccount) return "cash";
  // The flag is an optional bool and a true one has already returned, so a flag present here is
  // false. That settles the answer, and the name is not searched.
  if (found->isMobileMoney) return "bank_transfer";
  // An account with code "1020" and name "Shop Wallet" becomes "1020 shop wallet", which holds
  // "wallet" and gives "mobile_money".
  const std::string words = lowerText(found->code + " " + found->name);
  return containsAny(words, {"mobile", "airtel", "mpamba", "tnm", "wallet"}) ? "mobile_money" : "bank_transfer";
}

std::optional<std::int64_t> customFieldId(const json& value) {
  const auto text = json_value::text(value);
  if (!text) return std::nullopt;
  return wholeNumber(*text);
}

// ---- start values and the request body ----

ExpenseFormMode expenseFormModeOf(const std::optional<Expense>& expense, const std::optional<std::string>& reason) {
  // Without an expense the mode is create, even when a reason is given. With one, it is the
  // presence of the reason that counts, so an empty reason still means a correction.
  if (!expense) return ExpenseFormMode::create;
  return reason ? ExpenseFormMode::correct : ExpenseFormMode::edit;
}

ExpenseFormValues expenseFormStart(const std::optional<Expense>& expense, ExpenseFormMode mode,
                                   std::optional<std::int64_t> presetFarmId, Timestamp now) {
  ExpenseFormValues values;
  // A new expense takes only the current time and the preset farm; the other values keep their
  // defaults, paidAlready being true. The preset farm is not used for an existing expense, whose
  // farm comes from its custom fields.
  if (!expense || mode == ExpenseFormMode::create) {
    values.date = now;
    values.farmId = presetFarmId;
    return values;
  }
  const Expense& e = *expense;
  const JsonFields custom(e.customFields);
  values.description = e.description;
  std::optional<double> entered;
  // The stored amount is the net, so the form has to reopen with what was typed. For 100 typed at
  // 16.5 percent inclusive the expense holds 85.84 and entered_amount holds "100.00"; showing
  // 85.84 would take the tax out a second time on saving. Without a readable entry, the stored
  // amount is used.
  if (const json* typed = custom.find("entered_amount")) {
    entered = typed->is_number() ? std::optional<double>(typed->get<double>())
              : typed->is_string() ? plainNumberOf(typed->get<std::string>())
                                   : std::nullopt;
  }
  values.amountText = typedNumberText(entered.value_or(e.amount), 2);
  values.reference = e.reference;
  values.notes = e.notes;
  if (e.expenseDateKnown) values.date = e.expenseDate;
  values.categoryId = e.category;
  values.supplierId = e.supplier;
  values.productId = e.product;
  values.farmId = customFieldId(custom.value("farm_id"));
  values.expenseAccountId = e.account;
  values.paidFromAccountId = e.paidFromAccount;
  values.taxRateId = customFieldId(custom.value("tax_configuration_id"));
  // Only a correction works this out. An edit keeps the default true, which does no harm because
  // expenseSaveBody leaves already_paid out for edits.
  if (mode == ExpenseFormMode::correct) {
    const json& payLater = custom.value("pay_when_approved");
    values.paidAlready = e.status == "paid" || (payLater.is_boolean() && payLater.get<bool>());
  }
  return values;
}

// Requires in.values to be set, as it is read without a check. The custom entries are gathered in
// layers, each overwriting equal keys of the one before: the stored entries or the tags, then the
// farm, then the tax.
nlohmann::json expenseSaveBody(const ExpenseSaveInputs& in) {
  const ExpenseFormValues& v = *in.values;
  const ExpenseTaxAmounts amounts = expenseTaxAmounts(_enteredAmount(v.amountText), in.tax);

  json custom = json::object();
  if (in.mode != ExpenseFormMode::create && in.expense && in.expense->customFields.is_object()) {
    for (const auto& [key, value] : in.expense->customFields.items()) {
      if (!droppedCustomField(key)) custom[key] = value;
    }
  }
  // Tags go in before the farm and the tax, so a tag that shares one of their keys cannot replace
  // the form's own choice.
  if (in.mode == ExpenseFormMode::create && in.tags && in.tags->is_object()) {
    for (const auto& [key, value] : in.tags->items()) custom[key] = value;
  }
  if (v.farmId) custom["farm_id"] = *v.farmId;
  if (const TaxConfiguration* tax = in.tax) {
    custom["tax_configuration_id"] = tax->id ? json(*tax->id) : json(nullptr);
    custom["tax_name"] = tax->name;
    custom["tax_code"] = tax->code;
    custom["tax_external_rate_id"] = tax->externalRateId ? json(*tax->externalRateId) : json(nullptr);
    custom["tax_rate"] = tax->rate;
    custom["tax_is_inclusive"] = tax->isInclusive;
    // Keeps the typed figure beside the net sent as "amount", which for an inclusive rate differs
    // from it. expenseFormStart reads it back. Without a rate the two are equal and nothing is
    // kept.
    custom["entered_amount"] = twoDecimalText(_enteredAmount(v.amountText));
  }

  json body = json::object();
  // An unset category or product is sent as null, while an unset supplier, account or paid-from
  // account leaves its key out of the body.
  body["category"] = v.categoryId ? json(*v.categoryId) : json(nullptr);
  if (v.supplierId) body["supplier"] = *v.supplierId;
  body["product"] = v.productId ? json(*v.productId) : json(nullptr);
  body["expense_date"] = v.date ? formatLocalDate(*v.date) : std::string();
  body["description"] = trimText(v.description);
  body["amount"] = twoDecimalText(amounts.net);
  if (v.expenseAccountId) body["account"] = *v.expenseAccountId;
  body["tax_amount"] = twoDecimalText(amounts.tax);
  body["payment_method"] = in.paymentMethod;
  if (v.paidFromAccountId) body["paid_from_account"] = *v.paidFromAccountId;
  body["reference"] = trimText(v.reference);
  if (in.mode != ExpenseFormMode::edit) body["already_paid"] = v.paidAlready;
  body["notes"] = trimText(v.notes);
  if (in.mode == ExpenseFormMode::correct && in.expense) {
    body["replaces_expense"] = in.expense->id;
    body["correction_reason"] = in.correctionReason.value_or("");
  }
  body["custom_fields"] = std::move(custom);
  return body;
}

// ---- budget hint ----

std::optional<BudgetHintLine> budgetHintLine(const BudgetHintShown& shown) {
  using Kind = BudgetHintShown::Kind;
  if (shown.kind == Kind::nothing) return std::nullopt;
  if (shown.kind == Kind::unavailable) return BudgetHintLine{kSlate, "cloud_off", "Budget check unavailable"};
  const BudgetCheck& c = shown.check;
  // Both cases hide the line, just as a state of nothing does, so the caller handles a single
  // empty result.
  if (!c.budgeted || c.control == "none") return std::nullopt;
  if (!c.over) {
    return BudgetHintLine{kGreen, "savings",
                          PriceFormatter::format(c.available) + " left in the budget for " + c.accountName + " (" +
                              c.planName + ")."};
  }
  // When the budget is exceeded the remainder is negative, and the minus sign turns it round: an
  // after of -250 reads as 250 over the budget.
  std::string text = PriceFormatter::format(-c.after) + " over the budget for " + c.accountName + ": " +
                     PriceFormatter::format(c.available) + " left. ";
  // The same blocks() answer picks the sentence here and red or amber below, so wording and colour
  // agree.
  text += c.blocks() ? "It cannot be approved unless a budget approver overrides it." : "It can still be approved.";
  return BudgetHintLine{c.blocks() ? kRed : kAmber, "warning", std::move(text)};
}

ExpenseBudgetHintTimer::ExpenseBudgetHintTimer(Check check, std::function<void()> onShownChanged)
    : check_(std::move(check)), onShownChanged_(std::move(onShownChanged)) {}

// Compares with the previous inputs and starts the delay again only on a real change, so calling
// it with unchanged values does not push a waiting check back.
void ExpenseBudgetHintTimer::update(const BudgetHintInputs& inputs) {
  if (last_) {
    const auto sameDay = [](const std::optional<Timestamp>& a, const std::optional<Timestamp>& b) {
      // Two missing dates count as the same day, while one missing date is a change. Two times on
      // one local day, such as 09:00 and 17:00, are no change.
      if (!a || !b) return a.has_value() == b.has_value();
      return localDateOf(*a) == localDateOf(*b);
    };
    const bool same = last_->accountId == inputs.accountId && last_->categoryId == inputs.categoryId &&
                      last_->amount == inputs.amount && sameDay(last_->date, inputs.date);
    // The expense id alone starts no check, but it is stored before the early return, because a
    // check still waiting reads last_ when it runs and then sends the newest id.
    last_->expenseId = inputs.expenseId;
    if (same) return;
  }
  // Has to be set before the timer can fire, since run reads last_ without testing it.
  last_ = inputs;
  timer_ = async::Loop::current().startTimer(kDelay, [this] { run(); });
}

void ExpenseBudgetHintTimer::run() {
  // The number is raised before the early return below. Clearing the inputs thereby also outdates
  // a check still under way, whose answer would otherwise bring the hint back.
  const int check = ++latest_;
  // Works on a copy because the category may be dropped below. Dropping it from last_ would make
  // the next update see a changed category and ask again.
  BudgetHintInputs inputs = *last_;
  if ((!inputs.accountId && !inputs.categoryId) || !inputs.date) {
    show({});
    return;
  }
  if (inputs.accountId) inputs.categoryId.reset();  // the account decides the budget line
  async::spawnFor(
      lifetime_.token(), check_(inputs),
      [this, check](std::optional<BudgetCheck> answer) {
        // If check 3 starts while check 2 is waiting, latest_ is 3, and the answer to 2 stops here
        // even when it arrives last.
        if (check != latest_) return;
        if (answer) {
          show({.kind = BudgetHintShown::Kind::answered, .check = std::move(*answer)});
        } else {
          show({.kind = BudgetHintShown::Kind::unavailable});
        }
      },
      "budget check");
}

void ExpenseBudgetHintTimer::show(BudgetHintShown shown) {
  // Stored before the callback runs, so a listener that calls shown() gets the new state.
  shown_ = std::move(shown);
  if (onShownChanged_) onShownChanged_();
}
