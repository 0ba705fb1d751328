#pragma once
// The decisions of the service form and the service record dialog, apart from their widgets: the field
// readers and validators, the texts of amounts and codes, the category and tax choices, the record's tax
// and total, and the bodies the saves send. The dialogs read their fields into the values below and ask
// these functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/services/service_models.hpp"
#include "data/models/tenant/tax_configuration.hpp"

namespace services_form {

// "In Progress" for "in_progress": underscores as blanks, each word capitalised; blank gives "".
std::string titleCase(std::string_view text);


// Validators: the message under the field, or none when the text is accepted. Amounts read under the
// business's separators with a currency mark allowed around them (`readTypedAmount`); a text that does not
// read is refused ("Enter a valid amount"; a quantity "Quantity must be greater than zero").
using Refusal = std::optional<std::string>;
Refusal required(std::string_view text);
Refusal nonNegativeMoney(std::string_view text);
Refusal optionalNonNegativeMoney(std::string_view text);
Refusal optionalWholeNumber(std::string_view text);
Refusal positiveNumber(std::string_view text);

// "0" for zero, "12" for a whole amount, else two decimals ("12.50"; "12,50" where the business writes
// decimals with a comma), as a field shows it for editing.
std::string decimalText(double amount);
// Upper case, every run of characters other than A-Z and 0-9 one "_", none at either end; else `fallback`.
std::string codeFromLabel(std::string_view text, std::string_view fallback = "SVC");

// The six modules a service or a record may come from: label and stored value.
struct SourceEntry {
  const char* label;
  const char* value;
};
inline constexpr SourceEntry kSourceEntries[] = {{"General", "services"},     {"Pharmacy", "pharmacy"},
                                                 {"Salon", "salon"},          {"Health", "health"},
                                                 {"Agribusiness", "agribusiness"}, {"Logistics", "logistics"}};

// ---- the service form ----

// The category standing for an edited service's own: its id, or (without one) the same negative id the
// repository gives a category known only by its trimmed name.
ServiceCategory placeholderCategory(const BusinessService& service);
// The tax stored on a service, as a configuration.
TaxConfiguration placeholderTax(const BusinessService& service, Timestamp now);

// What "Service category" shows: the chosen category, else (editing) the listed match or the placeholder.
std::optional<ServiceCategory> categoryValue(const std::optional<ServiceCategory>& chosen,
                                             const BusinessService* editing,
                                             const std::vector<ServiceCategory>& categories);
// The options: the value first when no listed category has its id, then the list.
std::vector<ServiceCategory> categoryOptions(const std::optional<ServiceCategory>& value,
                                             const std::vector<ServiceCategory>& categories);

// The active rates among `rates`.
std::vector<TaxConfiguration> activeRates(const std::vector<TaxConfiguration>& rates);
// What "Business tax" shows (none while tax free).
std::optional<TaxConfiguration> taxValue(bool isTaxExempt, const std::optional<TaxConfiguration>& chosen,
                                         const BusinessService* editing, const std::vector<TaxConfiguration>& rates);
// "A - VAT (16.50%)", "Levy (3%)".
std::string taxRateLabel(const TaxConfiguration& rate);
// Ids equal and codes equal.
bool sameTax(const TaxConfiguration& a, const TaxConfiguration& b);
// The rate chosen when "Tax free" is turned off: the first default one, else the first; none for no rates.
std::optional<TaxConfiguration> defaultRate(const std::vector<TaxConfiguration>& rates);

struct ServiceFormValues {
  const BusinessService* editing = nullptr;
  std::string name, code, categoryText = "General", description, price = "0", cost = "0", taxRateText = "0",
                             duration = "0";
  std::optional<ServiceCategory> category;
  std::optional<TaxConfiguration> tax;
  // "Business tax" or "Tax free" was changed since the dialog opened.
  bool taxTouched = false;
  std::string sourceModule = "services";
  bool isBillable = true, isActive = true, isTaxExempt = false, requiresAppointment = false, requiresStaff = false;

  // The state a dialog opens with, empty or from the edited service.
  static ServiceFormValues start(const BusinessService* editing, Timestamp now);
};

// The service a save sends; an edited service whose tax was not touched keeps its stored tax.
BusinessService serviceFromForm(const ServiceFormValues& values);

// ---- the service record dialog ----

struct RecordFormValues {
  std::optional<BusinessService> service;
  std::optional<std::int64_t> customerId;
  std::string walkInName, quantity = "1", unitPrice = "0", discount = "0", taxAmount = "0", sourceReference, notes;
  std::optional<Date> scheduledDate;
  std::string status = "completed";
  std::string sourceModule = "services";
};

// The statuses: label and stored value.
inline constexpr SourceEntry kRecordStatuses[] = {
    {"Scheduled", "scheduled"}, {"In progress", "in_progress"}, {"Completed", "completed"}, {"Cancelled", "cancelled"}};

// The tax of the record from its service, rounded to cents; 0 without a taxed service.
double recordTax(const RecordFormValues& values);
// Quantity × unit price − discount, plus the tax unless the service's tax is inclusive; rounded to cents.
double recordTotal(const RecordFormValues& values);
// The refusal of a discount above quantity × unit price, besides the discount's own validator.
Refusal discountWithinSubtotal(const RecordFormValues& values);
// The body of the record's create; `now` becomes "completed_at" for a completed record. Times go as local
// dates and times without zone designator.
nlohmann::ordered_json recordBody(const RecordFormValues& values, Timestamp now);

}  // namespace services_form
