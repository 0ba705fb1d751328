/*
 * Turns loaded expense, claim and category records, and raw dashboard JSON, into the lists, texts
 * and decisions a screen can show, without drawing anything. The functions keep no state between
 * calls and take the current time as an argument where they need it. filterExpenses fixes the
 * query and the date bounds once, then puts the rows through the choices, expensePassesReview and
 * the search. For categories, categoryKey decides which names count as alike,
 * findDuplicateCategories groups by that key, and duplicateMerge picks source and target from one
 * group. The chart readers share expenseRowValue, so rows naming their amount differently are read
 * alike.
 */
#include "screens/expenses/expense_review.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <map>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "screens/expenses/expense_widgets.hpp"

using json = nlohmann::json;

namespace {

bool isAll(std::string_view value) { return value == "all"; }

// The blanks between fields keep a search word from matching across a seam: number "A1" and
// description "2 tyres" give "a1 2 tyres", in which "a12" is not found. The whole text is
// lower-cased because filterExpenses lower-cases the query as well.
std::string searchTextOf(const Expense& expense) {
  const std::string* parts[] = {&expense.expenseNumber, &expense.description, &expense.categoryName};
  std::string text;
  for (const std::string* part : parts) {
    text += *part;
    text += ' ';
  }
  text += expense.supplierName.value_or("");
  text += ' ';
  text += expense.productName.value_or("");
  for (const std::string* part : {&expense.reference, &expense.notes, &expense.accountName, &expense.paidFromAccountName}) {
    text += ' ';
    text += *part;
  }
  return lowerText(text);
}

// The method is read through expensePaymentLabel, the same text filterExpenses compares, so a
// change on one side has to reach the other or a chosen method would stop matching its rows.
std::string optionValue(const Expense& expense, ExpenseOptionField field) {
  switch (field) {
    case ExpenseOptionField::category: return expense.categoryName;
    case ExpenseOptionField::method: return expensePaymentLabel(expense);
    case ExpenseOptionField::supplier: return expense.supplierName.value_or("");
  }
  return {};
}

// Reads a loosely typed field as text. A container that is not an object, a missing key and a null
// all give an empty string, which callers treat as "not there". A value of another type comes back
// as its JSON text, so the number 12 reads "12".
std::string textOfField(const json& fields, const char* key) {
  if (!fields.is_object()) return {};
  const auto found = fields.find(key);
  if (found == fields.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// The separator is written only after earlier text, so an empty part leaves no stray dash: an
// empty code and "Petty cash" give just "Petty cash".
std::string joinNonEmpty(std::initializer_list<std::string> parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string stampText(const std::optional<Timestamp>& stamp) { return stamp ? formatExpenseStamp(*stamp) : ""; }

}  // namespace

std::string expensePaymentLabel(const Expense& expense) {
  if (!expense.paymentMethodDisplay.empty()) return expense.paymentMethodDisplay;
  return _humanLabel(expense.paymentMethod);
}

// "all" and any unknown preset fall through to the last return, which leaves both sides open, so
// filterExpenses drops no row for its date.
ExpensePeriod expensePeriodBounds(std::string_view preset, Timestamp now) {
  using namespace std::chrono;
  const Date today = localDateOf(now);
  if (preset == "this_month") {
    // `last` resolves to the real final day of the month, so February gives 28 or 29 without a
    // table of lengths.
    const year_month_day last{today.year() / today.month() / std::chrono::last};
    return {localMidnight(today.year() / today.month() / 1), localMidnight(last)};
  }
  // 2592000 seconds are 30 days of 86400, counted back from the start of today and not from `now`.
  // On 15 March of a non-leap year, with no clock change in between, the range opens on 13
  // February.
  if (preset == "last_30") return {localMidnight(today) - seconds{2592000}, now};
  if (preset == "this_year") return {localMidnight(today.year() / January / 1), localMidnight(today.year() / December / 31)};
  if (preset == "last_year") {
    const year previous = today.year() - years{1};
    return {localMidnight(previous / January / 1), localMidnight(previous / December / 31)};
  }
  return {};
}

// A supplier that is absent and one made only of blanks both count as missing. "all" and unknown
// names reach the final return and pass, so a new review choice filters nothing until it has a
// line here.
bool expensePassesReview(const Expense& expense, std::string_view review) {
  if (review == "taxable") return expense.taxAmount > 0;
  if (review == "missing_supplier") return trimView(expense.supplierName.value_or("")).empty();
  if (review == "product_related") return !trimView(expense.productName.value_or("")).empty();
  if (review == "high_value") return expense.totalAmount >= kHighValueThreshold;
  return true;
}

std::vector<Expense> filterExpenses(const std::vector<Expense>& rows, const ExpenseReviewFilters& filters, Timestamp now) {
  const std::string query = lowerText(trimView(filters.search));
  const ExpensePeriod period = expensePeriodBounds(filters.period, now);
  std::vector<Expense> shown;
  for (const Expense& row : rows) {
    if (!isAll(filters.category) && row.categoryName != filters.category) continue;
    if (!isAll(filters.method) && expensePaymentLabel(row) != filters.method) continue;
    if (!isAll(filters.supplier) && row.supplierName.value_or("") != filters.supplier) continue;
    if (period.start && row.expenseDate < *period.start) continue;
    if (period.end && row.expenseDate > *period.end) continue;
    if (!expensePassesReview(row, filters.review)) continue;
    // The search comes last because it builds a joined, lower-cased copy of the row's text, a cost
    // that rows already ruled out do not cause. A query of blanks was trimmed to nothing above and
    // keeps every row that got this far.
    if (!query.empty() && searchTextOf(row).find(query) == std::string::npos) continue;
    shown.push_back(row);
  }
  return shown;
}

std::vector<std::string> expenseFilterOptions(const std::vector<Expense>& rows, ExpenseOptionField field) {
  std::map<std::string, std::string> byLower;  // sorted by the lower-cased value
  for (const Expense& row : rows) {
    std::string value = trimText(optionValue(row, field));
    if (value.empty()) continue;
    // try_emplace leaves an existing entry alone, which is what keeps the first spelling: " Fuel
    // ", "fuel" and "Rent" give "Fuel" and "Rent". std::move is only a cast here; the string is
    // taken inside the call, after its lower-cased key has been computed.
    byLower.try_emplace(lowerText(value), std::move(value));
  }
  std::vector<std::string> options;
  options.reserve(byLower.size());
  for (auto& entry : byLower) options.push_back(std::move(entry.second));
  return options;
}

int activeExpenseFilterCount(const ExpenseReviewFilters& filters) {
  int count = trimView(filters.search).empty() ? 0 : 1;
  for (const std::string* choice : {&filters.category, &filters.method, &filters.supplier, &filters.period, &filters.review}) {
    if (!isAll(*choice)) ++count;
  }
  return count;
}

// Each "_" becomes its own blank, so "in_review" gives "In Review" and a doubled "_" gives two
// blanks, unlike _humanLabel, which merges runs. Letters after the first of a piece keep their
// case.
std::string statusChipLabel(std::string_view key) {
  std::string label;
  bool start = true;
  for (const char c : key) {
    if (c == '_') {
      label += ' ';
      start = true;
      continue;
    }
    label += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    start = false;
  }
  return label;
}

// ---- row menus ----

bool expenseIsEditable(std::string_view status) { return status == "draft" || status == "submitted" || status == "rejected"; }
// No status is both editable and correctable, and "cancelled" is neither.
bool expenseIsCorrectable(std::string_view status) { return status == "approved" || status == "paid"; }

// The "workflow:" prefix keeps a transition that happens to be named "edit" apart from the fixed
// "edit" key. What follows the prefix is the action's exact name, the text findWorkflowAction
// compares.
std::vector<ExpenseMenuItem> expenseMenuItems(const Expense& expense) {
  std::vector<ExpenseMenuItem> items{{"view", "View details"}};
  for (const WorkflowAction& action : expense.workflowActions) items.push_back({"workflow:" + action.name, action.name});
  if (expenseIsEditable(expense.status)) items.push_back({"edit", "Edit"});
  if (expense.receiptUrl) items.push_back({"receipt", "View receipt"});
  if (expense.status != "cancelled") items.push_back({"attach_receipt", "Attach receipt"});
  if (expense.workflowInstance) items.push_back({"open_workflow", "Approval history"});
  return items;
}

std::vector<ExpenseMenuItem> claimMenuItems(const ExpenseClaim& claim) {
  std::vector<ExpenseMenuItem> items;
  for (const WorkflowAction& action : claim.workflowActions) items.push_back({"workflow:" + action.name, action.name});
  if (claim.workflowInstance) items.push_back({"open_workflow", "Approval history"});
  return items;
}

// ---- workflow steps ----

const WorkflowAction* findWorkflowAction(const std::vector<WorkflowAction>& actions, std::string_view name) {
  // The result points into the caller's vector, so it must not be used after that vector is
  // changed or destroyed; nullptr means that no action has the name.
  for (const WorkflowAction& action : actions) {
    if (action.name == name) return &action;
  }
  return nullptr;
}

WorkflowStepPlan planWorkflowStep(const WorkflowAction& action, std::string_view recordNumber,
                                  bool needsReimbursementMethod) {
  WorkflowStepPlan plan{.confirmLabel = action.name, .askReimbursementMethod = needsReimbursementMethod};
  // A required comment wins over a confirmation: the step gets one dialog, and the action's
  // confirmMessage is then not used. The reimbursement flag is set before this branch and so
  // survives every path.
  if (action.requiresComment) {
    plan.dialog = StepDialog::comment;
    plan.title = action.name + " " + std::string(recordNumber);
    return plan;
  }
  std::string message = action.confirmMessage;
  // Cancelling is confirmed even when the action brings no text of its own. An action "Cancel" on
  // "EXP-7" gets the title "Cancel EXP-7?" and the message "This will cancel EXP-7."
  if (message.empty() && action.toState == "cancelled") message = "This will cancel " + std::string(recordNumber) + ".";
  if (!message.empty()) {
    plan.dialog = StepDialog::confirm;
    plan.title = action.name + " " + std::string(recordNumber) + "?";
    plan.message = std::move(message);
  }
  return plan;
}

bool isOverBudgetRefusal(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr; anything that is not an
    // ApiException ends in the catch-all as "no".
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    // Only the server's refusal of the step (an answer of 4xx) is the budget control's: a failure on the
    // way, a server error or the code's own check is not, whatever its words.
    const std::optional<int> status = error.status();
    if (!status || *status < 400 || *status > 499) return false;
    // With exceptions switched off, a body that is not JSON yields a discarded value, which is not
    // an object, and the decision moves on to the message text.
    const json body = json::parse(error.failure()->response()->body, nullptr, false);
    if (body.is_object()) {
      const auto code = body.find("code");
      if (code != body.end() && code->is_string() && !code->get<std::string>().empty()) {
        // A non-empty code settles the matter either way: a different code returns false even if
        // the message contains "Over budget".
        return code->get<std::string>() == kOverBudgetCode;
      }
    }
    return failureText(error).find("Over budget") != std::string_view::npos;
  } catch (...) {
    return false;
  }
}

// ---- categories ----

std::string categoryKey(std::string_view name) {
  // First pass: everything but letters and digits becomes a blank, and a run of such characters
  // becomes a single one. Bytes are tested one at a time, so the bytes of an accented UTF-8 letter
  // act as separators too.
  std::string spaced;
  for (const char raw : name) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (kept) {
      spaced += c;
    } else if (spaced.empty() || spaced.back() != ' ') {
      spaced += ' ';
    }
  }
  std::string key;
  std::size_t at = 0;
  while (at < spaced.size()) {
    // The last word has no blank after it, so find gives npos and the minimum turns that into the
    // end of the text. A leading blank yields an empty word, which is skipped below.
    const std::size_t end = std::min(spaced.find(' ', at), spaced.size());
    std::string word = spaced.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    // The length test spares short words such as "gas" and "bus". Together with the cut below,
    // "Operating Costs" and "Operations - cost" both become "operat cost" and land in one group.
    if (word.size() > 3 && word.back() == 's') word.pop_back();
    if (startsWith(word, "operat")) word = "operat";
    if (!key.empty()) key += ' ';
    key += word;
  }
  return key;
}

std::vector<std::vector<ExpenseCategory>> findDuplicateCategories(const std::vector<ExpenseCategory>& categories) {
  // The map iterates in key order, so the order in which keys first occur is remembered
  // separately.
  std::vector<std::string> order;
  std::map<std::string, std::vector<ExpenseCategory>> groups;
  for (const ExpenseCategory& category : categories) {
    std::string key = categoryKey(category.name);
    auto [found, added] = groups.try_emplace(key);
    if (added) order.push_back(key);
    found->second.push_back(category);
  }
  std::vector<std::vector<ExpenseCategory>> duplicates;
  for (const std::string& key : order) {
    // Each key stands in `order` once, so a group that has been moved from is not read again.
    if (groups[key].size() > 1) duplicates.push_back(std::move(groups[key]));
  }
  return duplicates;
}

// Any filter other than "active" and "inactive" lets both kinds through. A blank query matches
// everything, and otherwise a hit in one of the three texts is enough.
bool categoryPasses(const ExpenseCategory& category, std::string_view filter, std::string_view query) {
  if (filter == "active" && !category.isActive) return false;
  if (filter == "inactive" && category.isActive) return false;
  const std::string wanted = lowerText(trimView(query));
  if (wanted.empty()) return true;
  for (const std::string* text : {&category.name, &category.code, &category.accountName}) {
    if (lowerText(*text).find(wanted) != std::string::npos) return true;
  }
  return false;
}

std::vector<ExpenseCategory> mergeCandidates(const std::vector<ExpenseCategory>& categories, std::int64_t sourceId) {
  std::vector<ExpenseCategory> candidates;
  for (const ExpenseCategory& category : categories) {
    if (category.id != sourceId) candidates.push_back(category);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const ExpenseCategory& a, const ExpenseCategory& b) {
    return lowerText(a.name) < lowerText(b.name);
  });
  return candidates;
}

// Returns {source, target}. The group must not be empty, since front and back are read unchecked.
// With counts 2, 9 and 2 the order becomes 9, 2, 2: the target is the one with 9 and the source is
// the later of the two with 2.
std::pair<ExpenseCategory, ExpenseCategory> duplicateMerge(const std::vector<ExpenseCategory>& group) {
  std::vector<ExpenseCategory> ordered = group;
  std::stable_sort(ordered.begin(), ordered.end(), [](const ExpenseCategory& a, const ExpenseCategory& b) {
    return a.expenseCount > b.expenseCount;
  });
  return {ordered.back(), ordered.front()};
}

std::string categorySubtitle(const ExpenseCategory& category, bool flagged) {
  std::vector<std::string> parts{std::to_string(category.expenseCount) + " expense(s)"};
  // Without a name the code stands alone; without a code the joined text starts with a blank,
  // which the trim below removes. A full line reads "3 expense(s) - 6100 Fuel - switched off -
  // possible duplicate".
  std::string account = category.accountName.empty() ? category.accountCode : category.accountCode + " " + category.accountName;
  if (!trimView(account).empty()) parts.push_back(trimText(account));
  if (!category.isActive) parts.push_back("switched off");
  if (flagged) parts.push_back("possible duplicate");
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : " - ") + part;
  return out;
}

// ---- dashboard charts ----

double expenseRowValue(const json& row) {
  if (!row.is_object()) return 0;
  // The order of the keys is their priority. The first one that is present and not null ends the
  // search, even when its value is 0, so {"total_amount": 0, "count": 4} gives 0 and not 4.
  for (const char* key : {"total_amount", "gross_amount", "amount", "total", "count"}) {
    const auto found = row.find(key);
    if (found != row.end() && !found->is_null()) return _asDouble(*found);
  }
  return 0;
}

std::string expenseRowLabel(const json& row, std::string_view preferredKey) {
  if (row.is_object()) {
    // The copy supplies the terminating zero that a string_view does not promise, and it must
    // outlive the loop because the key list holds only its pointer.
    const std::string preferred(preferredKey);
    for (const char* key : {preferred.c_str(), "name", "label", "category_name", "status_display"}) {
      const auto found = row.find(key);
      if (found == row.end() || found->is_null()) continue;
      return trimText(found->is_string() ? found->get<std::string>() : found->dump());
    }
  }
  return "Other";
}

std::vector<ExpenseChartPoint> expenseTrendPoints(const std::vector<json>& rows, Timestamp now) {
  std::vector<ExpenseChartPoint> points;
  for (const json& row : rows) {
    Timestamp month = now;
    if (row.is_object()) {
      const std::string text = textOfField(row, "month");
      // A year and month alone ("2026-03") does not read.
      if (text.size() >= 10) {
        // Text that is long enough but does not parse also leaves the month at `now`, so the row
        // keeps its point and its amount.
        if (const auto parsed = parseIsoTimestamp(text)) month = *parsed;
      }
    }
    points.push_back({.label = {}, .amount = expenseRowValue(row), .month = month});
  }
  return points;
}

std::vector<ExpenseChartPoint> expenseStatusPoints(const std::vector<json>& rows) {
  std::vector<ExpenseChartPoint> points;
  for (const json& row : rows) {
    const double amount = expenseRowValue(row);
    if (amount > 0) points.push_back({.label = expenseRowLabel(row, "status"), .amount = amount});
  }
  return points;
}

std::vector<ExpenseChartPoint> expenseCategoryPoints(const std::vector<json>& rows) {
  std::vector<ExpenseChartPoint> points;
  for (const json& row : rows) {
    const double amount = expenseRowValue(row);
    if (amount > 0) points.push_back({.label = expenseRowLabel(row, "category"), .amount = amount});
    // Tested on the points and not on the rows, so a row without a positive amount uses up no
    // place: if only the third row is 0, the sixth point comes from the seventh row.
    if (points.size() == 6) break;
  }
  return points;
}

double expenseChartPeak(const std::vector<ExpenseChartPoint>& points) {
  double peak = 0;
  for (const auto& point : points) peak = std::max(peak, point.amount);
  return peak;
}

std::string expenseBarLabel(std::string_view label) {
  // Length is counted in characters through the text helpers and not in bytes. A label of exactly
  // ten stays whole; one of eleven loses its last character and gains the dots.
  if (characterCount(label) <= 10) return std::string(label);
  return firstCharacters(label, 10) + "...";
}

std::string expenseShareText(double amount, double total) {
  // Guards the division when there is nothing to share out.
  if (total <= 0) return "0%";
  return fmt::format("{:.0f}%", amount / total * 100);
}

std::vector<TopCategoryLine> topCategoryLines(const std::vector<json>& rows) {
  std::vector<TopCategoryLine> lines;
  double reference = 0;
  for (const json& row : rows) {
    TopCategoryLine line{.label = "Category"};
    if (row.is_object()) {
      if (const auto found = row.find("category"); found != row.end() && !found->is_null()) {
        line.label = found->is_string() ? found->get<std::string>() : found->dump();
      }
      auto amount = row.find("total_amount");
      // A null total counts as absent and falls back to "amount"; a total of 0 does not.
      if (amount == row.end() || amount->is_null()) amount = row.find("amount");
      if (amount != row.end()) line.amount = _asDouble(*amount);
    }
    reference = std::max(reference, line.amount);
    lines.push_back(std::move(line));
  }
  // A second pass is needed because the largest amount is known only after the last row. Amounts
  // 200 and 50 give 1 and 0.25; a negative amount is clamped to 0, and with no positive amount at
  // all every fraction is 0.
  for (auto& line : lines) line.fraction = reference > 0 ? std::clamp(line.amount / reference, 0.0, 1.0) : 0.0;
  return lines;
}

int expenseDashboardColumns(double width) {
  if (width >= 1120) return 4;
  if (width >= 700) return 2;
  return 1;
}

double expenseChartCardWidth(double width) {
  // The subtracted 24 and 12 are the width left over beside the cards: at 1200 three cards of 392
  // fill 1176, and at 860 two cards of 424 fill 848.
  if (width >= 1200) return (width - 24) / 3;
  if (width >= 860) return (width - 12) / 2;
  return width;
}

// ---- detail page ----

std::string formatExpenseStamp(Timestamp instant) {
  // floor rounds towards the past, so an instant before 1970 with a fraction of a second does not
  // slip into the next second.
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  // tm_mon counts from 0 and tm_year from 1900. The day is not padded but the time is, as in "5
  // Mar 2026, 09:07".
  return fmt::format("{} {} {}, {:02d}:{:02d}", local.tm_mday, monthAbbreviation(local.tm_mon), local.tm_year + 1900,
                     local.tm_hour, local.tm_min);
}

std::vector<ExpenseDetailSection> expenseDetailSections(const Expense& e) {
  auto money = [](double amount) { return PriceFormatter::format(amount); };
  std::vector<ExpenseDetailSection> sections;
  // Blank rows are dropped here, so the lists below can name every possible row without testing
  // each value. The order of the add calls is the order of the sections.
  auto add = [&](std::string title, std::vector<ExpenseDetailRow> rows) {
    std::vector<ExpenseDetailRow> kept;
    for (auto& row : rows) {
      if (!trimView(row.value).empty()) kept.push_back(std::move(row));
    }
    if (!kept.empty()) sections.push_back({std::move(title), std::move(kept)});
  };
  add("Details", {{"Date", formatLocalMediumDate(e.expenseDate)},
                  {"Category", e.categoryName},
                  {"Supplier", e.supplierName.value_or("")},
                  {"For product", e.productName.value_or("")},
                  {"Staff", e.staffName.value_or("")},
                  {"Reference", e.reference}});
  std::vector<ExpenseDetailRow> amounts{{"Amount", money(e.amount)}};
  if (e.taxAmount != 0) amounts.push_back({"Tax", money(e.taxAmount)});
  // The contains test has to come first: operator[] on a const JSON object requires the key to
  // exist.
  if (e.customFields.is_object() && e.customFields.contains("tax_name") && !e.customFields["tax_name"].is_null()) {
    amounts.push_back({"Tax rate", textOfField(e.customFields, "tax_name")});
  }
  amounts.push_back({"Total", money(e.totalAmount)});
  amounts.push_back({"Paid from", joinNonEmpty({e.paidFromAccountCode, e.paidFromAccountName}, " - ")});
  // The payment method is shown only when no account name says where the money came from.
  if (e.paidFromAccountName.empty()) amounts.push_back({"Paid with", expensePaymentLabel(e)});
  amounts.push_back({"Expense account", joinNonEmpty({e.accountCode, e.accountName}, " - ")});
  add("Amount and payment", std::move(amounts));
  add("Approval", {{"Recorded by", e.createdByEmail.value_or("")},
                   {"Approved by", e.approvedByEmail.value_or("")},
                   {"Approved on", stampText(e.approvedAt)},
                   {"Rejected on", stampText(e.rejectedAt)},
                   {"Reason rejected", e.rejectionReason},
                   {"Paid on", stampText(e.paidAt)}});
  add("Notes", {{"Notes", e.notes}});
  return sections;
}

// A void comes before a correction: a cancelled expense with a void reason shows that, even if it
// replaced another one. A cancelled expense without a reason can still get the "Corrects" text,
// and one with neither gets no banner.
std::optional<ExpenseBannerText> expenseCorrectionBanner(const Expense& expense) {
  const json& fields = expense.customFields;
  const std::string voidReason = textOfField(fields, "void_reason");
  if (expense.status == "cancelled" && !voidReason.empty()) {
    std::string text = "Voided: " + voidReason;
    const std::string replacedBy = textOfField(fields, "replaced_by");
    if (!replacedBy.empty()) text += " Replaced by " + replacedBy + ".";
    return ExpenseBannerText{std::move(text), true};
  }
  if (fields.is_object() && fields.contains("replaces") && fields["replaces"].is_object()) {
    const json& replaces = fields["replaces"];
    // Stands in when the replaced record carries no number, so the sentence still reads "Corrects
    // an expense, which was voided: ...".
    std::string number = "an expense";
    if (replaces.contains("number") && !replaces["number"].is_null()) number = textOfField(replaces, "number");
    return ExpenseBannerText{"Corrects " + number + ", which was voided: " + textOfField(replaces, "reason"), false};
  }
  return std::nullopt;
}

// ---- claim form ----

ClaimSaveCheck claimSaveBody(std::string_view title, std::string_view amount, std::string_view description) {
  // The title is checked before the amount, so a form failing both reports only the title. On an
  // error the body stays null; on success the error stays empty.
  const std::string trimmedTitle = trimText(title);
  if (trimmedTitle.empty()) return {.error = "Claim title is required."};
  const std::optional<double> value = readTypedNumber(amount);
  // Text that does not read as a number gets the same message as zero or a negative amount.
  if (!value || *value <= 0) return {.error = "Enter an amount greater than zero."};
  json body = json::object();
  body["title"] = trimmedTitle;
  body["description"] = trimText(description);
  // The parsed value is written out again instead of the typed text, so the way the user typed the
  // number does not reach the body.
  body["amount"] = typedNumberText(*value, std::nullopt, NumberConvention::plain());
  return {.body = std::move(body)};
}
