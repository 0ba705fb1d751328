#pragma once
// What the expense form decides apart from its views: the reading of the typed amount, the tax split of a
// configured rate, the labels of its choices, the payment method of the paid-from account, the start
// values of each mode, the request body of a save, the budget hint's line, and the timer that asks the
// budget check a moment after the user stops changing its inputs.
//
//   const ExpenseTaxAmounts split = expenseTaxAmounts(_enteredAmount("116"), &vat16Inclusive);
//   // split.net == 100, split.tax == 16, split.gross == 116

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/accounting/budget_records.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "ui/geometry.hpp"
#include "ui/pickers.hpp"

enum class ExpenseFormMode { create, edit, correct };

// ---- amounts ----

// The typed amount (`readTypedNumber`): 0 when it does not read.
double _enteredAmount(std::string_view text);
// "Enter an amount greater than zero" unless the text reads as a number above 0.
std::optional<std::string> _amountValidator(std::string_view text);

// Net, tax and gross of an entered amount. The entered amount is taken to the cent first and the tax is
// rounded to the cent, the net being what is left, so that net and tax always add up to what was typed.
struct ExpenseTaxAmounts {
  double net = 0;
  double tax = 0;
  double gross = 0;
  bool operator==(const ExpenseTaxAmounts&) const = default;
};
ExpenseTaxAmounts expenseTaxAmounts(double entered, const TaxConfiguration* rate);

// ---- choices ----

// The rate's external id (else its code), its name and its rate text, the empty ones left out, joined by
// " - ": "VAT - Standard - 16.50%".
std::string _taxRateLabel(const TaxConfiguration& rate);
// The tax preview's line for the chosen rate: its name and percentage ("Standard at 16.50%", "16,50%" where
// the business writes decimals with a comma).
std::string _taxPreviewLine(const TaxConfiguration& rate);
// The rates that are active and have an id, as options valued by the id.
std::vector<ui::DropdownOption> taxRateOptions(const std::vector<TaxConfiguration>& rates);
// The listed rate with that id, or none.
const TaxConfiguration* _selectedTax(const std::vector<TaxConfiguration>& rates, std::optional<std::int64_t> id);

std::vector<ui::DropdownOption> categoryOptions(const std::vector<ExpenseCategory>& categories,
                                                const std::optional<ExpenseCategory>& created);
std::vector<ui::DropdownOption> supplierOptions(const std::vector<SupplierListItem>& suppliers);
std::vector<ui::DropdownOption> productOptions(const std::vector<Product>& products);
// The farms, and the preset farm when the list lacks it ("Farm #<id>" without a name).
std::vector<ui::DropdownOption> farmOptions(const std::vector<std::pair<std::int64_t, std::string>>& farms,
                                            std::optional<std::int64_t> farmId, const std::string& farmName);

// The active expense accounts, and the active cash or bank asset accounts money is paid from.
std::vector<Account> expenseAccountsOf(const std::vector<Account>& accounts);
std::vector<Account> paymentAccountsOf(const std::vector<Account>& accounts);
std::vector<ui::DropdownOption> accountOptions(const std::vector<Account>& accounts);

// "cash", "bank_transfer" or "mobile_money" for the paid-from account among `accounts` (none loaded, or
// no match: "cash"). An account that says whether it is mobile money decides by that; without the flag a
// cash account that is no bank account is "cash", and any other account is "mobile_money" when its code
// and name name a mobile wallet.
std::string _paymentMethodFor(const std::vector<Account>* accounts, std::optional<std::int64_t> accountId);

// Text values as integers, for ids kept in "custom_fields": a whole number, or a text of one.
std::optional<std::int64_t> customFieldId(const nlohmann::json& value);

// ---- start values and the request body ----

struct ExpenseFormValues {
  std::string description = {};
  std::string amountText = {};
  std::string reference = {};
  std::string notes = {};
  std::optional<Timestamp> date = {};  // none: the user has to choose one
  std::optional<std::int64_t> categoryId = {};
  std::optional<std::int64_t> supplierId = {};
  std::optional<std::int64_t> productId = {};
  std::optional<std::int64_t> farmId = {};
  std::optional<std::int64_t> expenseAccountId = {};
  std::optional<std::int64_t> paidFromAccountId = {};
  std::optional<std::int64_t> taxRateId = {};
  bool paidAlready = true;
};

ExpenseFormMode expenseFormModeOf(const std::optional<Expense>& expense, const std::optional<std::string>& reason);
// The values a form opens with. An expense whose stored date did not read opens without a date.
ExpenseFormValues expenseFormStart(const std::optional<Expense>& expense, ExpenseFormMode mode,
                                   std::optional<std::int64_t> presetFarmId, Timestamp now);

struct ExpenseSaveInputs {
  ExpenseFormMode mode = ExpenseFormMode::create;
  const ExpenseFormValues* values = nullptr;
  const Expense* expense = nullptr;  // edit and correct
  std::optional<std::string> correctionReason = {};
  const nlohmann::json* tags = nullptr;  // an object; new expenses only
  const TaxConfiguration* tax = nullptr;
  std::string paymentMethod = "cash";
};
// The body of the create or update; the date must be set.
nlohmann::json expenseSaveBody(const ExpenseSaveInputs& inputs);

// ---- budget hint ----

struct BudgetHintInputs {
  std::optional<std::int64_t> accountId = {};
  std::optional<std::int64_t> categoryId = {};
  std::optional<Timestamp> date = {};
  double amount = 0;
  std::optional<std::int64_t> expenseId = {};
};

// What the hint shows: nothing, "Budget check unavailable" (a check that got no answer), or an answer.
struct BudgetHintShown {
  enum class Kind { nothing, unavailable, answered };
  Kind kind = Kind::nothing;
  BudgetCheck check = {};
};

struct BudgetHintLine {
  ui::Color color = {};
  std::string icon = {};
  std::string text = {};
};
// The line of the shown state, none when nothing shows (no budget applies, or its control is "none").
std::optional<BudgetHintLine> budgetHintLine(const BudgetHintShown& shown);

// Runs the budget check 500 ms after the last change of the account, the category, the amount or the
// date's day, and keeps what to show. Only the answer of the latest check is shown: one that arrives
// after a later check started, or after the timer is gone, is dropped. A check with neither account nor
// category clears the hint without asking.
class ExpenseBudgetHintTimer {
 public:
  static constexpr async::Duration kDelay = std::chrono::milliseconds(500);
  using Check = std::function<async::Task<std::optional<BudgetCheck>>(BudgetHintInputs)>;

  ExpenseBudgetHintTimer(Check check, std::function<void()> onShownChanged);

  // The first inputs schedule a check; later ones only when they differ from the previous ones.
  void update(const BudgetHintInputs& inputs);
  const BudgetHintShown& shown() const { return shown_; }
  bool pending() const { return timer_.active(); }

 private:
  void run();
  void show(BudgetHintShown shown);

  Check check_;
  std::function<void()> onShownChanged_;
  std::optional<BudgetHintInputs> last_;
  BudgetHintShown shown_;
  async::ScopedTimer timer_;
  int latest_ = 0;  // raised by every check; the answer of an older one is dropped
  async::Lifetime lifetime_;
};
