/*
 * Turns services and their recorded sales into editable text and back again, with checks on the
 * typed text in between. For the service form, a stored service becomes form values, its category
 * and tax are matched against the loaded lists or stood in for by placeholders, and the edited
 * values become a service again. For the record dialog, quantity, price, discount and tax text are
 * worked into a tax, a total and a JSON body. The checks return a message to refuse and an empty
 * result to accept. They must run before the conversions, which read unreadable amounts as 0
 * instead of failing.
 */
#include "screens/services/service_form_rules.hpp"

#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/stable_hash.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"

namespace services_form {

namespace {

bool isBlank(std::string_view text) { return trimView(text).empty(); }

// An external id wins over the rate's own code unless it is missing or blank. The result is a
// view, so callers copy it into a string before the rate can go away.
std::string_view externalOrCode(const TaxConfiguration& rate) {
  if (rate.externalRateId && !isBlank(*rate.externalRateId)) return trimView(*rate.externalRateId);
  return trimView(rate.code);
}

// A money or quantity field's amount (`readTypedAmount`, a currency mark allowed around it); 0 for a blank
// text. The validators refuse a text that does not read before anything is saved.
double amountOrZero(std::string_view text) { return readTypedAmount(text).value_or(0); }

}  // namespace

// Underscores count as spaces, runs of whitespace shrink to one space and the rest of each word is
// lowered: "HAIR_cut  deluxe" gives "Hair Cut Deluxe".
std::string titleCase(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced)
    if (c == '_') c = ' ';
  const std::string_view trimmed = trimView(spaced);
  std::string out;
  bool wordStart = true;
  for (char c : trimmed) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte)) {
      wordStart = true;
      continue;
    }
    // The space is written when the next word starts, not when whitespace is met, so repeated gaps
    // add just one.
    if (wordStart && !out.empty()) out += ' ';
    out += static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
    wordStart = false;
  }
  return out;
}

Refusal required(std::string_view text) {
  if (isBlank(text)) return "Enter the service name";
  return std::nullopt;
}

// Differs from the optional check only in refusing a blank text; zero is accepted by both.
Refusal nonNegativeMoney(std::string_view text) {
  if (isBlank(text)) return "Enter an amount";
  return optionalNonNegativeMoney(text);
}

Refusal optionalNonNegativeMoney(std::string_view text) {
  if (isBlank(text)) return std::nullopt;
  const std::optional<double> amount = readTypedAmount(text);
  if (!amount) return "Enter a valid amount";
  if (*amount < 0) return "Amount cannot be negative";
  return std::nullopt;
}

Refusal optionalWholeNumber(std::string_view text) {
  if (isBlank(text)) return std::nullopt;
  const auto number = readTypedWholeNumber(text);
  if (!number || *number < 0) return "Enter a valid whole number";
  return std::nullopt;
}

// Zero is refused here, unlike in the money checks, and unreadable text shares the same message.
Refusal positiveNumber(std::string_view text) {
  if (isBlank(text)) return "Enter a quantity";
  const std::optional<double> quantity = readTypedAmount(text);
  if (!quantity || *quantity <= 0) return "Quantity must be greater than zero";
  return std::nullopt;
}

// Whole amounts lose their decimals, so 20.0 gives "20", while 12.5 goes through the two-decimal
// text.
std::string decimalText(double amount) {
  if (amount == 0) return "0";
  // The size limit keeps the cast within the range of long long; infinity also equals its own
  // truncation and is stopped by it.
  if (amount == std::trunc(amount) && std::fabs(amount) < 1e15) return fmt::format("{}", static_cast<long long>(amount));
  return inTypedForm(twoDecimalText(amount));
}

std::string codeFromLabel(std::string_view text, std::string_view fallback) {
  // The leading :: is needed: without it the call would find this very function and recurse
  // without end.
  return ::codeFromLabel(text, fallback);
}

// ---- the service form ----

ServiceCategory placeholderCategory(const BusinessService& service) {
  ServiceCategory category;
  // Without a stored id, one is derived from the trimmed category name, so that categoryOptions
  // has an id to compare.
  category.id = service.categoryId ? *service.categoryId : stableNegativeId(trimText(service.category));
  category.name = service.category;
  category.code = codeFromLabel(service.category, "SERVICE_CATEGORY");
  category.description = "";
  category.isActive = true;
  category.serviceCount = 0;
  return category;
}

// Builds a configuration from the tax details saved on the service, so a rate that is no longer in
// the list can still be shown and kept.
TaxConfiguration placeholderTax(const BusinessService& service, Timestamp now) {
  TaxConfiguration tax;
  tax.id = service.taxConfigurationId;
  tax.name = service.taxRateName.empty() ? "Saved tax" : service.taxRateName;
  tax.code = service.taxRateCode;
  tax.taxType = "vat";
  tax.rate = service.taxRate;
  tax.isCompound = false;
  tax.isInclusive = service.taxIsInclusive;
  tax.applyTo = "all";
  tax.isDefault = false;
  tax.isActive = true;
  tax.displayOnReceipt = true;
  tax.createdAt = now;
  tax.updatedAt = now;
  return tax;
}

// The user's choice comes first, then a listed category matching the edited service by id or by
// name ignoring case, then a placeholder. A new service with no choice has no category.
std::optional<ServiceCategory> categoryValue(const std::optional<ServiceCategory>& chosen,
                                             const BusinessService* editing,
                                             const std::vector<ServiceCategory>& categories) {
  if (chosen) return chosen;
  if (!editing) return std::nullopt;
  for (const auto& category : categories) {
    if ((editing->categoryId && category.id == *editing->categoryId) ||
        equalsIgnoringCase(category.name, editing->category))
      return category;
  }
  if (isBlank(editing->category)) return std::nullopt;
  return placeholderCategory(*editing);
}

// Puts the current value in front when no listed category has its id, so the selection is always
// among the options.
std::vector<ServiceCategory> categoryOptions(const std::optional<ServiceCategory>& value,
                                             const std::vector<ServiceCategory>& categories) {
  std::vector<ServiceCategory> options;
  if (value) {
    bool listed = false;
    for (const auto& category : categories) listed = listed || category.id == value->id;
    if (!listed) options.push_back(*value);
  }
  options.insert(options.end(), categories.begin(), categories.end());
  return options;
}

std::vector<TaxConfiguration> activeRates(const std::vector<TaxConfiguration>& rates) {
  std::vector<TaxConfiguration> active;
  for (const auto& rate : rates)
    if (rate.isActive) active.push_back(rate);
  return active;
}

// Exemption overrides even an explicit choice. After that comes the choice, then the first listed
// rate that fits the edited service, then a placeholder.
std::optional<TaxConfiguration> taxValue(bool isTaxExempt, const std::optional<TaxConfiguration>& chosen,
                                         const BusinessService* editing, const std::vector<TaxConfiguration>& rates) {
  if (isTaxExempt) return std::nullopt;
  if (chosen) return chosen;
  if (!editing) return std::nullopt;
  const std::string_view storedCode = editing->taxRateCode;
  for (const auto& rate : rates) {
    if (editing->taxConfigurationId && rate.id == editing->taxConfigurationId) return rate;
    // The stored code may be either kind, because serviceFromForm saves the external id when there
    // is one. The empty check stops a service without a code from matching a rate whose code is
    // empty too.
    if (!storedCode.empty() && (equalsIgnoringCase(rate.code, storedCode) ||
                                (rate.externalRateId && equalsIgnoringCase(*rate.externalRateId, storedCode))))
      return rate;
    if (rate.rate == editing->taxRate && rate.name == editing->taxRateName) return rate;
  }
  // A service with no positive rate and no code has no tax to stand in for; a stored rate of 7.5
  // that matches nothing still gets a placeholder.
  if (!(editing->taxRate > 0) && storedCode.empty()) return std::nullopt;
  return placeholderTax(*editing, currentTimestamp());
}

// A rate named "Standard" with code "A" and rate 20 reads "A - Standard (20%)"; without a code the
// prefix and dash are dropped.
std::string taxRateLabel(const TaxConfiguration& rate) {
  std::string label(externalOrCode(rate));
  if (!label.empty()) label += " - ";
  label += rate.name + " (" + decimalText(rate.rate) + "%)";
  return label;
}

// The id alone is not enough, since placeholders can lack one and then differ only by code.
bool sameTax(const TaxConfiguration& a, const TaxConfiguration& b) { return a.id == b.id && a.code == b.code; }

std::optional<TaxConfiguration> defaultRate(const std::vector<TaxConfiguration>& rates) {
  for (const auto& rate : rates)
    if (rate.isDefault) return rate;
  // With no default marked, the first rate is used; the empty check must come first because
  // front() on an empty vector is undefined.
  if (rates.empty()) return std::nullopt;
  return rates.front();
}

// Keeps the pointer to the edited service, which must outlive the values because serviceFromForm
// reads it again. With no service, the defaults of ServiceFormValues stand.
ServiceFormValues ServiceFormValues::start(const BusinessService* editing, Timestamp now) {
  ServiceFormValues values;
  values.editing = editing;
  if (!editing) return values;
  const BusinessService& s = *editing;
  values.name = s.name;
  values.code = s.code;
  values.categoryText = s.category;
  values.description = s.description;
  values.price = decimalText(s.price);
  values.cost = decimalText(s.cost);
  values.taxRateText = decimalText(s.taxRate);
  values.duration = fmt::format("{}", s.durationMinutes);
  // Only a stored id yields a category object; otherwise the name lives on in categoryText, which
  // serviceFromForm falls back to.
  if (s.categoryId) values.category = placeholderCategory(s);
  if (s.taxConfigurationId) values.tax = placeholderTax(s, now);
  values.sourceModule = s.sourceModule.empty() ? "services" : s.sourceModule;
  values.isBillable = s.isBillable;
  values.isActive = s.isActive;
  values.isTaxExempt = s.isTaxExempt;
  values.requiresAppointment = s.requiresAppointment;
  values.requiresStaff = s.requiresStaff;
  return values;
}

BusinessService serviceFromForm(const ServiceFormValues& v) {
  BusinessService s;
  s.id = v.editing ? v.editing->id : 0;
  s.name = trimText(v.name);
  // A blank code is derived from the trimmed name, so the name has to be set first.
  s.code = codeFromLabel(isBlank(v.code) ? std::string_view(s.name) : std::string_view(v.code), "SVC");
  if (v.category && v.category->id != 0) s.categoryId = v.category->id;
  s.category = trimText(v.category ? std::string_view(v.category->name) : std::string_view(v.categoryText));
  s.description = trimText(v.description);
  s.price = amountOrZero(v.price);
  s.cost = amountOrZero(v.cost);
  if (v.editing && !v.taxTouched && !v.tax) {
    // Nothing about the tax changed and no configuration stands for it: the stored tax goes back as it was.
    const BusinessService& stored = *v.editing;
    s.taxConfigurationId = stored.taxConfigurationId;
    s.taxRateName = stored.taxRateName;
    s.taxRateCode = stored.taxRateCode;
    s.taxCategory = stored.taxCategory.empty() ? stored.taxRateCode : stored.taxCategory;
    s.taxIsInclusive = stored.taxIsInclusive;
    // Exemption clears the rate but leaves the stored tax name and code in place.
    s.taxRate = v.isTaxExempt ? 0 : stored.taxRate;
  } else {
    const TaxConfiguration* tax = v.isTaxExempt || !v.tax ? nullptr : &*v.tax;
    if (tax) {
      s.taxConfigurationId = tax->id;
      s.taxRateName = tax->name;
      s.taxRateCode = std::string(externalOrCode(*tax));
      s.taxCategory = s.taxRateCode;
      s.taxIsInclusive = tax->isInclusive;
    }
    // Exemption gives 0, a chosen configuration gives its own rate, and with neither the typed
    // rate counts.
    s.taxRate = v.isTaxExempt ? 0 : tax ? tax->rate : amountOrZero(v.taxRateText);
  }
  const auto minutes = readTypedWholeNumber(v.duration);
  // Unreadable or negative minutes are stored as 0.
  s.durationMinutes = minutes && *minutes >= 0 ? *minutes : 0;
  s.isBillable = v.isBillable;
  s.isActive = v.isActive;
  s.isTaxExempt = v.isTaxExempt;
  s.requiresAppointment = v.requiresAppointment;
  s.requiresStaff = v.requiresStaff;
  s.sourceModule = v.sourceModule;
  s.incomeAccountName = "";
  return s;
}

// ---- the service record dialog ----

namespace {

// A blank, unreadable or non-positive quantity counts as one, so the sums show a usable figure
// while the user is still typing.
double quantityOrOne(const RecordFormValues& v) {
  const double quantity = amountOrZero(v.quantity);
  return quantity > 0 ? quantity : 1;
}

bool taxInclusive(const RecordFormValues& v) { return v.service && v.service->taxIsInclusive; }

}  // namespace

// For 2 × 50 less a discount of 10, the net is 90. At 20 percent, an exclusive tax adds 18, while
// an inclusive one is the 15 already contained in the 90 (90 - 90 / 1.2).
double recordTax(const RecordFormValues& v) {
  if (!v.service || v.service->isTaxExempt || !(v.service->taxRate > 0)) return 0;
  double net = quantityOrOne(v) * amountOrZero(v.unitPrice) - amountOrZero(v.discount);
  // A discount above the subtotal gives no negative tax; the negated comparison also turns a NaN
  // into 0.
  if (!(net > 0)) net = 0;
  const double rate = v.service->taxRate;
  const double tax = v.service->taxIsInclusive ? net - net / (1 + rate / 100) : net * rate / 100;
  return tax > 0 ? roundMoney(tax) : 0;
}

// Adds the tax text as it stands in the form, not a fresh recordTax result, so an edited tax
// counts. Inclusive tax is already in the price: the example above totals 108 when exclusive and
// 90 when inclusive.
double recordTotal(const RecordFormValues& v) {
  double total = quantityOrOne(v) * amountOrZero(v.unitPrice) - amountOrZero(v.discount);
  if (!taxInclusive(v)) total += amountOrZero(v.taxAmount);
  return roundMoney(total);
}

Refusal discountWithinSubtotal(const RecordFormValues& v) {
  // The subtotal is rounded before comparing, and a discount equal to it passes. With a blank
  // quantity and a price of 40, a discount of 50 is refused.
  if (amountOrZero(v.discount) > roundMoney(quantityOrOne(v) * amountOrZero(v.unitPrice)))
    return "Discount cannot exceed quantity \u00d7 unit price";
  return std::nullopt;
}

// Optional fields are left out of the body when unset or blank, not sent as null or empty text.
// Without a service, the id is 0 and the record is billable.
nlohmann::ordered_json recordBody(const RecordFormValues& v, Timestamp now) {
  nlohmann::ordered_json body;
  const std::int64_t serviceId = v.service ? v.service->id : 0;
  body["service"] = serviceId;
  body["service_id"] = serviceId;
  if (v.customerId) {
    body["customer"] = *v.customerId;
    body["customer_id"] = *v.customerId;
  }
  // A chosen customer takes precedence, so a leftover walk-in name is not sent beside it.
  if (!v.customerId && !isBlank(v.walkInName)) body["walk_in_customer_name"] = trimText(v.walkInName);
  body["status"] = v.status;
  body["source_module"] = v.sourceModule;
  if (!isBlank(v.sourceReference)) body["source_reference"] = trimText(v.sourceReference);
  body["quantity"] = amountOrZero(v.quantity);
  body["unit_price"] = amountOrZero(v.unitPrice);
  body["discount_amount"] = amountOrZero(v.discount);
  body["tax_amount"] = amountOrZero(v.taxAmount);
  body["total_amount"] = recordTotal(v);
  body["is_billable"] = v.service ? v.service->isBillable : true;
  // Only a date is chosen, so the time sent is the start of that day in local time.
  if (v.scheduledDate) body["scheduled_at"] = formatLocalDateTime(localMidnight(*v.scheduledDate));
  // The completion time is the caller's now, sent only with the completed status.
  if (v.status == "completed") body["completed_at"] = formatLocalDateTime(now);
  if (!isBlank(v.notes)) body["notes"] = trimText(v.notes);
  return body;
}

}  // namespace services_form
