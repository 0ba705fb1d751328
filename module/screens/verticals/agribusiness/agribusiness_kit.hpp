#pragma once
// The farm record engine's descriptions: every record kind is data, not a screen of its own. An `AgriList`
// says how the records of one kind are fetched, shown, filtered and acted on, an `AgriForm` how one record
// is entered, and an `AgriRecordSource` how a field picks another record. One table, one row menu, one
// details page and one form sheet draw every kind from these; the catalogue functions build them afresh
// whenever they are needed. They hold functions and are never stored.
//
//   const AgriList plantings = plantingsList();
//   const AgriList harvests = harvestsList().under("crop_cycle", row["id"]);  // asks crop_cycle=<id>
//   for (const AgriColumn& column : plantings.tableColumns()) ... column.textOf(row) ...

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/agribusiness/agri_records.hpp"

namespace ui {
class BuildContext;
class StatefulView;
}
namespace state {
class Container;
}

using AgriRow = nlohmann::json;
using AgriValues = std::map<std::string, nlohmann::json>;
using AgriRowText = std::function<std::string(const AgriRow&)>;

enum class AgriCell { text, money, status };

struct AgriColumn {
  std::string title = {};
  AgriRowText textOf = {};
  AgriCell cell = AgriCell::text;
  // Right-aligned in the table header; a figure on the details page.
  bool numeric = false;
  // The raw status of a status column (its colour); none for the other cells.
  AgriRowText statusOf = {};

  // The value as text; empty when missing.
  static AgriColumn text(std::string title, std::string key);
  static AgriColumn money(std::string title, std::string key);
  static AgriColumn date(std::string title, std::string key);
  // `agriQty`, followed by a blank and the row's unit under `unitKey` when both are there ("120 kg").
  static AgriColumn count(std::string title, std::string key, std::optional<std::string> unitKey = std::nullopt);
  // The wire value's label in `words`, else the row's text under `displayKey`, else the value title-cased.
  static AgriColumn status(std::string title, std::string key, std::optional<std::string> displayKey = std::nullopt,
                           std::map<std::string, std::string> words = {});
  static AgriColumn of(std::string title, AgriRowText text);
};

struct AgriAction {
  std::string label = {};
  std::string icon = {};
  // Offered unless this answers false.
  std::function<bool(const AgriRow&)> when = {};
  // Runs for the view that offers it (its context, and its lifetime across awaits), with the state
  // container and the row.
  std::function<async::Task<void>(ui::StatefulView& opener, state::Container& ref, AgriRow row)> run = {};
  // None: "change_" + the list's model.
  std::optional<std::string> permission = std::nullopt;
  // Not offered while this farm-settings step is switched off.
  std::optional<std::string> step = std::nullopt;

  bool offeredFor(const AgriRow& row) const { return !when || when(row); }
};

struct AgriFilter {
  std::string key = {};
  std::vector<AgriOption> options = {};
};

enum class AgriFieldKind { text, multiline, number, integer, date, dateTime, choice, listed, record, product, commodity, toggle };

struct AgriForm;

struct AgriRecordSource {
  std::string resource = {};
  AgriRowText label = {};
  // Extra query parameters for the form's current values; none for none.
  std::function<std::optional<nlohmann::json>(const AgriValues&)> filter = {};
  std::function<AgriForm()> form = {};
  std::optional<std::string> addLabel = std::nullopt;    // "Add new"
  std::optional<std::string> emptyText = std::nullopt;   // "None yet"
  // Form key → key of the picked row, copied on a pick.
  std::map<std::string, std::string> fill = {};

  std::string addLabelText() const { return addLabel.value_or("Add new"); }
  std::string emptyLabelText() const { return emptyText.value_or("None yet"); }
};

struct AgriField {
  bool payMethods = false;
  std::string key = {};
  std::string label = {};
  AgriFieldKind kind = AgriFieldKind::text;
  bool required = false;
  std::optional<std::string> hint = std::nullopt;
  std::vector<AgriOption> options = {};
  std::optional<AgriRecordSource> source = std::nullopt;
  // None answered counts as shown.
  std::function<std::optional<bool>(const AgriValues&)> showWhen = {};
  nlohmann::json initial = nullptr;
  bool today = false;
  std::optional<std::string> list = std::nullopt;
  bool pickFirst = false;
  std::optional<std::string> step = std::nullopt;
  std::optional<std::string> number = std::nullopt;
  std::set<std::string> modules = {};
  // The label for the form's current values, in place of `label`; none: `label`.
  std::function<std::string(const AgriValues&)> labelFor = {};

  bool shown(const AgriValues& values) const;
};

struct AgriFormStep {
  std::string title = {};
  std::vector<AgriField> fields = {};
};

struct AgriForm {
  std::string title = {};
  std::string editTitle = {};
  std::string resource = {};
  std::vector<AgriFormStep> steps = {};
  nlohmann::json fixed = nlohmann::json::object();
  std::function<std::optional<std::string>(const AgriValues&)> note = {};
  std::string savedMessage = {};
  std::function<void(nlohmann::json& body)> beforeSave = {};
  // A warning about the values, shown in red with the note; none for none.
  std::function<std::optional<std::string>(const AgriValues&)> warning = {};
};

struct AgriList {
  std::string title = {};
  std::string icon = {};
  std::string resource = {};
  std::string model = {};
  nlohmann::json query = nlohmann::json::object();
  std::vector<AgriColumn> columns = {};
  std::optional<AgriFilter> filter = std::nullopt;
  std::function<AgriForm()> form = {};
  std::optional<std::string> addLabel = std::nullopt;
  std::string emptyText = {};
  std::optional<std::string> intro = std::nullopt;
  bool editable = true;
  bool removable = true;
  std::vector<AgriAction> actions = {};
  std::function<std::vector<AgriList>(const AgriRow&)> children = {};
  std::vector<AgriColumn> moreColumns = {};
  nlohmann::json initial = nlohmann::json::object();
  std::set<std::string> modules = {};
  std::vector<std::string> tableTitles = {};
  std::optional<std::string> step = std::nullopt;
  // (analysis name, parameters) for a record's analysis tab, or none.
  std::function<std::optional<std::pair<std::string, nlohmann::json>>(const AgriRow&)> analysis = {};

  // The list of the records under one parent: `key`=`value` joins the query and the add form's start
  // values, and no submodule is needed.
  AgriList under(const std::string& key, const nlohmann::json& value) const;
  // `tableTitles` in order (a title no column bears adds nothing); without them the first four columns
  // that are not status columns, then the first status column.
  std::vector<AgriColumn> tableColumns() const;
  // The row's text in the first table column: its name everywhere.
  std::string titleOf(const AgriRow& row) const;
  std::vector<AgriColumn> allColumns() const;
};

// Opens the form sheet of `form` over `opener`: a new record with the start values `initial`, or an edit
// of `row`. Completes with the saved record, or none when the sheet was closed without saving.
async::Task<std::optional<AgriRow>> showAgriForm(ui::StatefulView& opener, AgriForm form, AgriValues initial = {},
                                                 std::optional<AgriRow> row = std::nullopt);

// A form value as a number: a JSON number as it is, a text as the person typed it, under the business's
// decimal and grouping separators ("12,5" is twelve and a half where a comma marks decimals, and does not
// read where a comma groups thousands); none for a blank text and one that does not read.
std::optional<double> agriTypedNumber(const nlohmann::json& value);
