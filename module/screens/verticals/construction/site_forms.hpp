#pragma once
// The data-entry dialogs of one construction project and the short actions its tabs start on them: the
// bill item dialog with add, edit and remove of bill items; the budget editor; the cost form and the
// materials dialog; the variation form with approve and reject; the start of a wage sheet and the rows that
// list the sheets.
//
// Every write goes through the construction repository and, once it succeeds, `refreshProject` reloads
// whatever shows the project; the forms never change those lists themselves. The short actions run through
// `siteAction`, which reports the outcome in a snack bar and ignores a second press of the same action on
// the same record while the first one runs. The forms that create keep one idempotency key per form over
// their presses, so a press after a lost answer never records twice.
//
//   const DeskPage page = deskPage(context(), lifetime());
//   spawnFor(*this, addBillItem(page, project, contractSections(items)), "adding a bill item");
//   spawnFor(*this, openCostForm(context(), project), "recording a cost");

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/construction/construction_records.hpp"
#include "data/models/production/production_records.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/pickers.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

// ---- shared pieces ----

struct SiteActionOptions {
  std::string done = {};  // shown in a success snack bar when not empty
  // The action and its record ("remove-item:5"): while one runs, another with the same text does nothing.
  std::string once = {};
};

// Runs one write of the project: on success reloads the project and shows `done`; on failure shows the
// failure's text (without "Exception: ") in an error snack bar and reloads nothing. True on success; false
// on failure or when the same action is still running.
async::Task<bool> siteAction(DeskPage page, std::int64_t projectId, std::function<async::Task<void>()> action,
                             SiteActionOptions options);
// The same, answering the failure (none on success); `started` false when the same action was running.
struct SiteActionRun {
  bool started = true;
  std::exception_ptr failure = {};
  bool succeeded() const { return started && !failure; }
};
async::Task<SiteActionRun> runSiteAction(DeskPage page, std::int64_t projectId, std::function<async::Task<void>()> action,
                                         SiteActionOptions options);

// The same over the construction repository (none without a provider container: false).
async::Task<bool> siteRepositoryAction(DeskPage page, std::int64_t projectId, SiteActionOptions options,
                                       std::function<async::Task<void>(ConstructionRepository&)> write);

// One write of a confirmed entry under its key: after an attempt whose answer never came, the same entry
// goes again under the same key, so the server records it at most once. The failure (none on success) and
// whether its outcome is unknown.
struct SiteKeyedRun {
  std::exception_ptr failure = {};
  bool unknown = false;
  // The failure leaves the page out of date: its outcome is unknown, or it was refused as a conflict.
  bool stale = false;
};
async::Task<SiteKeyedRun> runKeyedSiteWrite(DeskEntry entry, std::function<async::Task<void>(std::string key)> write);

// How a site form shows its save: `show` sets the form's saving flag and error line; on success the form
// closes and `done` goes to `snacks`.
struct SiteFormReport {
  std::function<void(bool saving, std::optional<std::string> error)> show = {};
  ui::SnackBarMessenger snacks = {};
  std::string done = {};
};
// One save of the site form shown at `page` under the form's key (`write` gets the key to send). The
// project is read again after it and after a lost answer. A failure shows its text; a lost answer says
// that the outcome is not known (pressing again with the same content is a retry under the same key).
// Content changed after a lost answer is not sent: the project is read again and the form says that the
// last one may have been recorded. Nothing of the form is touched once it is gone.
async::Task<void> saveSiteForm(DeskPage page, std::int64_t projectId, WriteKey& key, nlohmann::json content,
                               std::function<async::Task<void>(std::string key)> write, SiteFormReport report);

// A one-line number field: the label, the help text under it, the suffix after the value.
struct SiteNumberField {
  ui::Key key = {};
  ui::TextController* controller = nullptr;
  std::string label = {};
  std::function<void(const std::string&)> onChanged = {};
  bool autofocus = false;
  std::string help = {};
  bool signed_ = false;  // whether a minus sign may be typed
  std::string suffix = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Nothing without a message; otherwise the message in red with a 10-point gap below it.
ui::Node siteErrorLine(const std::optional<std::string>& message, ui::Key key = {});

struct SiteCostCategory {
  const char* key;
  const char* label;
};
// materials, labour, plant, subcontract, other, in the order the chips follow.
const std::vector<SiteCostCategory>& siteCostCategories();
// The label of a key; the key itself outside the table.
std::string categoryLabel(std::string_view key);
std::string categoryIcon(std::string_view key);
ui::Color categoryColor(std::string_view key);

// The distinct non-empty sections of the items in the order they first occur: of the contract items only
// (those of no variation), or of every item.
std::vector<std::string> contractSections(const std::vector<BoqItem>& items);
std::vector<std::string> everySection(const std::vector<BoqItem>& items);

// ---- the bill item dialog ----

struct BillItemFields {
  std::string section = {};
  std::string code = {};
  std::string description = {};
  std::string unit = {};
  std::string quantity = {};
  std::string rate = {};
};
// What the fields start as: for a new item the last offered section and the unit "m2"; for an item its own.
BillItemFields billItemStart(const std::optional<BoqItem>& item, const std::vector<std::string>& sections);
// The offered sections whose lower-case text holds the typed text, in their order (all for an empty text).
std::vector<std::string> sectionSuggestions(const std::vector<std::string>& sections, const std::string& typed);
// The product of quantity and rate when both read, unrounded.
std::optional<double> billItemAmount(const BillItemFields& fields);
// The item map Save closes with, or none while Save is off: a description, a quantity and a rate that read,
// a rate of 0 or more and, unless `allowNegative`, a quantity of 0 or more. `id` only for an edited item.
std::optional<nlohmann::json> billItemMap(const BillItemFields& fields, bool allowNegative, std::optional<std::int64_t> id);

// The item map, or none when cancelled or dismissed. Without `save` it never calls the server; with one the
// dialog sends the map while it stays open, says a failure inside itself keeping the entries, and closes
// once the save went through.
async::Task<std::optional<nlohmann::json>> askBillItem(ui::BuildContext& context, std::vector<std::string> sections,
                                                       bool allowNegative = false, std::optional<BoqItem> item = std::nullopt,
                                                       SheetSave save = {});

// The bill of quantities actions: a new item, a changed item, a removed one ("Item removed").
async::Task<void> addBillItem(DeskPage page, Project project, std::vector<std::string> sections);
async::Task<void> editBillItem(DeskPage page, Project project, std::vector<std::string> sections, BoqItem item);
async::Task<bool> removeBillItem(DeskPage page, std::int64_t projectId, std::int64_t itemId);

// ---- the budget editor ----

// The body of a new budget line, or none unless the amount reads above 0.
std::optional<nlohmann::json> budgetLineBody(const std::string& category, const std::string& section, const std::string& note,
                                             const std::string& amount);
// The row text: the category's label, then the section and the note when not empty, joined by " · ".
std::string budgetEntryText(const BudgetEntry& entry);

async::Task<void> openBudgetEditor(ui::BuildContext& context, Project project);

// ---- the cost form ----

struct CostFormFields {
  std::string category = "other";
  std::string source = "paid";  // "paid", "on_account" or "own_plant"
  std::string description = {};
  std::string quantity = "1";
  std::string unit = {};
  std::string rate = {};
  std::string section = {};
  std::string reference = {};
  std::string paymentMethod = "cash";
  std::optional<std::int64_t> supplier = {};
  std::optional<std::int64_t> asset = {};
};
// Quantity times rate, each 0 when it does not read.
double costTotal(const CostFormFields& fields);
// A description, a total above 0 and, when owed, a supplier.
bool costCanRecord(const CostFormFields& fields);
nlohmann::json costBody(const CostFormFields& fields);

async::Task<void> openCostForm(ui::BuildContext& context, Project project);
async::Task<bool> removeSiteCost(DeskPage page, std::int64_t projectId, std::int64_t costId);

// ---- the materials dialog ----

struct MaterialsFigures {
  double quantity = 0;
  std::string unit = {};
  double unitCost = 0;
  bool overStock = false;
};
// What the dialog shows for the quantity typed and the product picked (sending) or the material chosen
// (returning).
MaterialsFigures materialsFigures(bool back, const std::string& quantity, const std::optional<IngredientOption>& product,
                                  const std::optional<SiteMaterial>& material);

async::Task<void> openMaterialsForm(ui::BuildContext& context, Project project, bool back = false);

// ---- variations ----

// Quantity times rate of an item map, each 0 when its text does not read.
double variationItemAmount(const nlohmann::json& item);
// The item as the bill item dialog edits it: id 0, the texts, the numbers read (0 when not), amount 0.
BoqItem variationItemToEdit(const nlohmann::json& item);
nlohmann::json variationBody(const std::string& title, const std::string& reason, const std::string& instructedBy,
                             const std::vector<nlohmann::json>& items);

async::Task<void> openVariationForm(ui::BuildContext& context, Project project, std::vector<std::string> sections);
// Approves ("<number> approved: the contract sum changed") or rejects ("<number> rejected") a variation.
async::Task<bool> decideSiteVariation(DeskPage page, std::int64_t projectId, Variation variation, bool approve);

// ---- wage sheets ----

// The Monday of the week of `day` (Monday is its own).
Date weekMonday(Date day);
// The range the start offers (this week's Monday to Saturday) and its bounds (1 January two years back to
// 1 January of the next year).
ui::DatePickerOptions wageSheetRangeOptions(Date today);
// "3-8 Mar" within a month, else "28 Feb - 5 Mar".
std::string periodText(Date start, Date end);
// "3 workers · paid 8 Mar" or "3 workers · not paid yet".
std::string wageSheetSubtitle(const WageSheet& sheet);

// Asks the days, creates the sheet and opens its page.
async::Task<void> startWageSheet(DeskPage page, Project project);

// One card per sheet in the given order; a tap opens the sheet's page.
struct WageSheetRows {
  ui::Key key = {};
  std::vector<WageSheet> sheets = {};
  ui::Color muted = {};
  ui::Node build(ui::BuildContext& context) const;
};
