/*
 * Shows parsed sales rows as a table before an import, with unreadable dates in red, and lets the
 * user correct a row in a dialog. A tap on a row starts `_edit`, which copies the row into a
 * `RowEditor` and waits for the texts it closes with. `correctedSalesRow` then writes those texts
 * back into the mapped columns, and the result goes to the owner through `onRowChanged`. The
 * preview does not change the rows it was given, so a correction shows once the owner passes new
 * ones. The column mapping decides which fields appear, and the same date reader serves the table,
 * the count and the editor.
 */
#include "screens/sales_operations/editable_sales_preview.hpp"

#include <algorithm>
#include <any>
#include <chrono>
#include <map>
#include <utility>

#include "core/utils/business_locale.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/tones.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::pair<std::string, std::string>>;

using tones::kRed;
// Used both as the gap of the rows and in the sum for `tableWidth`, so the two stay in step.
constexpr double kColumnGap = 20;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Starts at Sunday because it is indexed by the C encoding of a weekday, where Sunday is 0.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The header, the cells and `tableWidth` all take their widths from here; a width set in just one
// of them would put the columns out of line.
double columnWidth(const std::string& field) {
  if (field == "product_name" || field == "customer_name") return 180;
  if (field == "notes") return 200;
  if (field == "date") return 120;
  return 110;
}

struct RowEditorField {
  // The mapping key, which comes back paired with the edited text so that `correctedSalesRow` can
  // find the column.
  std::string key;
  std::string label;
  // Only the starting text; once the field's controller exists, the controller holds the current
  // text.
  std::string value;
};

struct RowEditorProps {
  std::string title;
  std::vector<RowEditorField> fields;
  SaleDateReader dateReader;
};

// The editor of one row: a field per mapped column; "Save row" closes it with the fields' texts.
class RowEditor final : public StatefulViewOf<RowEditorProps> {
 public:
  // Runs again on each change of the date text, so the helper or error always describes what is
  // typed now. An unreadable date shows the error but does not hold back "Save row"; the table
  // then marks that row in red.
  Node build(BuildContext&) override {
    Nodes fields;
    for (const auto& field : props().fields) {
      TextController& text = controller(field);
      std::string helper;
      std::string error;
      if (field.key == "date") {
        if (const auto date = props().dateReader(text.text())) {
          helper = "Reads as " + saleDateTextWithWeekday(*date);
        } else {
          error = "Not a date it can read - try 15-03-2025";
        }
      }
      fields.push_back(TextField{.key = Key("edit-" + field.key),
                                 .controller = &text,
                                 .label = field.label,
                                 .helper = helper,
                                 .error = error,
                                 .onChanged = [this, key = field.key](const std::string&) {
                                   // Only the date has a message derived from its text, so the
                                   // other fields need no rebuild while typing.
                                   if (key == "date") setState([] {});
                                 }});
    }
    return AlertDialog{.key = "sales-row-editor",
                       .title = props().title,
                       .content = Box{.width = 460.0,
                                      .child = Scroll{.child = Column{.gap = 12,
                                                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .children = std::move(fields)}}},
                       .actions = {Button{.key = "edit-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(context()); }},
                                   Button{.key = "edit-save", .label = "Save row", .onPressed = [this] { save(); }}}};
  }

 private:
  // Creates the controller on first use and returns the same one afterwards. The initial value is
  // therefore applied once, and a rebuild keeps what the user has typed.
  TextController& controller(const RowEditorField& field) {
    auto& slot = controllers_[field.key];
    if (!slot) slot = std::make_unique<TextController>(field.value);
    return *slot;
  }
  // The value must be exactly a `Texts`, the type `_edit` asks `showDialog` for. Cancel closes
  // without a value, which `_edit` takes as no change.
  void save() {
    Texts texts;
    for (const auto& field : props().fields) texts.emplace_back(field.key, controller(field).text());
    closePopup(context(), std::any(std::move(texts)));
  }

  // Keyed by field key. The text fields hold raw pointers to these controllers, so they must live
  // as long as the editor's state and keep their addresses between builds.
  std::map<std::string, std::unique_ptr<TextController>> controllers_;
};

}  // namespace

std::string saleDateText(const docs::Date& date) {
  // The casts are needed because chrono's month and day are built from unsigned values.
  return BusinessLocale::date(::Date{std::chrono::year{date.year}, std::chrono::month{static_cast<unsigned>(date.month)},
                                  std::chrono::day{static_cast<unsigned>(date.day)}});
}

// Adds the weekday so that a swapped day and month is easier to notice: 15 March 2025 gives
// weekday 6, so the text starts with "Sat".
std::string saleDateTextWithWeekday(const docs::Date& date) {
  const std::chrono::year_month_day day{std::chrono::year(date.year), std::chrono::month(date.month), std::chrono::day(date.day)};
  const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(day)).c_encoding();
  return std::string(kWeekdays[weekday % 7]) + " " + saleDateText(date);
}

// Works on its own copy of the row. Columns outside the mapping keep their text, and a key the
// mapping lacks is ignored.
std::vector<std::string> correctedSalesRow(std::vector<std::string> row, const SalesColumnMapping& mapping, const Texts& texts) {
  std::size_t width = 0;
  for (const auto& [key, column] : mapping) width = std::max(width, column + 1);
  // Rows can be shorter than the mapping expects. With the date in column 0 and notes in column 4,
  // the width is 5, so a row of 3 cells gains two empty ones and the write to index 4 stays in
  // range. Longer rows are not cut.
  if (row.size() < width) row.resize(width);
  for (const auto& [key, text] : texts) {
    const auto found = mapping.find(key);
    if (found != mapping.end()) row[found->second] = trimImportText(text);
  }
  return row;
}

// Mapped fields in display order. The header, the cells and the editor all use this list, which
// keeps each value under its own label; a mapped key absent from the display order is not shown.
std::vector<std::string> EditableSalesPreview::_fields() const {
  std::vector<std::string> fields;
  for (const auto& key : salesImportDisplayOrder()) {
    if (props().mapping.contains(key)) fields.push_back(key);
  }
  return fields;
}

// Counts over all rows, not just those on screen, so the warning also covers rows still behind
// "Show more". Without a mapped date column there is nothing to read and the count is 0.
std::size_t EditableSalesPreview::_unreadableDates() const {
  if (!props().mapping.contains("date")) return 0;
  return static_cast<std::size_t>(std::count_if(props().rows->begin(), props().rows->end(), [this](const auto& row) {
    return !props().dateReader(salesCellValue(row, props().mapping, "date"));
  }));
}

async::Task<void> EditableSalesPreview::_edit(std::size_t index) {
  // Taken before the wait, because the preview can be gone by the time the dialog closes.
  const auto alive = lifetime();
  const auto rows = props().rows;
  if (index >= rows->size()) co_return;
  // A copy, so the correction starts from the row as it was when the dialog opened, even if the
  // owner replaces the rows meanwhile.
  const std::vector<std::string> row = (*rows)[index];
  // Index 0 is shown as row 2: one is added to count from 1 and one for the line ahead of the
  // data. The table numbers its rows the same way, and the two must agree.
  RowEditorProps editor{.title = "Row " + std::to_string(index + 2) + " of the file", .fields = {}, .dateReader = props().dateReader};
  for (const auto& key : _fields()) {
    editor.fields.push_back({key, salesPreviewFieldLabel(key), salesCellValue(row, props().mapping, key)});
  }
  DialogOptions options{.maxWidth = 540};
  OverlayBuilder builder = [editor](BuildContext&) -> Node { return view<RowEditor>(editor); };
  const std::optional<Texts> saved = co_await showDialog<Texts>(context(), options, builder);
  // The lifetime check has to come before `props()` is touched again below.
  if (!alive || !saved) co_return;
  if (props().onRowChanged) props().onRowChanged(index, correctedSalesRow(row, props().mapping, *saved));
}

// Only the date is interpreted; other fields show the text of the file as it is. A readable date
// keeps its original text in a tooltip, so the user can compare how it was read.
Node EditableSalesPreview::valueCell(const KitTones& tones, const std::vector<std::string>& row, const std::string& field) const {
  const std::string text = salesCellValue(row, props().mapping, field);
  if (field == "date") {
    const auto date = props().dateReader(text);
    if (!date) {
      return Text{.text = text.empty() ? std::string("No date") : "Cannot read \"" + text + "\"",
                  .style = {.size = 13, .weight = 600, .color = kRed}, .maxLines = 1};
    }
    return Tooltip{.message = "In the file: " + text,
                   .child = Text{.text = saleDateText(*date), .style = {.size = 13, .color = tones.strong}, .maxLines = 1}};
  }
  return Text{.text = text, .style = {.size = 13, .color = tones.strong}, .maxLines = 1};
}

Node EditableSalesPreview::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const Rows& rows = *props().rows;
  const std::vector<std::string> fields = _fields();
  const std::string title =
      rows.size() == 1 ? std::string("Check the sale before importing") : "Check the " + std::to_string(rows.size()) + " sales before importing";
  Nodes items{Text{.key = "sales-preview-title", .text = title,
                   .style = {.size = 15, .weight = 700, .color = tones.strong}},
              Text{.text = "Dates are shown as they will be recorded. Tap a row to correct it.", .style = {.size = 12, .color = tones.muted}}};
  if (const std::size_t unreadable = _unreadableDates(); unreadable > 0) {
    items.push_back(Text{.key = "sales-preview-unreadable",
                         .text = std::to_string(unreadable) + " row" + (unreadable == 1 ? " has a date" : "s have dates") +
                                 " that cannot be read - marked in red below. Correct them, or they will be skipped.",
                         .style = {.size = 12, .weight = 600, .color = kRed}});
  }
  const auto cellBox = [](double width, Node child) { return Box{.width = width, .child = std::move(child)}; };
  Nodes header{cellBox(48, Text{.text = "Row", .style = {.size = 12, .weight = 700, .color = tones.muted}})};
  for (const auto& field : fields) {
    header.push_back(cellBox(columnWidth(field), Text{.text = salesPreviewFieldLabel(field),
                                                      .style = {.size = 12, .weight = 700, .color = tones.muted}, .maxLines = 1}));
  }
  // An empty cell above the edit icons, so the header has as many columns as the rows.
  header.push_back(cellBox(24, SizedBox{}));
  // Side padding of 12 twice, the row number (48) and the icon (24), plus the gaps: n fields make
  // n + 2 cells and so n + 1 gaps. With date (120) and notes (200) that is 96 + 60 + 320 = 476.
  double tableWidth = 24 + 48 + 24 + kColumnGap * static_cast<double>(fields.size() + 1);
  for (const auto& field : fields) tableWidth += columnWidth(field);
  Nodes lines{Box{.padding = EdgeInsets::symmetric(12, 10), .child = Row{.gap = kColumnGap, .mainAxisSize = MainAxisSize::min, .children = std::move(header)}},
              Divider{.color = tones.border}};
  // The limit can exceed the number of rows: with a limit of 120 and 80 rows, 80 are drawn. This
  // also keeps the subtraction for the "Show more" label from wrapping below zero.
  const std::size_t shown = std::min(shown_, rows.size());
  for (std::size_t index = 0; index < shown; ++index) {
    const auto& row = rows[index];
    Nodes cells{cellBox(48, Text{.text = std::to_string(index + 2), .style = {.size = 12, .color = tones.muted}})};
    for (const auto& field : fields) cells.push_back(cellBox(columnWidth(field), valueCell(tones, row, field)));
    cells.push_back(cellBox(24, Icon{.name = "edit", .size = 16, .color = tones.muted}));
    // The tap captures the index rather than the row reference, since the rows may be replaced
    // before it fires; `_edit` checks the index against the rows of that moment.
    lines.push_back(Tappable{.key = Key("sales-preview-row-" + std::to_string(index)),
                             .onTap = [this, index] { spawnFor(*this, _edit(index), "correcting a sales row"); },
                             .label = "Row " + std::to_string(index + 2),
                             .child = Box{.padding = EdgeInsets::symmetric(12, 0),
                                          .minHeight = 36.0,
                                          .maxHeight = 48.0,
                                          .alignment = alignment::centerLeft,
                                          .child = Row{.gap = kColumnGap, .mainAxisSize = MainAxisSize::min, .children = std::move(cells)}}});
    lines.push_back(Divider{.color = tones.border});
  }
  // The explicit width gives the rows and dividers a common length to stretch to inside the
  // horizontal scroll.
  items.push_back(Box{.color = tones.surface,
                      .border = {.color = tones.border, .width = 1},
                      .radius = BorderRadius::all(10),
                      .child = Scroll{.axes = ScrollAxes::horizontal,
                                      .child = Box{.width = tableWidth,
                                                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = MainAxisSize::min,
                                                                   .children = std::move(lines)}}}});
  // Each press raises the limit by `kPage`, and the button disappears once every row is drawn.
  if (rows.size() > shown) {
    items.push_back(Center{.child = Button{.key = "sales-preview-more",
                                           .label = "Show more (" + countText(static_cast<double>(rows.size() - shown), "more row") + ")",
                                           .variant = ButtonVariant::outlined,
                                           .onPressed = [this] { setState([&] { shown_ += kPage; }); }}});
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(items)};
}
