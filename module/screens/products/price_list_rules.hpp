#pragma once
// What the price lists page decides without drawing: the labels of purposes and sources, the price texts
// of the editors, the draft of each entry's inline edits and the set of drafts with their bulk payloads,
// the margins, who may manage lists, the page size, the list chosen after a load, the payloads of the list
// and entry forms with their checks, and the key a save keeps across its retries.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/typed_number.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "ui/controls.hpp"

// ---- labels ----

// "Global selling prices", "Supplier purchase costs", else "Global selling and purchase costs".
std::string priceListPurposeLabel(std::string_view purpose);

enum class PriceSourceTone { amber, green, blue, outline, primary };
struct PriceSourceLook {
  std::string label;
  PriceSourceTone tone = PriceSourceTone::primary;
};
PriceSourceLook priceSourceLook(std::string_view source);
// The source an entry's pill shows: "price_history" for a kept copy or an inactive entry, else its own.
std::string priceEntryStatusSource(const ProductPriceListItem& item);

// "1 entry", "2 entries".
std::string priceEntryCountText(std::int64_t count);
// "dd MMM yyyy", or "—" for none.
std::string priceDateText(std::optional<Date> date);

// ---- numbers ----

// The editor's text of an amount: empty for none, 1200 for a whole amount, else two decimals (12.50).
std::string priceInputText(std::optional<double> amount);
// A typed price or percent (`readTypedNumber`) without a sign, or with a leading "-" when `allowSign`;
// none for anything else, the empty text included.
std::optional<double> parsePriceText(std::string_view text, bool allowSign = false);
// (selling - cost) / selling * 100 when selling is above 0.
std::optional<double> priceMarginPercent(double selling, double cost);
// "25.0%", or "—".
std::string priceMarginText(std::optional<double> percent);

// ---- inline edits ----

// The three editors of one entry and the texts they started with.
class PriceEditDraft {
 public:
  explicit PriceEditDraft(const ProductPriceListItem& item);
  PriceEditDraft(const PriceEditDraft&) = delete;
  PriceEditDraft& operator=(const PriceEditDraft&) = delete;

  ui::TextController cost, selling, wholesale;
  std::string initialCost, initialSelling, initialWholesale;

  bool isDirty() const;
  // "id", then each changed price: its trimmed text as a string, null when emptied.
  nlohmann::json toPayload(std::int64_t id) const;
  // Whether every changed text reads as a number (an emptied one does: it clears the price).
  bool changesAreNumbers() const;
  // A changed text of this editor that does not read as a number.
  bool marksBadText(const ui::TextController& editor) const;
};

// The entry's cost and selling values as the page shows them while typing: the draft's text when it reads
// as a number, else the entry's stored prices.
double draftCostValue(const PriceEditDraft* draft, const ProductPriceListItem& item);
double draftSellingValue(const PriceEditDraft* draft, const ProductPriceListItem& item);
std::optional<double> draftGrossProfit(const PriceEditDraft* draft, const ProductPriceListItem& item);
std::optional<double> draftMarginPercent(const PriceEditDraft* draft, const ProductPriceListItem& item);

// The drafts of every entry loaded so far, by entry id, in the order they were made. Dropped drafts stay
// alive until `releaseRetired` (the fields that show them let go of them in the frame after).
class PriceDrafts {
 public:
  std::shared_ptr<PriceEditDraft> find(std::int64_t id) const;
  // A draft for each entry with an id that has none yet; drafts with typed changes stay as they are, and
  // those without take the entry's prices as loaded now.
  void ensure(const std::vector<ProductPriceListItem>& items);
  void clear();
  void releaseRetired() { retired_.clear(); }
  std::size_t size() const { return drafts_.size(); }
  int dirtyCount() const;
  // The payload of every dirty draft (of `onlyIds` when given) that holds more than its id, in order.
  nlohmann::json payloads(const std::optional<std::set<std::int64_t>>& onlyIds = std::nullopt) const;
  // The dirty drafts whose changed text does not read as a number.
  std::vector<std::int64_t> badIds() const;

  // Told of every typed change and of every drop; answers its id for `removeListener`.
  int addListener(std::function<void()> listener);
  void removeListener(int id);
  void notify();

 private:
  std::vector<std::pair<std::int64_t, std::shared_ptr<PriceEditDraft>>> drafts_;
  std::vector<std::shared_ptr<PriceEditDraft>> retired_;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int nextListener_ = 0;
};

// ---- the page ----

// The business's superuser, or a user granted "change_product", "add_productpricelist" or
// "change_productpricelist".
bool canManagePriceLists(const std::optional<User>& user);

struct PriceFilterOptions {
  std::string source;  // empty: every source
  bool showHistory = false;
  bool showAllRows = false;
  bool operator==(const PriceFilterOptions&) const = default;
};
int activePriceFilterCount(const PriceFilterOptions& filters);

inline constexpr int kAllRowsPageSize = 1000;
// 1,000 with every row shown, else 50 on a desktop window (from 1200 wide) and 20 below.
int priceEntriesPageSize(bool showAllRows, double windowWidth);
// "Showing 1,000 of 1,200" when a page of every row cannot hold them all; empty otherwise.
std::string allRowsNotice(bool showAllRows, std::size_t shown, std::int64_t total);

// After a load: the kept list when asked and still there, else the first default, else the first list.
std::optional<ProductPriceList> choosePriceList(const std::vector<ProductPriceList>& lists,
                                                std::optional<std::int64_t> selectedId, bool keepSelected);
// The ids of the active entries with an id, in page order.
std::vector<std::int64_t> selectablePriceEntryIds(const std::vector<ProductPriceListItem>& items);

// ---- actions over entries ----

// The entries an action covers: the ticked ones, the ones the page shows (active or not), or the whole list.
enum class PriceScope { selected, visible, all };
// "selected", "visible", "all".
const char* priceScopeWire(PriceScope scope);
// Selected when some are ticked, else visible when the page shows some, else all.
PriceScope initialPriceScope(std::size_t selectedCount, std::size_t pageCount);
// All, or a scope whose count is at least 1.
bool priceScopeValid(PriceScope scope, std::size_t selectedCount, std::size_t pageCount);
// The ids of the entries the page shows, in page order.
std::vector<std::int64_t> pagePriceEntryIds(const std::vector<ProductPriceListItem>& items);
// The ids a scope sends: the ticked ones, the page's, or none for all.
std::vector<std::int64_t> priceScopeIds(PriceScope scope, const std::vector<std::int64_t>& selectedIds,
                                        const std::vector<std::int64_t>& pageIds);

struct BulkApplyOptions {
  PriceScope scope = PriceScope::all;
  bool applyCost = false;
  bool applySelling = true;
  bool applyWholesale = true;
  bool onlyCurrent = true;
  bool operator==(const BulkApplyOptions&) const = default;
};

// ---- adjusting prices by a rule ----

// The pricing rules, in the order the menu offers them.
enum class PriceAdjustmentStrategy { targetMargin, markupFromCost, increaseSelling, increaseCostPreserveMargin, increaseCostOnly };
inline constexpr std::array<PriceAdjustmentStrategy, 5> kPriceAdjustmentStrategies{
    PriceAdjustmentStrategy::targetMargin, PriceAdjustmentStrategy::markupFromCost, PriceAdjustmentStrategy::increaseSelling,
    PriceAdjustmentStrategy::increaseCostPreserveMargin, PriceAdjustmentStrategy::increaseCostOnly};
struct PriceAdjustmentLabels {
  const char* value;         // "targetMargin", ...
  const char* menu;          // "Set target gross margin", ...
  const char* percentField;  // "Target margin %", ...
  const char* hint;
};
const PriceAdjustmentLabels& priceAdjustmentLabels(PriceAdjustmentStrategy strategy);
std::optional<PriceAdjustmentStrategy> priceAdjustmentStrategyOf(std::string_view value);

// The longest leading part of the text that reads as an optional "-", digits, one decimal separator of the
// business (a "." by default) and at most four decimals: what the percent field keeps of a keystroke.
std::string keptPercentText(std::string_view text, const NumberConvention& convention = NumberConvention::current());
// The percent text once the rule changes to `next`: "25" for a target margin, "10" in place of an untouched
// "25" for any other rule, else as it was.
std::string percentTextForStrategy(PriceAdjustmentStrategy next, std::string_view text);

struct PriceAdjustmentOptions {
  PriceScope scope = PriceScope::all;
  bool taxableOnly = false;
  bool applyImmediately = true;
  bool preserveMarginWhenCostChanges = false;
  std::optional<double> costAdjustmentPercent = std::nullopt;
  std::optional<double> sellingAdjustmentPercent = std::nullopt;
  std::optional<double> targetMarginPercent = std::nullopt;
  std::optional<double> markupPercent = std::nullopt;
  std::optional<std::string> reason = std::nullopt;  // trimmed; none when blank
  bool operator==(const PriceAdjustmentOptions&) const = default;
};

// What the adjustment dialog holds.
struct PriceAdjustmentInput {
  PriceScope scope = PriceScope::all;
  std::size_t selectedCount = 0;
  std::size_t pageCount = 0;
  bool taxableOnly = false;
  bool applyImmediately = true;
  PriceAdjustmentStrategy strategy = PriceAdjustmentStrategy::targetMargin;
  std::string percentText = "25";
  std::string reason = {};
};
// The first check that fails: a scope with no entry, a percentage that is no number, or one outside the
// rule's range; none when the input can be applied.
std::optional<std::string> priceAdjustmentProblem(const PriceAdjustmentInput& input);
// The options of valid input, the percentage in the rule's own field; none while a problem stands.
std::optional<PriceAdjustmentOptions> priceAdjustmentOptions(const PriceAdjustmentInput& input);

// A count of a server's answer (0 when missing or no number).
std::int64_t answerCount(const nlohmann::json& answer, const char* key);
// The queued answer's message, else `fallback`.
std::string queuedMessage(const nlohmann::json& answer, const std::string& fallback);

// ---- the list form ----

struct PriceListFormInput {
  std::string name, purpose = "selling", currency, description, notes;
  bool isDefault = false;
  bool isActive = true;
};
struct PriceListFormCheck {
  std::string nameError, currencyError;
  std::optional<nlohmann::json> payload;  // none while an error shows
};
PriceListFormCheck checkPriceListForm(const PriceListFormInput& input);

// ---- the entry form ----

// "cost_price", "selling_price", "wholesale_price", "recommended_selling_price", "minimum_selling_price",
// "maximum_selling_price": the six fields in their order.
extern const std::array<const char*, 6> kPriceEntryFieldKeys;

struct PriceEntryFormInput {
  std::int64_t priceListId = 0;
  std::optional<std::int64_t> productId;
  std::optional<std::int64_t> supplierId;
  std::array<std::string, 6> prices;
  Date effectiveFrom{};
  bool isActive = true;
  std::string notes;
  // An existing entry: an emptied price and a removed supplier are sent as null, so that the server
  // clears them.
  bool editing = false;
};
struct PriceEntryFormCheck {
  std::optional<std::string> message;     // a snack bar: "Select a product first.", "Enter at least one price."
  std::array<std::string, 6> fieldErrors;  // "Invalid amount", "Cannot be negative"
  std::optional<nlohmann::json> payload;
};
std::string priceFieldError(std::string_view text);
PriceEntryFormCheck checkPriceEntryForm(const PriceEntryFormInput& input);

// ---- retries ----

// The key of a price save that may be tried again, in the outbox's form (see core/utils/write_key.hpp for
// the rule).
WriteKey priceSaveKey();
// Said instead of sending a changed save while an earlier one's outcome is unknown.
inline constexpr const char* kEarlierPriceSaveUnknown =
    "It is not known yet whether the earlier save went through, so the changed one was not sent. Save it unchanged to try it "
    "again, or reload to see what was saved.";
