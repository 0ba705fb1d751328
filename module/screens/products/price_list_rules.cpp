/*
 * Turns price list data into labels and input text, and turns what the user types back into
 * validated JSON payloads or option structs. For inline edits, PriceDrafts holds one
 * PriceEditDraft per entry id: ensure() fills it from the loaded entries, the draft's text is
 * compared with its starting text, and payloads() collects just the differences. The list, entry
 * and percentage forms each have a check that yields either error text or the finished result.
 * Numbers typed by the user are read through parsePriceText or the current number convention, so
 * separators are handled alike. Nothing here sends a request; the results are handed back to the
 * caller.
 */
#include "screens/products/price_list_rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"

using json = nlohmann::json;

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string trimmedText(const ui::TextController& editor) { return trimText(editor.text()); }

}  // namespace

// ---- labels ----

std::string priceListPurposeLabel(std::string_view purpose) {
  if (purpose == "selling") return "Global selling prices";
  if (purpose == "purchasing") return "Supplier purchase costs";
  return "Global selling and purchase costs";
}

// An unknown or empty source falls through to "Manual", so a new source value needs its own line
// here to be told apart.
PriceSourceLook priceSourceLook(std::string_view source) {
  if (source == "purchase_order") return {"PO quote", PriceSourceTone::amber};
  if (source == "goods_receipt") return {"Received cost", PriceSourceTone::green};
  if (source == "eis_sync") return {"MRA EIS", PriceSourceTone::blue};
  if (source == "price_history") return {"Price history", PriceSourceTone::outline};
  if (source == "import") return {"Import", PriceSourceTone::primary};
  return {"Manual", PriceSourceTone::primary};
}

// History and inactivity win over the stored source: an inactive entry with source "import" is
// reported as "price_history" and gets that look from priceSourceLook.
std::string priceEntryStatusSource(const ProductPriceListItem& item) {
  if (item.isHistorySnapshot() || !item.isActive) return "price_history";
  return item.source;
}

std::string priceEntryCountText(std::int64_t count) {
  return fmt::format("{} {}", count, count == 1 ? "entry" : "entries");
}

std::string priceDateText(std::optional<Date> date) {
  // ok() has to be tested before the month is used as an index: month 0 or 13 would read outside
  // kMonths. A missing or impossible date shows as a dash, a real one as "05 Mar 2024".
  if (!date || !date->ok()) return "\u2014";
  return fmt::format("{:02} {} {:04}", static_cast<unsigned>(date->day()), kMonths[static_cast<unsigned>(date->month()) - 1],
                     static_cast<int>(date->year()));
}

// ---- numbers ----

std::string priceInputText(std::optional<double> amount) {
  if (!amount || !std::isfinite(*amount)) return {};
  const double rounded = std::round(*amount);
  // The test is on the unrounded amount, so 12 gets no decimals, while 19.996 fails it and is
  // written with two decimals as 20 even though its cents round to a whole number.
  if (rounded == *amount) return typedNumberText(*amount, 0);
  // Two decimals, half away from zero on the stored value.
  const double cents = std::round(*amount * 100.0);
  // The binary value decides the last digit: 1.005 * 100 is 100.49999999999999, which rounds to
  // 100 cents and gives 1.00, not 1.01.
  return typedNumberText(cents / 100.0, 2);
}

std::optional<double> parsePriceText(std::string_view raw, bool allowSign) {
  const std::string_view text = trimView(raw);
  // A leading "+" is refused even when signs are allowed; allowSign admits the minus alone.
  // Callers that want to word their own message for negatives pass true and test the value
  // afterwards.
  if (!text.empty() && (text.front() == '+' || (text.front() == '-' && !allowSign))) return std::nullopt;
  return readTypedNumber(text);
}

std::optional<double> priceMarginPercent(double selling, double cost) {
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // prices, which keeps the division below defined. Selling 1,000 at cost 800 gives 20; selling
  // 100 at cost 120 gives -20.
  if (!(selling > 0)) return std::nullopt;
  return (selling - cost) / selling * 100.0;
}

std::string priceMarginText(std::optional<double> percent) {
  if (!percent) return "\u2014";
  return PriceFormatter::formatWithoutSymbol(*percent, 1) + "%";
}

// ---- inline edits ----

PriceEditDraft::PriceEditDraft(const ProductPriceListItem& item)
    : initialCost(priceInputText(item.costPrice ? item.costPrice : std::optional<double>(item.productCurrentCostPrice))),
      initialSelling(priceInputText(item.sellingPrice              ? item.sellingPrice
                                    : item.recommendedSellingPrice ? item.recommendedSellingPrice
                                                                   : std::optional<double>(item.productCurrentSellingPrice))),
      initialWholesale(priceInputText(item.wholesalePrice)) {
  // The editors start with exactly the remembered text, so a new draft is not dirty. A price the
  // entry lacks is shown from its fallback (the recommended price or the product's current one),
  // and that fallback is not sent unless the user changes the text.
  cost.setText(initialCost);
  selling.setText(initialSelling);
  wholesale.setText(initialWholesale);
}

// Compares text, not amounts: the same number typed with other decimals counts as a change, while
// added spaces around it do not.
bool PriceEditDraft::isDirty() const {
  return trimmedText(cost) != initialCost || trimmedText(selling) != initialSelling ||
         trimmedText(wholesale) != initialWholesale;
}

// Builds a partial update: the id is there from the start and an untouched field is left out, so
// it is not overwritten with a displayed fallback.
json PriceEditDraft::toPayload(std::int64_t id) const {
  json payload{{"id", id}};
  const std::pair<const char*, std::pair<const ui::TextController*, const std::string*>> fields[] = {
      {"cost_price", {&cost, &initialCost}},
      {"selling_price", {&selling, &initialSelling}},
      {"wholesale_price", {&wholesale, &initialWholesale}}};
  for (const auto& [key, field] : fields) {
    const std::string text = trimmedText(*field.first);
    if (text == *field.second) continue;
    // The number as typed under the business's separators, sent with a "." point and no grouping.
    const std::optional<TypedNumber> typed = parseTypedNumber(text, NumberConvention::current());
    // An emptied field is sent as null, which is distinct from leaving the key out. A number goes
    // as a string with the decimals the user typed, and text that is no number goes through
    // unchanged, so callers who want to stop it need badIds() or changesAreNumbers() first.
    payload[key] = text.empty() ? json(nullptr)
                   : typed      ? json(typedNumberText(typed->value, typed->decimals, NumberConvention::plain()))
                                : json(text);
  }
  return payload;
}

// The editor is recognised by its address, and one that is neither cost nor selling is taken for
// wholesale, so pass this draft's own controllers, not copies. Unchanged text and an emptied field
// are not marked, the latter because it means "clear this price".
bool PriceEditDraft::marksBadText(const ui::TextController& editor) const {
  const std::string* initial = &editor == &cost ? &initialCost : &editor == &selling ? &initialSelling : &initialWholesale;
  const std::string text = trimmedText(editor);
  return text != *initial && !text.empty() && !parsePriceText(text);
}

bool PriceEditDraft::changesAreNumbers() const {
  return !marksBadText(cost) && !marksBadText(selling) && !marksBadText(wholesale);
}

// Text that gives no number, and a null draft, fall back to the stored price instead of zero, so
// the profit and margin shown stay steady while the user is halfway through typing.
double draftCostValue(const PriceEditDraft* draft, const ProductPriceListItem& item) {
  if (draft) {
    if (const auto typed = parsePriceText(draft->cost.text())) return *typed;
  }
  return item.costPrice.value_or(item.productCurrentCostPrice);
}

double draftSellingValue(const PriceEditDraft* draft, const ProductPriceListItem& item) {
  if (draft) {
    if (const auto typed = parsePriceText(draft->selling.text())) return *typed;
  }
  // Keep this order the same as in the PriceEditDraft constructor; otherwise a row without a draft
  // would compute with a different price than the one its editor shows.
  if (item.sellingPrice) return *item.sellingPrice;
  if (item.recommendedSellingPrice) return *item.recommendedSellingPrice;
  return item.productCurrentSellingPrice;
}

std::optional<double> draftGrossProfit(const PriceEditDraft* draft, const ProductPriceListItem& item) {
  const double selling = draftSellingValue(draft, item);
  if (!(selling > 0)) return std::nullopt;
  return selling - draftCostValue(draft, item);
}

std::optional<double> draftMarginPercent(const PriceEditDraft* draft, const ProductPriceListItem& item) {
  return priceMarginPercent(draftSellingValue(draft, item), draftCostValue(draft, item));
}

// Returns null for an unknown id, which the draft...Value, profit and margin functions accept as
// "no edits".
std::shared_ptr<PriceEditDraft> PriceDrafts::find(std::int64_t id) const {
  for (const auto& [key, draft] : drafts_) {
    if (key == id) return draft;
  }
  return nullptr;
}

// Brings the drafts in line with freshly loaded entries without losing typed work: a dirty draft
// is left alone, even if the stored price has changed meanwhile. Drafts of entries not in `items`
// are kept too, so edits outlast a change of page. Listeners are not told.
void PriceDrafts::ensure(const std::vector<ProductPriceListItem>& items) {
  for (const auto& item : items) {
    if (!item.id) continue;
    const auto found = std::find_if(drafts_.begin(), drafts_.end(), [&](const auto& entry) { return entry.first == *item.id; });
    if (found == drafts_.end()) {
      drafts_.emplace_back(*item.id, std::make_shared<PriceEditDraft>(item));
    } else if (!found->second->isDirty()) {
      auto fresh = std::make_shared<PriceEditDraft>(item);
      // If the starting texts match, the existing draft stays, so its controllers keep their
      // identity and a reload with the same prices does not disturb the editors.
      if (fresh->initialCost == found->second->initialCost && fresh->initialSelling == found->second->initialSelling &&
          fresh->initialWholesale == found->second->initialWholesale) {
        continue;
      }
      // The replaced draft moves to retired_ instead of being destroyed, so pointers to its text
      // controllers do not dangle. It must be moved out before the slot is overwritten on the next
      // line.
      retired_.push_back(std::move(found->second));
      found->second = std::move(fresh);
    }
  }
}

void PriceDrafts::clear() {
  for (auto& [id, draft] : drafts_) retired_.push_back(std::move(draft));
  // After the loop the entries hold null pointers, so they must be gone before notify(): a
  // listener calling dirtyCount() would otherwise dereference one.
  drafts_.clear();
  notify();
}

int PriceDrafts::dirtyCount() const {
  return static_cast<int>(std::count_if(drafts_.begin(), drafts_.end(), [](const auto& entry) { return entry.second->isDirty(); }));
}

// No set means every dirty draft, while an empty set means none. Bad text is not filtered out
// here.
json PriceDrafts::payloads(const std::optional<std::set<std::int64_t>>& onlyIds) const {
  json all = json::array();
  for (const auto& [id, draft] : drafts_) {
    if (onlyIds && !onlyIds->count(id)) continue;
    if (!draft->isDirty()) continue;
    json payload = draft->toPayload(id);
    // The id alone makes the size 1, so a payload counts as a change from the second key on.
    if (payload.size() > 1) all.push_back(std::move(payload));
  }
  return all;
}

std::vector<std::int64_t> PriceDrafts::badIds() const {
  std::vector<std::int64_t> ids;
  for (const auto& [id, draft] : drafts_) {
    if (draft->isDirty() && !draft->changesAreNumbers()) ids.push_back(id);
  }
  return ids;
}

int PriceDrafts::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void PriceDrafts::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void PriceDrafts::notify() {
  // Iterates over a copy, so a listener may add or remove listeners while being called. One
  // removed during the pass is still called in that pass, and one added waits for the next.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener();
}

// ---- the page ----

bool canManagePriceLists(const std::optional<User>& user) {
  if (!user) return false;
  // Any one of these permissions is enough.
  return user->hasAnyPermission({"change_product", "add_productpricelist", "change_productpricelist"});
}

int activePriceFilterCount(const PriceFilterOptions& filters) {
  return (filters.source.empty() ? 0 : 1) + (filters.showHistory ? 1 : 0) + (filters.showAllRows ? 1 : 0);
}

// Showing all rows overrides the window width; otherwise a width of 1200 gives 50 rows and 1199
// gives 20.
int priceEntriesPageSize(bool showAllRows, double windowWidth) {
  if (showAllRows) return kAllRowsPageSize;
  return windowWidth >= 1200 ? 50 : 20;
}

// Speaks up only when all rows were asked for and the total still exceeds what is shown, as with
// 500 shown of 620; otherwise the text is empty.
std::string allRowsNotice(bool showAllRows, std::size_t shown, std::int64_t total) {
  if (!showAllRows || total <= static_cast<std::int64_t>(shown)) return {};
  return "Showing " + countNumber(static_cast<double>(shown)) + " of " + countNumber(static_cast<double>(total));
}

// Tries the selected list, then the first one marked default, then the first in order. A selected
// id that is no longer among the lists falls through to the default, and the result is none only
// when there are no lists.
std::optional<ProductPriceList> choosePriceList(const std::vector<ProductPriceList>& lists,
                                                std::optional<std::int64_t> selectedId, bool keepSelected) {
  if (keepSelected && selectedId) {
    for (const auto& list : lists) {
      if (list.id == selectedId) return list;
    }
  }
  for (const auto& list : lists) {
    if (list.isDefault) return list;
  }
  if (lists.empty()) return std::nullopt;
  return lists.front();
}

// Inactive entries are left out, unlike in pagePriceEntryIds, so a page of 20 with 3 inactive
// entries offers 17 for selection but counts 20 in the visible scope.
std::vector<std::int64_t> selectablePriceEntryIds(const std::vector<ProductPriceListItem>& items) {
  std::vector<std::int64_t> ids;
  for (const auto& item : items) {
    if (item.id && item.isActive) ids.push_back(*item.id);
  }
  return ids;
}

// ---- actions over entries ----

const char* priceScopeWire(PriceScope scope) {
  switch (scope) {
    case PriceScope::selected: return "selected";
    case PriceScope::visible: return "visible";
    case PriceScope::all: break;
  }
  return "all";
}

PriceScope initialPriceScope(std::size_t selectedCount, std::size_t pageCount) {
  if (selectedCount > 0) return PriceScope::selected;
  if (pageCount > 0) return PriceScope::visible;
  return PriceScope::all;
}

bool priceScopeValid(PriceScope scope, std::size_t selectedCount, std::size_t pageCount) {
  if (scope == PriceScope::selected) return selectedCount > 0;
  if (scope == PriceScope::visible) return pageCount > 0;
  return true;
}

std::vector<std::int64_t> pagePriceEntryIds(const std::vector<ProductPriceListItem>& items) {
  std::vector<std::int64_t> ids;
  for (const auto& item : items) {
    if (item.id) ids.push_back(*item.id);
  }
  return ids;
}

// An empty result is ambiguous: it is what `all` gives, and also what an empty selection or page
// gives. Check priceScopeValid first and send the scope along with the ids.
std::vector<std::int64_t> priceScopeIds(PriceScope scope, const std::vector<std::int64_t>& selectedIds,
                                        const std::vector<std::int64_t>& pageIds) {
  if (scope == PriceScope::selected) return selectedIds;
  if (scope == PriceScope::visible) return pageIds;
  return {};
}

// ---- adjusting prices by a rule ----

const PriceAdjustmentLabels& priceAdjustmentLabels(PriceAdjustmentStrategy strategy) {
  static const PriceAdjustmentLabels labels[] = {
      {"targetMargin", "Set target gross margin", "Target margin %",
       "Sets each selling price from its cost so the gross margin equals this percentage of the selling price."},
      {"markupFromCost", "Set markup on cost", "Markup on cost %",
       "Sets each selling price to cost plus this percentage. Example: 20% markup on 1,000 becomes 1,200."},
      {"increaseSelling", "Increase selling price", "Selling price increase %",
       "Raises the current selling price by this percentage. Use this for a simple across-the-board price increase."},
      {"increaseCostPreserveMargin", "Increase cost and keep margin", "Cost price increase %",
       "Raises cost by this percentage and recalculates selling price so each product keeps its current margin."},
      {"increaseCostOnly", "Increase cost only", "Cost price increase %",
       "Raises cost only. Selling price stays unchanged until you apply another pricing rule."},
  };
  // The enum value is the index, so the rows must follow the order of PriceAdjustmentStrategy, and
  // a new strategy needs its row here or this reads past the table.
  return labels[static_cast<std::size_t>(strategy)];
}

std::optional<PriceAdjustmentStrategy> priceAdjustmentStrategyOf(std::string_view value) {
  for (const auto strategy : kPriceAdjustmentStrategies) {
    if (value == priceAdjustmentLabels(strategy).value) return strategy;
  }
  return std::nullopt;
}

// Keeps the longest beginning that could still become a percentage: an optional minus, digits, the
// decimal separator and up to four decimals. "12.34567" becomes "12.3456", "1a2" becomes "1", and
// a lone "-" survives so that a negative number can be typed. Grouping separators end the text.
std::string keptPercentText(std::string_view text, const NumberConvention& convention) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  const std::string_view point = convention.decimal.empty() ? std::string_view(".") : std::string_view(convention.decimal);
  if (text.substr(at).starts_with(point)) {
    at += point.size();
    for (int decimals = 0; decimals < 4 && at < text.size() && text[at] >= '0' && text[at] <= '9'; ++decimals) ++at;
  }
  return std::string(text.substr(0, at));
}

// Choosing the target margin resets the text to "25". On a switch to another rule a "25" becomes
// "10", whether it was the preset or typed by hand, while any other text, such as "30", is carried
// over.
std::string percentTextForStrategy(PriceAdjustmentStrategy next, std::string_view text) {
  if (next == PriceAdjustmentStrategy::targetMargin) return "25";
  if (trimText(text) == "25") return "10";
  return std::string(text);
}

std::optional<std::string> priceAdjustmentProblem(const PriceAdjustmentInput& input) {
  if (!priceScopeValid(input.scope, input.selectedCount, input.pageCount)) return "Choose a scope with at least one price entry.";
  const std::optional<double> percent = parsePriceText(input.percentText, true);
  if (!percent) return "Enter a valid percentage.";
  switch (input.strategy) {
    case PriceAdjustmentStrategy::targetMargin:
      // A margin is a share of the selling price, so price = cost / (1 - margin): 20% on cost 800
      // gives 1,000, and at 100% the divisor would be zero.
      if (*percent < 0 || *percent >= 100) return "Target margin must be from 0 to below 100%.";
      break;
    case PriceAdjustmentStrategy::markupFromCost:
      if (*percent < 0) return "Percentage cannot reduce prices by 100% or more.";
      break;
    default:
      // The three increase rules accept negative values as reductions: -50 halves a price, while
      // -100 would leave nothing of it and is refused.
      if (*percent <= -100) return "Percentage cannot reduce prices by 100% or more.";
      break;
  }
  return std::nullopt;
}

std::optional<PriceAdjustmentOptions> priceAdjustmentOptions(const PriceAdjustmentInput& input) {
  if (priceAdjustmentProblem(input)) return std::nullopt;
  // The dereference relies on the check above having parsed the same text with the same sign
  // setting; keep the two calls alike.
  const double percent = *parsePriceText(input.percentText, true);
  PriceAdjustmentOptions options{.scope = input.scope, .taxableOnly = input.taxableOnly, .applyImmediately = input.applyImmediately};
  switch (input.strategy) {
    case PriceAdjustmentStrategy::targetMargin: options.targetMarginPercent = percent; break;
    case PriceAdjustmentStrategy::markupFromCost: options.markupPercent = percent; break;
    case PriceAdjustmentStrategy::increaseSelling: options.sellingAdjustmentPercent = percent; break;
    case PriceAdjustmentStrategy::increaseCostPreserveMargin:
      // Both cost rules fill costAdjustmentPercent; this flag is what tells them apart.
      options.preserveMarginWhenCostChanges = true;
      options.costAdjustmentPercent = percent;
      break;
    case PriceAdjustmentStrategy::increaseCostOnly: options.costAdjustmentPercent = percent; break;
  }
  if (std::string reason = trimText(input.reason); !reason.empty()) options.reason = std::move(reason);
  return options;
}

// Accepts a number or a string holding one, so 12 and "12" both give 12. A missing key, another
// type or an answer that is no object gives 0, which callers cannot tell from a real zero.
std::int64_t answerCount(const json& answer, const char* key) {
  if (!answer.is_object()) return 0;
  const json value = answer.value(key, json());
  if (value.is_number()) return value.get<std::int64_t>();
  if (value.is_string()) {
    if (const auto parsed = plainNumberOf(value.get<std::string>()); parsed && *parsed >= 0) return static_cast<std::int64_t>(*parsed);
  }
  return 0;
}

std::string queuedMessage(const json& answer, const std::string& fallback) {
  const json message = answer.is_object() ? answer.value("message", json()) : json();
  // Trimming only decides whether the message is blank; the text is returned as it came.
  if (message.is_string() && !trimText(message.get<std::string>()).empty()) return message.get<std::string>();
  return fallback;
}

// ---- the list form ----

PriceListFormCheck checkPriceListForm(const PriceListFormInput& input) {
  PriceListFormCheck check;
  if (trimText(input.name).empty()) check.nameError = "Enter a price list name.";
  if (trimText(input.currency).empty()) check.currencyError = "Enter a currency.";
  // Both fields are checked before returning, so the user sees both errors at once, and the
  // payload is filled only when neither has one.
  if (!check.nameError.empty() || !check.currencyError.empty()) return check;
  std::string currency = trimText(input.currency);
  // The unsigned char parameter matters: passing a negative char to toupper is undefined
  // behaviour.
  std::transform(currency.begin(), currency.end(), currency.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  check.payload = json{{"name", trimText(input.name)},
                       {"purpose", input.purpose},
                       {"currency", currency},
                       {"description", trimText(input.description)},
                       {"notes", trimText(input.notes)},
                       {"is_default", input.isDefault},
                       {"is_active", input.isActive}};
  return check;
}

// ---- the entry form ----

const std::array<const char*, 6> kPriceEntryFieldKeys = {"cost_price",           "selling_price",        "wholesale_price",
                                                         "recommended_selling_price", "minimum_selling_price",
                                                         "maximum_selling_price"};

std::string priceFieldError(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return {};
  // The sign is allowed here so that "-5" is answered with "Cannot be negative" instead of
  // "Invalid amount". Blank text was already accepted above, since each price is optional by
  // itself.
  const auto value = parsePriceText(trimmed, true);
  if (!value) return "Invalid amount";
  if (*value < 0) return "Cannot be negative";
  return {};
}

PriceEntryFormCheck checkPriceEntryForm(const PriceEntryFormInput& input) {
  PriceEntryFormCheck check;
  if (!input.productId) {
    check.message = "Select a product first.";
    return check;
  }
  bool failed = false;
  bool any = false;
  for (std::size_t i = 0; i < input.prices.size(); ++i) {
    // Prices, errors and kPriceEntryFieldKeys share one index, so their order must match or an
    // amount is sent under another field's name. The loop does not stop at the first error, so all
    // bad fields are marked together.
    check.fieldErrors[i] = priceFieldError(input.prices[i]);
    failed = failed || !check.fieldErrors[i].empty();
    any = any || !trimText(input.prices[i]).empty();
  }
  if (failed) return check;
  if (!any) {
    check.message = "Enter at least one price.";
    return check;
  }
  json payload{{"price_list", input.priceListId}, {"product", *input.productId}};
  if (input.supplierId) {
    payload["supplier"] = *input.supplierId;
  } else if (input.editing) {
    // When editing, a removed supplier is sent as null to clear it; for a new entry the key is
    // simply left out. The prices below follow the same rule.
    payload["supplier"] = nullptr;
  }
  for (std::size_t i = 0; i < input.prices.size(); ++i) {
    if (const auto value = parsePriceText(input.prices[i])) {
      // Sent as a JSON number, whereas PriceEditDraft::toPayload sends amounts as strings.
      payload[kPriceEntryFieldKeys[i]] = *value;
    } else if (input.editing) {
      payload[kPriceEntryFieldKeys[i]] = nullptr;
    }
  }
  payload["effective_from"] = formatIsoDate(input.effectiveFrom);
  payload["is_active"] = input.isActive;
  payload["notes"] = trimText(input.notes);
  check.payload = std::move(payload);
  return check;
}

// ---- retries ----

WriteKey priceSaveKey() {
  // The clock is read when the WriteKey calls this function, not when priceSaveKey() runs.
  return WriteKey([] { return WriteKey::queuedKey(wallClockNow()); });
}
