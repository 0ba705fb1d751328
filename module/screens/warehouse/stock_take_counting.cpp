/*
 * Runs the counting of the current stock take: a banner, a sheet listing the lines, and a dialog
 * for one line. The take and its lines live in providers; lines are shared objects changed in
 * place and then published again, so that watchers rebuild. A count goes from the dialog or an
 * imported sheet through storeCount to the repository under a write key, and the line changes on
 * screen after it is stored. Setting the rest to 0 and completing work on the whole take, and a
 * completed take's id closes the sheet and leads its opener to the report.
 */
#include "screens/warehouse/stock_take_counting.hpp"

#include "core/utils/pack_units.hpp"
#include "core/widgets/opener_scope.hpp"

#include <cmath>
#include <cstdio>

#include "core/components/standard_page.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/warehouse/stock_take_import.hpp"
#include "screens/warehouse/stock_take_report_screen.hpp"
#include "screens/warehouse/stock_take_screen.hpp"
#include "screens/warehouse/stock_take_sheet.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/router_view.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

using tones::kDeepBlue;
using tones::kDeepGreen;
using tones::kDeepAmber;
using tones::kDeepRed;

// Publishes the current lines anew, so that every watcher sees a change made to one in place.
void publishLines(state::Container& container) {
  // The copy shares the line objects with the published list, so this is cheap in lines and loses
  // no change. Without the new state the sheet's cached tallies and its list would stay as they
  // were, since neither notices a write to a line's fields.
  StockTakeLines lines = container.read(stockTakeItemsProvider);
  container.read(stockTakeItemsProvider.notifier()).setState(std::move(lines));
}


Node labelValue(BuildContext& context, const std::string& label, const std::string& value) {
  return Row{.gap = 12,
             .children = {Expanded{.child = Text{.text = label, .style = {.color = context.theme().colors.onSurfaceVariant}}},
                          Text{.text = value, .style = {.weight = 700}}}};
}

}  // namespace

std::string formatCountQuantity(double value) {
  return formatQuantity(value);
}

// Returns positions in `lines.items`, in list order, of the lines that pass both the search and
// the filter. Positions let the sheet's row builder look up the line when a row is built. Null
// entries are left out, an empty search passes every line, and a filter name that is not known
// counts as "all".
std::vector<std::size_t> visibleCountLinePlaces(const StockTakeLines& lines, const std::string& search, const std::string& filter) {
  const std::string needle = lowerText(search);
  enum class Kept { all, pending, counted, variance };
  // The filter's name is compared once here, so the loop over the lines tests an enum and not a
  // text.
  const Kept kept = filter == "pending" ? Kept::pending : filter == "counted" ? Kept::counted : filter == "variance" ? Kept::variance : Kept::all;
  // The keys side by side when there is one per line; else each line's own.
  const StockTakeSearchKeys* keys =
      lines.searchKeys && lines.searchKeys->ends.size() == lines.items.size() ? lines.searchKeys.get() : nullptr;
  const std::string_view keyText = keys ? std::string_view(keys->text) : std::string_view();
  std::vector<std::size_t> shown;
  for (std::size_t at = 0; at < lines.items.size(); ++at) {
    const auto& line = lines.items[at];
    if (!line) continue;
    if (!needle.empty()) {
      // A key holds the name and the SKU apart by a NUL, which no typed search holds.
      bool found = false;
      if (keys) {
        // `ends` holds the place just after each line's key, and one separating character follows
        // it. With keys of 7 and 6 characters, ends is {7, 14}: the second key starts at 7 + 1 = 8
        // and is 14 - 8 = 6 long. Cutting the key out first keeps a match from running over into
        // the next line.
        const std::size_t from = at == 0 ? 0 : keys->ends[at - 1] + 1;
        found = keyText.substr(from, keys->ends[at] - from).find(needle) != std::string_view::npos;
      } else {
        // A line without a key of its own is matched on its lowered name and SKU, which gives the
        // same kind of match but lowers both texts again at each search.
        found = !line->searchKey.empty() ? line->searchKey.find(needle) != std::string::npos
                                         : lowerText(line->productName).find(needle) != std::string::npos ||
                                               lowerText(line->productSku).find(needle) != std::string::npos;
      }
      if (!found) continue;
    }
    if (kept == Kept::pending && line->isCounted) continue;
    if (kept == Kept::counted && !line->isCounted) continue;
    if (kept == Kept::variance && !line->hasVariance()) continue;
    shown.push_back(at);
  }
  return shown;
}

// The same choice as visibleCountLinePlaces, as lines rather than places. The pointers are shared
// with the list, so a change made through one of them shows in the list after it is published.
std::vector<std::shared_ptr<StockTakeCountItem>> visibleCountLines(const StockTakeLines& lines, const std::string& search,
                                                                   const std::string& filter) {
  std::vector<std::shared_ptr<StockTakeCountItem>> shown;
  for (const std::size_t at : visibleCountLinePlaces(lines, search, filter)) shown.push_back(lines.items[at]);
  return shown;
}

// Both the dialog's preview and its save read the text through here, so they accept the same
// input. 0 is a valid count, meaning nothing was on the shelf; a negative number or a text that
// does not read as a number gives no quantity and the error to show.
TypedCount readTypedCount(const std::string& text, const NumberConvention& convention) {
  const std::optional<double> counted = readTypedNumber(text, convention);
  if (!counted || *counted < 0) return {std::nullopt, "Enter the quantity you counted (0 or more)."};
  return {counted, {}};
}

// Collects the notes by line id from the answer to setting lines to 0. A null note gives an entry
// without a value, which the caller takes as "leave the line's note"; a value that is not text is
// kept as its JSON text, so 5 becomes "5". An answer without an items array gives an empty map,
// and of two items with one id the later wins.
std::map<std::int64_t, std::optional<std::string>> zeroNotes(const json& answer) {
  std::map<std::int64_t, std::optional<std::string>> notes;
  const json& items = stockTakeField(answer, "items");
  if (!items.is_array()) return notes;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    const json& value = stockTakeField(item, "notes");
    std::optional<std::string> note;
    if (value.is_string()) note = value.get<std::string>();
    else if (!value.is_null()) note = value.dump();
    notes[stockTakeInt(stockTakeField(item, "id"))] = std::move(note);
  }
  return notes;
}

// Gives an empty text when no tenant is current, so callers can pass the result on without a
// check.
std::string currentBusinessName(state::Container& container) {
  const auto& tenant = container.read(currentTenantProvider);
  return tenant ? tenant->displayName() : std::string();
}


// ---- the banner ----

namespace {

// A view of its own because opening the dialog is asynchronous work tied to a view that can end,
// while the banner around it is a plain description without state. The take reaches it as its
// properties.
class BannerSheetButton final : public StatefulViewOf<json> {
 public:
  Node build(BuildContext&) override {
    return Button{.key = "stock-take-banner-sheet", .label = "Counting sheet", .icon = "print", .variant = ButtonVariant::outlined,
                  .onPressed = [this] { spawnFor(*this, open(), "counting sheet"); }};
  }

 private:
  async::Task<void> open() {
    // A copy, as the banner may be built with another take while the dialog is open.
    json take = props();
    std::string business = currentBusinessName(containerOf(context()));
    co_await showCountingSheetDialog(context(), std::move(take), std::move(business));
  }
};

}  // namespace

// Builds from the take it is given and reads no provider, so the owner decides when it is shown
// and what Continue does. A take without a number reads "In Progress".
Node ActiveStockTakeBanner::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const Color ink = dark ? Color::rgb(0xFDE68A) : Color::rgb(0x78350F);
  Nodes lines{Text{.text = "Active Stock Take", .style = {.size = 12, .weight = 600, .color = ink}, .maxLines = 1},
              Text{.text = stockTakeText(take, "take_number", "In Progress"), .style = {.weight = 700, .color = ink}, .maxLines = 1}};
  return Box{.key = key,
             .padding = EdgeInsets::symmetric(14, 10),
             .margin = EdgeInsets::only(12, 10, 12, 0),
             .color = dark ? Color::rgb(0x3B2A0A) : Color::rgb(0xFEF3C7),
             .border = {.color = kDeepAmber.withOpacity(0.5), .width = 1},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 12,
                          .children = {Icon{.name = "inventory", .color = kDeepAmber},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                                       view<BannerSheetButton>(take),
                                       Button{.key = "stock-take-banner-continue", .label = "Continue", .icon = "play_arrow",
                                              .onPressed = onContinue}}}};
}

// ---- the count dialog ----

void StockTakeCountDialog::initState() {
  const auto& line = *props().line;
  // A line counted before opens with that count, so that saving corrects it. It is rounded to
  // three decimals, 12.3456 becoming 12.346, and written in the convention save() reads it back
  // with; otherwise a decimal mark could be taken for a separator.
  if (line.isCounted) quantity_.setText(typedNumberText(roundHalfAwayFromZero(line.countedQuantity, 3), std::nullopt, props().convention));
  if (line.notes) notes_.setText(*line.notes);
}

// Checks the text, takes what it needs out of the dialog, marks it as saving, stores the count and
// closes with the quantity. A failure leaves the dialog open with what was typed, ready for
// another try.
async::Task<void> StockTakeCountDialog::save() {
  // A local of the coroutine, so the hold spans the wait for the store and ends on whichever
  // return is taken.
  const ui::PopupHold heldOpen(context());
  // Enter in either text field and the Save button all lead here; a second press during the wait
  // must not send a second count.
  if (saving_) co_return;
  const TypedCount typed = readTypedCount(quantity_.text(), props().convention);
  if (!typed.quantity) {
    setState([&] { error_ = typed.error; });
    co_return;
  }
  const double quantity = *typed.quantity;
  std::string notes = trimText(notes_.text());
  auto line = props().line;
  // The callback is a coroutine lambda whose captures live in the callable, not in its running
  // task. This copy keeps them alive until the store is done, even when the dialog and its
  // properties go first. The line and the popup handle are taken out for the same reason.
  auto store = props().save;
  const auto alive = lifetime();
  PopupHandle popup = popupOf(context());
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  std::optional<std::string> failure;
  try {
    co_await store(quantity, notes);
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  // The popup's result carries the quantity alone, so the note is put on the line here, while
  // showStockTakeCountDialog sets the count. Both happen without asking whether the dialog still
  // exists, because the count is stored by then.
  if (!failure) {
    line->notes = notes;
    popup.close(quantity);
    co_return;
  }
  // From here on the dialog's own state is written, which needs the dialog to exist.
  if (!alive.alive()) co_return;
  setState([&] {
    saving_ = false;
    error_ = failure;
  });
}

// Rebuilt at each change of the quantity, because the clear button, the difference and the error
// all depend on the text as it stands.
Node StockTakeCountDialog::build(BuildContext& context) {
  const auto& colors = context.theme().colors;
  const StockTakeCountItem& line = *props().line;
  const bool counted = line.isCounted;
  Nodes facts{labelValue(context, "System quantity", formatCountQuantity(line.systemQuantity))};
  if (counted) facts.push_back(labelValue(context, "Counted before", formatCountQuantity(line.countedQuantity)));
  if (line.batchNumber && !line.batchNumber->empty()) facts.push_back(labelValue(context, "Batch", *line.batchNumber));

  Nodes content{Box{.padding = EdgeInsets::all(12), .color = colors.surfaceContainerHighest, .radius = BorderRadius::all(10),
                    .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(facts)}}};
  // Left out when there is nothing to clear, and during a save, so that the text cannot change
  // under the count being sent.
  Node clear = quantity_.text().empty() || saving_
                   ? Node()
                   : Node(IconButton{.key = "stock-take-count-clear", .icon = "close",
                                     .onPressed = [this] { setState([&] { quantity_.setText(""); error_.reset(); }); },
                                     .tooltip = "Clear", .size = 32});
  content.push_back(TextField{.key = "stock-take-count-quantity",
                              .controller = &quantity_,
                              .label = "Counted quantity",
                              .hint = "Quantity on the shelf",
                              .suffix = std::move(clear),
                              .enabled = !saving_,
                              .autofocus = true,
                              .filters = {numberEntryFilter({}, props().convention)},
                              .action = TextInputAction::done,
                              .onChanged = [this](const std::string&) { setState([&] { error_.reset(); }); },
                              .onSubmitted = [this](const std::string&) { spawnFor(*this, save(), "stock take count"); }});
  // Read in the same way as in save(), so a difference appears just for a text that could be
  // saved. The reason a text is refused waits until the user tries to save.
  const TypedCount typed = readTypedCount(quantity_.text(), props().convention);
  if (typed.quantity) {
    const double difference = *typed.quantity - line.systemQuantity;
    // Half of the third decimal, the finest step counts are shown with when the dialog opens. It
    // absorbs binary rounding: 0.1 + 0.2 against 0.3 still matches, while 2.001 against 2 is a
    // difference of 0.001 and is shown.
    const bool matches = std::fabs(difference) < 0.0005;
    // The plus sign is added here because the formatted number brings a sign of its own just when
    // it is negative: 12 counted against 10 gives a difference of 2 with "+" in front.
    content.push_back(Text{.key = "stock-take-count-difference",
                           .text = matches ? std::string("Matches the system quantity")
                                           : "Difference: " + std::string(difference > 0 ? "+" : "") + formatCountQuantity(difference),
                           .style = {.size = 13, .weight = 600, .color = matches ? kDeepGreen : kDeepAmber}});
  }
  content.push_back(TextField{.key = "stock-take-count-notes",
                              .controller = &notes_,
                              .label = "Notes (optional)",
                              .hint = "e.g. two bags torn",
                              .enabled = !saving_,
                              .multiline = true,
                              .maxLines = 2,
                              .onSubmitted = [this](const std::string&) { spawnFor(*this, save(), "stock take count"); }});
  if (error_) content.push_back(Text{.key = "stock-take-count-error", .text = *error_, .style = {.color = kDeepRed}});
  return AlertDialog{
      .key = "stock-take-count-dialog",
      .title = (counted ? "Correct count: " : "Count: ") + line.productName,
      .content = SizedBox{.width = 420,
                          .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(content)}},
      .actions = {Button{.key = "stock-take-count-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "stock-take-count-save", .label = counted ? "Save correction" : "Save count",
                         .onPressed = [this] { spawnFor(*this, save(), "stock take count"); }, .enabled = !saving_, .loading = saving_}}};
}

namespace {

// Stores `line`'s count in take `takeId` under `keys`, the key of `content` (`dialogKeyedCreate`); `unknown`
// runs when the count's outcome is not known, before the failure is thrown on. `sentKey` takes the key the
// count went under.
async::Task<void> storeCount(std::shared_ptr<WarehouseRepository> repository, std::shared_ptr<WriteKey> keys, json content, CountedLine line,
                             std::int64_t takeId, std::function<void()> unknown, std::shared_ptr<std::string> sentKey = nullptr) {
  // Everything is captured by value, as the sending may outlast the caller's variables. The key is
  // noted before the write starts, so that it is known even when the write fails or its answer is
  // lost; if it were sent more than once, the last key would stand.
  std::function<async::Task<json>(std::string)> send = [repository, line, takeId, sentKey](std::string key) {
    if (sentKey) *sentKey = key;
    return repository->recordStockTakeCount(line.counted, line.itemId, line.notes, takeId, std::move(key));
  };
  std::exception_ptr failure;
  try {
    // The takes are read again (`rereadCurrentStockTake`), this one's counts with them.
    co_await dialogKeyedCreate<json>(keys, std::move(content), "/api/warehouse/stock-takes/", std::move(send));
  } catch (...) {
    failure = std::current_exception();
  }
  // The exception is held rather than handled in the catch, so that the same one can be thrown on
  // after `unknown` has run. A plain refusal skips `unknown`: nothing was recorded, so the lines
  // on screen still hold.
  if (failure && keys->outcomeUnknown()) unknown();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

// Opens the dialog for one line of the current take and, once its count is stored, brings the
// shared line and its watchers up to date. Does nothing without a current take or a line. `alive`
// belongs to the opener and guards the closing message alone, not the update of the line.
async::Task<void> showStockTakeCountDialog(BuildContext& context, async::LifetimeToken alive, std::shared_ptr<StockTakeCountItem> line) {
  state::Container& container = containerOf(context);
  const auto& take = container.read(currentStockTakeProvider);
  if (!take || !line) co_return;
  // The id is taken before the wait, since the provider may hold another take by the time the user
  // saves; the count must go to the take the line came from.
  const std::int64_t takeId = stockTakeInt(stockTakeField(*take, "id"));
  // Read before the dialog opens: the line is marked as counted below, after which a first count
  // could no longer be told from a correction.
  const bool countedBefore = line->isCounted;
  std::shared_ptr<WarehouseRepository> repository = container.read(warehouseRepositoryProvider);
  const std::int64_t lineId = line->id;
  // The dialog's one count: saved again after an unknown outcome, the same count goes under its first key;
  // another count then waits until the user has looked.
  auto keys = std::make_shared<WriteKey>([takeId, lineId] { return WarehouseRepository::stockTakeCountKey(takeId, lineId); });
  // A pointer, because the callbacks below are copied about and outlive this scope's reference.
  state::Container* providers = &container;
  auto sentKey = std::make_shared<std::string>();
  StockTakeCountDialogProps props{
      .line = line,
      .save = [repository, keys, takeId, lineId, providers, sentKey](double quantity, std::string notes) -> async::Task<void> {
        // What the user typed, quantity and note together, is the content the key stands for, so
        // changing just the note makes it another count.
        const json content{{"counted_quantity", quantity}, {"notes", notes}};
        // Perhaps recorded: the lines behind the dialog show what the server holds.
        std::function<void()> unknown = [providers, takeId] {
          async::spawn(rereadCurrentStockTake(providers, takeId), "stock take after a count");
        };
        // The name is left empty, as storeCount sends the id, the quantity and the note.
        const CountedLine counted{.itemId = lineId, .productName = {}, .counted = quantity, .notes = notes};
        co_await storeCount(repository, keys, content, counted, takeId, std::move(unknown), sentKey);
      },
      .convention = NumberConvention::current()};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<StockTakeCountDialog>(props); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  const std::optional<double> saved = co_await showResponsiveDialog<double>(context, options, std::move(builder));
  // Cancelled or dismissed: no count was stored, and the line stays as it was.
  if (!saved) co_return;
  // The count is stored: the line shows it even when the page has gone meanwhile.
  line->countedQuantity = *saved;
  line->isCounted = true;
  // With another take current by now, the published list is not this line's, and there is no need
  // to announce a change in it.
  if (currentStockTakeId(container) == takeId) publishLines(container);
  // Taken while the server was out of reach (or its answer lost), the count waits on the device under its key.
  const bool kept = !sentKey->empty() && co_await writeWaitsOnDevice(*sentKey);
  // The update above is done either way; what follows needs the opener's context, which may have
  // gone.
  if (!alive.alive()) co_return;
  const std::string done = std::string(countedBefore ? "Count corrected" : "Counted") + ": " + line->productName + " - " + formatCountQuantity(*saved);
  // A kept count is read for longer than a done one.
  showKeptOrDone(context, kept, doneOrKeptText(kept, done), kept ? std::chrono::seconds(4) : std::chrono::seconds(1));
}

// ---- the sheet ----

namespace {

// One row of the sheet's list, built from the line as it is at that moment. An uncounted line
// shows just the system quantity. Amber with a double border marks a variance and green a count
// that agrees, and the whole row and its button run the same onTap.
struct CountItemTile {
  Key key = {};
  std::shared_ptr<StockTakeCountItem> line;
  bool dark = false;
  std::function<void()> onTap;

  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    const bool counted = line->isCounted;
    const bool variance = line->hasVariance();
    Nodes figures{Text{.text = "System: " + formatCountQuantity(line->systemQuantity), .style = {.size = 12, .color = colors.onSurfaceVariant}}};
    if (counted) {
      figures.push_back(Text{.text = "Counted: " + formatCountQuantity(line->countedQuantity),
                             .style = {.size = 12, .weight = 700, .color = variance ? kDeepAmber : kDeepGreen}});
    }
    Nodes title{Text{.text = line->productName, .style = {.weight = 600}, .maxLines = 1}};
    if (!line->productSku.empty()) title.push_back(Text{.text = line->productSku, .style = {.size = 11, .color = colors.onSurfaceVariant}, .maxLines = 1});
    return Tappable{.key = key, .onTap = onTap, .label = line->productName, .radius = BorderRadius::all(10),
                    .child = Box{.padding = EdgeInsets::symmetric(10, 6),
                                 .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
                                 .border = {.color = variance ? kDeepAmber : (dark ? Color::rgb(0x334155) : Color::rgb(0xE2E8F0)),
                                            .width = variance ? 2.0 : 1.0},
                                 .radius = BorderRadius::all(10),
                                 .child = Row{.gap = 10,
                                              .children = {Icon{.name = counted ? "check_circle" : "radio_button_unchecked",
                                                                .color = counted ? kDeepGreen : kDeepAmber},
                                                           Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(title)}},
                                                           Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end,
                                                                  .mainAxisSize = MainAxisSize::min, .children = std::move(figures)},
                                                           IconButton{.icon = counted ? "edit" : "qr_code_scanner", .onPressed = onTap,
                                                                      .tooltip = counted ? "Correct this count" : "Count this item", .size = 36}}}}};
  }
};

}  // namespace

// Shows the sheet and acts on how it closes. completeStockTake closes it with the take's id, which
// brings the message and the report; the other ways of closing give no id and end here without a
// word.
async::Task<void> showActiveStockTakeSheet(BuildContext& context, async::LifetimeToken alive) {
  if (!containerOf(context).read(currentStockTakeProvider)) co_return;
  SheetOptions options{.initialHeightFactor = 0.9, .maxHeightFactor = 0.92};
  // The opener's providers are taken once, while its context is at hand. The builder keeps the
  // result and can run again without reaching back for that context.
  OverlayBuilder builder = [scope = openerProviders(context)](BuildContext&) -> Node {
    return SnackBarHost{.child = scope(view<ActiveStockTakeSheet>())};
  };
  const std::optional<std::int64_t> completed = co_await showBottomSheet<std::int64_t>(context, options, std::move(builder));
  if (!completed || !alive.alive()) co_return;
  feedback::showGreen(context, "Stock take completed successfully!", std::chrono::seconds(4));
  // The page may have no route information or no router; the take is completed all the same, and
  // the report is just not opened.
  const RoutePageInfo* info = context.find<RoutePageInfo>();
  if (info && info->router) async::spawn(info->router->push(stockTakeReportRoute(*completed)), "stock take report");
}

// Passes on a copy of the take, as the provider's value may be replaced while the dialog is open.
async::Task<void> ActiveStockTakeSheet::printSheet() {
  const auto& take = read(currentStockTakeProvider);
  if (!take) co_return;
  json copy = *take;
  std::string business = currentBusinessName(container());
  co_await showCountingSheetDialog(context(), std::move(copy), std::move(business));
}

// Hands over the sheet's own context and lifetime, so the message after a count is dropped if the
// sheet has closed, while the count itself is kept.
async::Task<void> ActiveStockTakeSheet::countLine(std::shared_ptr<StockTakeCountItem> line) {
  co_await showStockTakeCountDialog(context(), lifetime(), std::move(line));
}

// Prepares two callbacks for importCountedSheet: `store` sends one line and `apply` shows one
// line's count on screen. Both go through the container and not the sheet, so they keep working if
// the sheet closes during the import. A second import cannot start while one runs.
async::Task<void> ActiveStockTakeSheet::importSheet() {
  if (importing_) co_return;
  const auto& current = read(currentStockTakeProvider);
  if (!current) co_return;
  const json take = *current;
  const std::int64_t takeId = stockTakeInt(stockTakeField(take, "id"));
  // Copies of the take's items for the import to match against. An `items` that is not an array
  // leaves this empty rather than failing.
  std::vector<json> lineMaps;
  if (const json& items = stockTakeField(take, "items"); items.is_array()) {
    for (const auto& item : items) lineMaps.push_back(item);
  }
  state::Container* providers = &container();
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  // A count goes to the take that was current when the sheet was read, and only while it still is.
  auto keys = importKeys_;
  // Whether a count's outcome is not known: the lines are read again once the import's dialog has closed.
  auto unknown = std::make_shared<bool>(false);
  StoreCountedLine store = [providers, repository, takeId, keys, unknown](CountedLine line) -> async::Task<void> {
    // Checked for each line, not once for the import, because the current take can change between
    // two lines. Throwing makes this line fail without sending it.
    if (currentStockTakeId(*providers) != takeId) throw std::runtime_error("This stock take is no longer open on this device.");
    const json content{{"take", takeId}, {"line", line.itemId}, {"counted_quantity", line.counted}, {"notes", line.notes}};
    const std::int64_t lineId = line.itemId;
    auto& key = (*keys)[content.dump()];
    if (!key) key = std::make_shared<WriteKey>([takeId, lineId] { return WarehouseRepository::stockTakeCountKey(takeId, lineId); });
    // Sets a flag instead of reading at once, so an import with several unknown outcomes reads the
    // take again one time, at its end.
    std::function<void()> unsettled = [unknown] { *unknown = true; };
    co_await storeCount(repository, key, content, std::move(line), takeId, std::move(unsettled));
  };
  // An import that runs past its take must not put its counts on the lines of the next one.
  ApplyCountedLine apply = [providers, takeId](const CountedLine& line) {
    if (currentStockTakeId(*providers) == takeId) applyCountToCurrentLines(*providers, line.itemId, line.counted);
  };
  const auto alive = lifetime();
  setState([&] { importing_ = true; });
  co_await importCountedSheet(context(), alive, std::move(lineMaps), std::move(apply), std::move(store));
  // Comes before the check that the sheet is alive: the lines belong to the container, and whoever
  // shows them next needs what the server holds.
  if (*unknown) async::spawn(rereadCurrentStockTake(providers, takeId), "stock take after an import");
  if (alive.alive()) setState([&] { importing_ = false; });
}

// Asks first, then has the server record every line not counted yet as 0, and repeats that on the
// device after it has succeeded. If the server fails, no line is changed and the sheet shows why.
async::Task<void> ActiveStockTakeSheet::zeroUncounted() {
  if (zeroing_) co_return;
  const auto& current = read(currentStockTakeProvider);
  if (!current) co_return;
  const json take = *current;
  // Chosen before the question is asked, so that the number in the title, the stock warning and
  // the lines updated later all speak of the same lines.
  std::vector<std::shared_ptr<StockTakeCountItem>> uncounted;
  for (const auto& line : read(stockTakeItemsProvider).items) {
    if (line && !line->isCounted) uncounted.push_back(line);
  }
  if (uncounted.empty()) co_return;
  std::size_t withStock = 0;
  double units = 0;
  for (const auto& line : uncounted) {
    // Stock too small to show at three decimals counts as none. For uncounted lines with 0, 2.5
    // and 4 in the system, the warning speaks of 2 items and 6.5 units.
    if (line->systemQuantity > 0.0005) {
      ++withStock;
      units += line->systemQuantity;
    }
  }
  const std::string n = std::to_string(uncounted.size());
  Node stockNote = withStock > 0
                       ? Node(Box{.padding = EdgeInsets::all(10), .color = kDeepAmber.withOpacity(0.14), .radius = BorderRadius::all(8),
                                  .child = Text{.text = std::to_string(withStock) + " of them still " + (withStock == 1 ? "has" : "have") +
                                                        " stock in the system (" + formatCountQuantity(units) + " " + countNoun(units, "unit") +
                                                        " in total). Completing the stock take will record that stock as missing."}})
                       : Node(Text{.text = "None of them has stock in the system."});
  Node content = SizedBox{
      .width = 440,
      .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.text = "Every item not counted yet will be recorded as 0 - use this when the rest is not on the "
                                                "shelves. Items you already counted are not changed."},
                                   std::move(stockNote),
                                   Text{.text = "You can still correct any item afterwards, until the stock take is completed."}}}};
  const std::string title = "Set " + n + " uncounted " + countNoun(static_cast<double>(uncounted.size()), "item") + " to 0?";
  // The content is moved into the builder, which hands out a copy at each build; moving it out
  // again would leave a second build empty.
  OverlayBuilder builder = [content = std::move(content), title](BuildContext& inside) -> Node {
    const PopupHandle dialog = popupOf(inside);
    return AlertDialog{.key = "stock-take-zero-dialog",
                       .title = title,
                       .content = content,
                       .actions = {Button{.key = "stock-take-zero-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [dialog] { dialog.close(std::any(false)); }},
                                   Button{.key = "stock-take-zero-confirm", .label = "Set to 0",
                                          .onPressed = [dialog] { dialog.close(std::any(true)); }}}};
  };
  const auto alive = lifetime();
  ResponsiveDialogOptions options{.desktopMaxWidth = 500};
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
  if (!alive.alive() || !answer || !*answer) co_return;
  // Set after the answer, so the sheet is held for the request and not for the question.
  setState([&] { zeroing_ = true; });
  state::Container* providers = &container();
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  const std::int64_t takeId = stockTakeInt(stockTakeField(take, "id"));
  std::optional<std::string> failure;
  json result;
  try {
    result = co_await repository->zeroUncountedStockTakeItems(takeId);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
  }
  if (!failure) {
    // Applied to the take and its lines even when the sheet has gone meanwhile.
    const auto notes = zeroNotes(result);
    for (const auto& line : uncounted) {
      line->countedQuantity = 0;
      line->isCounted = true;
      // Just a note with a text replaces the line's own; an id missing from the answer or a null
      // note leaves what was there.
      if (const auto found = notes.find(line->id); found != notes.end() && found->second) line->notes = found->second;
    }
    if (currentStockTakeId(*providers) == takeId) {
      // The answer is laid over the take key by key, so fields it does not mention survive: {"id":
      // 5, "status": "a"} with {"status": "b"} gives id 5 and status "b". A nested value is
      // replaced as a whole. If the take is no longer current, it is not put back.
      json merged = take;
      if (result.is_object()) {
        for (auto it = result.begin(); it != result.end(); ++it) merged[it.key()] = it.value();
      }
      providers->read(currentStockTakeProvider.notifier()).setState(std::optional<json>(std::move(merged)));
    }
    publishLines(*providers);
  }
  // The sheet's flag and its messages come last, as they are the part that needs the sheet.
  if (!alive.alive()) co_return;
  setState([&] { zeroing_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), *failure);
    co_return;
  }
  const json& message = stockTakeField(result, "message");
  // The server's own message is preferred; without one the text is made from the number of lines
  // set. A message that is not text is shown as its JSON.
  feedback::showGreen(context(), message.is_null() ? countText(static_cast<double>(uncounted.size()), "item") + " set to 0" : (message.is_string() ? message.get<std::string>() : message.dump()),
            std::chrono::seconds(4));
}

// Gathers the tallies, asks whether stock is to be changed, sends the completion and then clears
// the take on the device. A failure keeps the take current and the sheet open. A success closes
// the sheet with the take's id, which showActiveStockTakeSheet is waiting for.
async::Task<void> ActiveStockTakeSheet::completeStockTake() {
  const ui::PopupHold heldOpen(context());
  if (completing_) co_return;
  const auto& current = read(currentStockTakeProvider);
  if (!current) co_return;
  // A copy, because the warehouse is still read from it after the current take has been cleared.
  const json take = *current;
  const StockTakeLines& lines = read(stockTakeItemsProvider);
  std::size_t counted = 0, variances = 0;
  for (const auto& line : lines.items) {
    counted += line && line->isCounted ? 1 : 0;
    variances += line && line->hasVariance() ? 1 : 0;
  }
  const std::size_t total = lines.items.size();
  state::Container* providers = &container();
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  const std::int64_t takeId = stockTakeInt(stockTakeField(take, "id"));
  const auto alive = lifetime();
  // After a completion whose answer never came, only the choice sent then is offered, until one is
  // answered: pressed again it goes under the same key, and the take is completed once.
  const std::optional<bool> inDoubt = co_await repository->completionInDoubt(takeId);
  if (!alive.alive()) co_return;
  OverlayBuilder builder = [total, counted, variances, inDoubt](BuildContext& inside) -> Node {
    const PopupHandle dialog = popupOf(inside);
    Nodes content{Text{.text = "Total items: " + std::to_string(total)}, Text{.text = "Counted: " + std::to_string(counted)},
                  Text{.text = "Variances: " + std::to_string(variances)}};
    // `inDoubt` has three states: no value offers both buttons, true just the adjusting one and
    // false just the other. The remaining choice is named in the text, so the user can see why the
    // other is missing.
    if (inDoubt) {
      content.push_back(Text{.key = "stock-take-complete-in-doubt",
                             .text = std::string("This stock take may have been completed already with \"") +
                                     (*inDoubt ? "Complete and adjust stock" : "Complete without adjusting") +
                                     "\". Pressing it again finishes the take once."});
    } else {
      content.push_back(Text{.text = "Change stock to what was counted? Without it the differences are kept on "
                                     "record only; you can still adjust stock later from the count's report."});
    }
    Nodes actions;
    if (!inDoubt || !*inDoubt) {
      actions.push_back(Button{.key = "stock-take-complete-keep", .label = "Complete without adjusting",
                               .variant = inDoubt ? ButtonVariant::filled : ButtonVariant::outlined,
                               .onPressed = [dialog] { dialog.close(std::any(false)); }});
    }
    if (!inDoubt || *inDoubt) {
      actions.push_back(Button{.key = "stock-take-complete-adjust", .label = "Complete and adjust stock",
                               .onPressed = [dialog] { dialog.close(std::any(true)); }, .background = kDeepGreen});
    }
    return AlertDialog{
        .key = "stock-take-complete-dialog",
        .title = "Complete Stock Take",
        .content = SizedBox{.width = 460,
                            .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(content)}},
        .actions = std::move(actions)};
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  const std::optional<bool> adjust = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
  // No value means the dialog was dismissed; false is an answer, to complete without adjusting,
  // and must go on.
  if (!alive.alive() || !adjust) co_return;
  setState([&] { completing_ = true; });
  std::optional<std::string> failure;
  bool stale = false;
  try {
    co_await repository->completeStockTake(WarehouseRepository::stockTakeCompletion(*adjust), takeId);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    // Must be asked inside the handler, as std::current_exception gives null once it has been
    // left.
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (!failure) {
    // Counting ends on the device whether or not the sheet is still shown.
    clearCurrentStockTake(*providers);
    async::spawn(providers->read(stockTakesProvider.notifier()).refresh(), "stock takes after completion");
  }
  // Completed, or perhaps completed with its answer lost: the stock the server may have adjusted is read
  // again; the take stays current until a completion is answered.
  if (!failure || stale) {
    // The take may carry its warehouse under either key; "warehouse_id" is preferred.
    json warehouse = stockTakeField(take, "warehouse_id");
    if (warehouse.is_null()) warehouse = stockTakeField(take, "warehouse");
    refreshStockAfterCount(*providers, warehouse, *adjust);
  }
  // Whether this completion's answer never came (rather than its refusal or a check before it was sent).
  bool unknown = false;
  // Asked anew, since `inDoubt` tells of the time before this attempt. Whether it has a value is
  // what matters here, not which choice it holds.
  if (failure) unknown = (co_await repository->completionInDoubt(takeId)).has_value();
  if (!alive.alive()) co_return;
  if (failure) {
    // Reset on failure alone; after a success the sheet closes, and its buttons stay held until
    // then.
    setState([&] { completing_ = false; });
    // The take, not a list, is what may have changed: the sheet offers the same choice again.
    AppSnackBar::showError(context(), unknown ? std::string("The stock take may have been completed. Pressing Complete again finishes it once.")
                                              : "Failed to complete: " + *failure);
    co_return;
  }
  closePopup(context(), takeId);
}

void ActiveStockTakeSheet::initState() {
  // The tallies are dropped when the lines are published and made again at the next build. Builds
  // for other reasons, such as typing in the search, reuse them. A line changed in place without
  // publishLines would leave them out of date.
  linesChanged_ = listen(stockTakeItemsProvider, [this](const StockTakeLines*, const StockTakeLines&) { counts_.reset(); });
}

// Watches both the take and its lines, so a count, an import or a new reading of the take rebuilds
// the sheet. The tallies cover the whole list, while `shown` holds what the search and the filter
// let through.
Node ActiveStockTakeSheet::build(BuildContext& context) {
  const auto& colors = context.theme().colors;
  const bool dark = context.theme().isDark();
  const auto& take = watch(currentStockTakeProvider);
  const StockTakeLines& lines = watch(stockTakeItemsProvider);
  // Once a completion has cleared the take, the sheet can be built again before it has closed; it
  // is then empty.
  if (!take) return SizedBox{};
  if (!counts_) {
    Counts made;
    for (const auto& line : lines.items) {
      made.counted += line && line->isCounted ? 1 : 0;
      made.variances += line && line->hasVariance() ? 1 : 0;
    }
    counts_ = made;
  }
  const std::size_t counted = counts_->counted;
  const std::size_t variances = counts_->variances;
  const std::size_t total = lines.items.size();
  // For display: 199 of 200 is 99.5 and rounds to 100, so whether the take can be completed is
  // decided by comparing the counts. The test for 0 avoids a division by zero.
  const int percent = total == 0 ? 0 : static_cast<int>(std::lround(100.0 * static_cast<double>(counted) / static_cast<double>(total)));
  // Shared by the list's item builder, which is copied with the list's properties: the places of the lines
  // shown, each line taken from the lines in use when its row is built (a change of them builds the sheet,
  // and so the places, again).
  const auto shown = std::make_shared<const std::vector<std::size_t>>(visibleCountLinePlaces(lines, searchText_, filter_));
  // An import is not part of this; it disables just its own button.
  const bool busy = zeroing_ || completing_;

  // The number on a chip is that of the whole take, not of the current search, so it tells what is
  // left to do. `value` is captured as a pointer, which holds because the callers pass string
  // literals.
  auto chip = [this](const char* key, const char* value, const char* label, std::size_t count, std::optional<Color> color) -> Node {
    return TavrinSelectableFilterChip{.key = key, .label = std::string(label) + " " + std::to_string(count), .selected = filter_ == value,
                                      .color = color, .onSelected = [this, value] { setState([&] { filter_ = value; }); }};
  };
  Node list = shown->empty()
                  ? Node(Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                                .children = {Icon{.name = "check_circle", .size = 40.0, .color = kDeepGreen},
                                                             Text{.key = "active-stock-take-empty",
                                                                  .text = filter_ == "pending" ? "All items counted!" : "No items found",
                                                                  .style = {.color = colors.onSurfaceVariant}}}}})
                  : Node(LazyList{.key = "active-stock-take-lines",
                                  .itemCount = static_cast<int>(shown->size()),
                                  .itemBuilder = [this, shown, dark](BuildContext&, int index) -> Node {
                                    const auto& items = read(stockTakeItemsProvider).items;
                                    const std::size_t at = (*shown)[static_cast<std::size_t>(index)];
                                    // The provider's list can already be shorter than when the
                                    // places were found, if a row is built before the sheet is.
                                    // Such a place gives an empty row instead of a read past the
                                    // end.
                                    if (at >= items.size() || !items[at]) return SizedBox{};
                                    const std::shared_ptr<StockTakeCountItem> line = items[at];
                                    // Holds the line itself and not its place, so a tap still
                                    // means the line that was shown if the list changes in
                                    // between.
                                    return CountItemTile{.key = "stock-take-line-" + std::to_string(line->id), .line = line, .dark = dark,
                                                         .onTap = [this, line] { spawnFor(*this, countLine(line), "stock take count"); }};
                                  },
                                  .estimatedExtent = 56,
                                  .gap = 6});

  Nodes column{Row{.gap = 10,
                   .children = {Icon{.name = "inventory", .color = kDeepBlue},
                                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = stockTakeText(*take, "take_number", "Stock Take"),
                                                                           .style = {.size = 17, .weight = 700}, .maxLines = 1},
                                                                      Text{.text = stockTakeText(*take, "warehouse_name", "Warehouse"),
                                                                           .style = {.size = 12, .color = colors.onSurfaceVariant}, .maxLines = 1}}}},
                                IconButton{.key = "active-stock-take-sheet-print", .icon = "print",
                                           .onPressed = [this] { spawnFor(*this, printSheet(), "counting sheet"); }, .tooltip = "Counting sheet"},
                                IconButton{.key = "active-stock-take-import", .icon = "upload_file",
                                           .onPressed = [this] { spawnFor(*this, importSheet(), "counted sheet import"); },
                                           .enabled = !importing_, .tooltip = "Bring in a counted sheet"},
                                IconButton{.key = "active-stock-take-close", .icon = "close",
                                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !busy, .tooltip = "Close"}}},
               Row{.gap = 12,
                   .children = {Expanded{.child = Text{.key = "active-stock-take-progress",
                                                       .text = "Progress: " + std::to_string(counted) + " / " + std::to_string(total),
                                                       .style = {.weight = 600}}},
                                Text{.text = std::to_string(percent) + "%", .style = {.weight = 700, .color = kDeepGreen}}}},
               LinearProgress{.value = total == 0 ? 0.0 : static_cast<double>(counted) / static_cast<double>(total), .height = 6, .color = kDeepGreen},
               TextField{.key = "active-stock-take-search", .controller = &search_, .hint = "Search by name or barcode...",
                         .prefixIcon = "search", .clearButton = true,
                         .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }},
               TavrinHorizontalScroller{.children = {chip("stock-take-filter-all", "all", "All", total, std::nullopt),
                                                     chip("stock-take-filter-pending", "pending", "Pending", total - counted, std::nullopt),
                                                     chip("stock-take-filter-counted", "counted", "Counted", counted, std::nullopt),
                                                     chip("stock-take-filter-variance", "variance", "Variance", variances, kDeepAmber)}},
               Expanded{.child = std::move(list)}};
  // Gone once all lines are counted, as there is then nothing left to set to 0.
  if (counted < total) {
    column.push_back(Button{.key = "stock-take-zero-uncounted", .label = "Set " + std::to_string(total - counted) + " uncounted to 0",
                            .icon = "exposure_zero", .variant = ButtonVariant::outlined,
                            .onPressed = [this] { spawnFor(*this, zeroUncounted(), "setting the rest to 0"); },
                            .loading = zeroing_, .expand = true});
  }
  const bool allCounted = counted == total;
  // Says why the Complete button below is disabled, and names both ways to enable it.
  if (!allCounted) {
    const std::size_t left = total - counted;
    column.push_back(Text{.key = "stock-take-complete-reason",
                          .text = "Complete waits until every item is counted: " + std::to_string(left) +
                                  (left == 1 ? " item is" : " items are") + " not counted yet. Count them, or set the uncounted ones to 0.",
                          .style = {.size = 12, .color = colors.onSurfaceVariant}});
  }
  // Save & Exit just closes the sheet: each count was stored when it was made, so nothing is left
  // to send. It closes without an id, and the opener does not take the stock take for completed.
  column.push_back(Row{
      .gap = 10,
      .children = {Button{.key = "active-stock-take-save-exit", .label = "Save & Exit", .variant = ButtonVariant::outlined,
                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !busy},
                   Expanded{.child = Button{.key = "active-stock-take-complete",
                                            .label = allCounted ? std::string("Complete Stock Take")
                                                                : "Complete (" + std::to_string(total - counted) + " left)",
                                            .icon = "check",
                                            .onPressed = [this] { spawnFor(*this, completeStockTake(), "stock take completion"); },
                                            .enabled = allCounted,
                                            .loading = completing_,
                                            .background = allCounted ? kDeepGreen : kDeepBlue,
                                            .expand = true}}}});
  // Held while the uncounted lines are set to 0 or the take is completed: what came of it is said in the sheet.
  return heldWhileSaving(busy, Box{.key = "active-stock-take-sheet",
                                   .padding = EdgeInsets::only(16, 4, 16, 16),
                                   .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}});
}
