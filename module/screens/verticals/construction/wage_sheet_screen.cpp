/*
 * Shows one wage sheet, lets its rows be typed over and sends them to be saved or paid. The loaded
 * sheet fills the row controllers once; from then on they hold the truth for an unpaid sheet, and
 * each build reads their texts to work out amounts, total and worker count. Saving and paying
 * share one store step, and paying runs it first when something has changed. `dirty_` and `busy_`
 * decide which buttons are on. After a write the providers are invalidated, so a paid sheet comes
 * back locked.
 */
#include "screens/verticals/construction/wage_sheet_screen.hpp"

#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/snack_bar_messenger.hpp"

using namespace ui;

namespace {

// A request without a "wageSheetId" opens the screen with id 0.
const ScreenRegistration<WageSheetScreen> kWageSheetScreen{
    ScreenModule::construction,
    [](const ScreenRequest& request) { return view<WageSheetScreen>(WageSheetScreenProps{.id = request.id("wageSheetId").value_or(0)}); }};

constexpr const char* kNotANumber = "Not a number";

}  // namespace

WageRowTexts wageRowTexts(const WageLine& line) {
  // Works as a pair with wageFigure, which reads the empty text as 0: an extra of 0 becomes "" in
  // the field and goes back as 0.
  auto figure = [](double value) { return value == 0 ? std::string() : qtyEntryText(value); };
  return WageRowTexts{.name = line.workerName, .trade = line.trade, .days = figure(line.days), .dayRate = figure(line.dayRate),
                      .extra = figure(line.extra), .phone = line.phone};
}

// Keeps apart two cases that value_or(0) would merge: blank text, spaces included, is a real 0.0,
// while text that is not a number gives none. Callers that must tell a mistake from a blank test
// the optional itself.
std::optional<double> wageFigure(std::string_view text) {
  if (trimText(std::string(text)).empty()) return 0.0;
  return parseNumber(text);
}

// With 5 days at 20000 and an extra of -3000 this gives 5 × 20000 - 3000 = 97000. A row with
// nothing but a deduction comes out negative.
double wageRowAmount(const WageRowTexts& row) {
  return wageFigure(row.days).value_or(0) * wageFigure(row.dayRate).value_or(0) + wageFigure(row.extra).value_or(0);
}

bool wageRowReads(const WageRowTexts& row) {
  // Tests whether each optional holds a value, not the value itself, so a figure of 0 or an empty
  // field counts as read.
  return wageFigure(row.days) && wageFigure(row.dayRate) && wageFigure(row.extra);
}

// An unreadable figure would become 0 here without a word. The Save and Pay buttons are therefore
// off as long as one row fails wageRowReads; a new caller has to make the same check first.
WageLine wageRowLine(const WageRowTexts& row) {
  return WageLine{.workerName = trimText(row.name), .phone = row.phone, .trade = trimText(row.trade),
                  .days = wageFigure(row.days).value_or(0), .dayRate = wageFigure(row.dayRate).value_or(0),
                  .extra = wageFigure(row.extra).value_or(0)};
}

WageSheetFigures wageSheetFigures(const WageSheet& sheet, const std::vector<WageRowTexts>& rows) {
  // `reads` keeps its default of true here, as a paid sheet's texts are not looked at.
  if (sheet.isPaid()) return WageSheetFigures{.total = sheet.total, .workers = sheet.workers};
  WageSheetFigures figures;
  for (const WageRowTexts& row : rows) {
    figures.total += wageRowAmount(row);
    // A row without days adds its extra to the total but is not counted as a worker: one row of 5
    // days at 100 and one with only an extra of 30 give a total of 530 and 1 worker.
    if (wageFigure(row.days).value_or(0) > 0) ++figures.workers;
    // The loop goes on past a bad figure, so the total still takes in the rows after it; one bad
    // row is enough to keep `reads` false.
    figures.reads = figures.reads && wageRowReads(row);
  }
  return figures;
}

std::string wageWorkersText(std::int64_t count) { return std::to_string(count) + (count == 1 ? " worker" : " workers"); }

nlohmann::json wageSheetBody(const std::vector<WageRowTexts>& rows) {
  // Starts as an array, so that a sheet without rows sends an empty list and not null.
  nlohmann::json lines = nlohmann::json::array();
  // The line is written out as text and parsed again, which gives the array a plain nlohmann::json
  // value.
  for (const WageRowTexts& row : rows) lines.push_back(nlohmann::json::parse(wageRowLine(row).toJson().dump()));
  return nlohmann::json{{"lines", std::move(lines)}};
}

// Returns a position in `methods`, not a method. The dialog's chips and the payment both use that
// position, so they must get the same list in the same order.
std::optional<std::size_t> wagePaymentChoice(const std::vector<PaymentMethodConfig>& methods) {
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (methods[i].methodType == "cash") return i;
  }
  if (!methods.empty()) return 0;
  return std::nullopt;
}

// ---- the page ----

struct WageSheetScreen::Row {
  // Goes into the widget keys of the row. It comes from a counter that only grows, so the number
  // of a removed row is not given out again.
  int serial = 0;
  // The text fields hold plain pointers to these controllers. Each row therefore sits behind its
  // own unique_ptr, and growing the list does not move them.
  TextController name, trade, days, dayRate, extra;
  // Has no field on the page; it is carried along so that a save sends back the phone that was
  // received.
  std::string phone;
  WageRowTexts texts() const {
    return WageRowTexts{.name = name.text(), .trade = trade.text(), .days = days.text(), .dayRate = dayRate.text(),
                        .extra = extra.text(), .phone = phone};
  }
};

namespace {

// What the pay question shows and how it pays. The texts arrive finished, so the dialog knows
// nothing of wage sheets.
struct WagePayDialogProps {
  std::string title;
  std::string text;
  std::vector<PaymentMethodConfig> methods;
  // Position in `methods` of the chip selected at first; none when there are no methods.
  std::optional<std::size_t> chosen;
  std::string payLabel;
  // Pays with the chosen method's index (-1 without methods) while the dialog stays open: none once paid,
  // else why not, said inside the dialog, which keeps the choice.
  SaveOf<int> pay;
};

// The pay question: pays, and closes with the chosen method's index once paid; "Not yet" closes with nothing.
class WagePayDialog final : public SaveSheet<WagePayDialogProps> {
 public:
  Node build(BuildContext& context) override {
    // Only the first build takes the proposed method. Without the flag, each later build, such as
    // the one that shows a failure, would undo the user's own choice.
    if (!started_) {
      started_ = true;
      chosen_ = props().chosen;
    }
    Nodes chips;
    for (std::size_t i = 0; i < props().methods.size(); ++i) {
      chips.push_back(Chip{.key = Key("wage-pay-method-" + props().methods[i].methodType), .label = props().methods[i].name,
                           .selected = chosen_ == i, .onPressed = [this, i] {
                             // The choice is frozen during the payment, so the selected chip stays
                             // the method that was sent.
                             if (!saving_) setState([this, i] { chosen_ = i; });
                           }});
    }
    Nodes content{Text{.key = "wage-pay-text", .text = props().text}};
    if (!chips.empty()) content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
    // The message from a failed attempt sits below the chips, and the dialog stays open for
    // another try.
    if (failure_) content.push_back(dialogFailure(context.theme(), "wage-pay-error", *failure_));
    return AlertDialog{
        .key = "wage-pay",
        .title = props().title,
        .content = Box{.width = 400, .child = Scroll{.child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(content)}}},
        .actions = {Button{.key = "wage-pay-no", .label = "Not yet", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "wage-pay-yes", .label = props().payLabel, .onPressed = [this] {
                             // Stops a second tap that arrives before the rebuild has switched the
                             // button off.
                             if (saving_) return;
                             // The method's position travels as an int, with -1 for "no method to
                             // choose"; the payment turns that into "cash".
                             const int chosen = chosen_ ? static_cast<int>(*chosen_) : -1;
                             // `chosen` is passed twice: once as what `pay` is called with, once
                             // as the result the dialog closes with after a payment.
                             spawnFor(*this, saveWhileOpen(props().pay, chosen, chosen), "paying a crew");
                           }, .enabled = !saving_, .loading = saving_}}};
  }

 private:
  bool started_ = false;
  // Position of the selected chip. While it is none, it equals no index and no chip is selected.
  std::optional<std::size_t> chosen_;
};

}  // namespace

WageSheetScreen::WageSheetScreen() : search_(std::make_unique<TextController>()) {}
// Defined here and not in the header, where Row is only declared: destroying the unique_ptrs in
// `rows_` needs the complete type.
WageSheetScreen::~WageSheetScreen() = default;

// Appends a row filled from `line`. `rows_` must already exist, and the method neither rebuilds
// nor marks a change: a tap handler does both around the call, while _load wants neither.
void WageSheetScreen::addRow(const WageLine& line) {
  auto row = std::make_unique<Row>();
  row->serial = nextRow_++;
  const WageRowTexts start = wageRowTexts(line);
  row->name.setText(start.name);
  row->trade.setText(start.trade);
  row->days.setText(start.days);
  row->dayRate.setText(start.dayRate);
  row->extra.setText(start.extra);
  row->phone = start.phone;
  rows_->push_back(std::move(row));
}

void WageSheetScreen::_load(const WageSheet& sheet) {
  // build calls this each time, but only the first sheet fills the rows. A reload after a save, or
  // from elsewhere, therefore leaves what is being typed alone.
  if (rows_) return;
  rows_.emplace();
  for (const WageLine& line : sheet.lines) addRow(line);
  // An open sheet without lines starts with one blank row to type in. `dirty_` stays false, so
  // that row alone does not switch Save on. A paid sheet gets no such row.
  if (rows_->empty() && !sheet.isPaid()) addRow(WageLine{});
}

// Copies the text of all rows in their order, also of those the search hides, so the total and the
// save do not depend on the search. Empty before the first load.
std::vector<WageRowTexts> WageSheetScreen::texts() const {
  std::vector<WageRowTexts> all;
  if (!rows_) return all;
  all.reserve(rows_->size());
  for (const auto& row : *rows_) all.push_back(row->texts());
  return all;
}

Node WageSheetScreen::rowView(BuildContext&, Row& row, bool locked, bool wide) {
  // Keys follow the row's serial and not its place: when the second of three rows is removed, the
  // third keeps its keys and with them its fields.
  const std::string id = std::to_string(row.serial);
  // Shared by the fields of the row. The rebuild also brings the row's amount, the total and the
  // buttons up to date with each keystroke.
  auto changed = [this](const std::string&) { setState([this] { dirty_ = true; }); };
  auto text = [&](const char* name, TextController& controller, const std::string& label, bool capitals) -> Node {
    std::vector<InputFilter> filters;
    // Only name and trade pass through this filter; the figure fields are built without one.
    if (capitals) filters.push_back(siteWordCapitals());
    return TextField{.key = Key(std::string("wage-") + name + "-" + id), .controller = &controller, .label = label,
                     .readOnly = locked, .filters = std::move(filters), .onChanged = changed};
  };
  auto figure = [&](const char* name, TextController& controller, const std::string& label) -> Node {
    // Checked again in each build, so the error appears and goes while the figure is typed.
    const bool reads = wageFigure(controller.text()).has_value();
    return TextField{.key = Key(std::string("wage-") + name + "-" + id), .controller = &controller, .label = label,
                     .error = reads ? std::string() : std::string(kNotANumber), .readOnly = locked, .onChanged = changed};
  };
  // Taken from the controllers as they stand, with an unreadable figure counted as 0. Only a
  // negative amount gets a colour.
  const double amount = wageRowAmount(row.texts());
  Node amountText = Text{.key = Key("wage-amount-" + id), .text = PriceFormatter::format(amount),
                         .style = {.weight = 800, .color = amount < 0 ? std::optional<Color>(tones::kRed) : std::nullopt},
                         .align = TextAlign::end};
  // A locked row keeps a narrow gap where the button would be.
  Node remove = locked ? Node(SizedBox{.width = 8})
                       : Node(IconButton{.key = Key("wage-remove-" + id), .icon = "close", .onPressed = [this, target = &row] {
                                       // The row is found by its address, as its place may have
                                       // changed since the button was built. The pointer is only
                                       // compared, never followed, so a late second tap finds
                                       // nothing and removes nothing.
                                       setState([this, target] {
                                         std::erase_if(*rows_, [target](const std::unique_ptr<Row>& r) { return r.get() == target; });
                                         dirty_ = true;
                                       });
                                     },
                                     .tooltip = "Remove"});
  if (wide) {
    // Written ui::Row because plain Row means the nested struct inside this class. Both layouts
    // use the same keys for the same fields.
    return ui::Row{.key = Key("wage-row-" + id), .gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
               .children = {Expanded{.flex = 3, .child = text("name", row.name, "Name", true)},
                            Expanded{.flex = 2, .child = text("trade", row.trade, "Trade", true)},
                            SizedBox{.width = 70, .child = figure("days", row.days, "Days")},
                            SizedBox{.width = 110, .child = figure("rate", row.dayRate, "Day rate")},
                            SizedBox{.width = 100, .child = figure("extra", row.extra, "Extra")},
                            SizedBox{.width = 130, .child = std::move(amountText)}, std::move(remove)}};
  }
  return Column{.key = Key("wage-row-" + id), .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {ui::Row{.gap = 8, .children = {Expanded{.child = text("name", row.name, "Name", true)},
                                                         Expanded{.child = text("trade", row.trade, "Trade", true)}, std::move(remove)}},
                             // Two figures a line: four in one left each field too narrow for a day rate
                             // in the hundreds of thousands.
                             ui::Row{.gap = 8, .children = {Expanded{.child = figure("days", row.days, "Days")},
                                                        Expanded{.child = figure("rate", row.dayRate, "Day rate")}}},
                             ui::Row{.gap = 8, .children = {Expanded{.child = figure("extra", row.extra, "Extra")},
                                                        Expanded{.child = std::move(amountText)}}}}};
}

Node WageSheetScreen::build(BuildContext& context) {
  const std::int64_t id = props().id;
  const auto& loaded = watch(wageSheetProvider(id));
  const WageSheet* found = loaded.valueOrNull();
  // A sheet at hand is shown even when the latest read failed; the error page is for having no
  // sheet and no read under way. In the remaining cases the progress circle is shown.
  if (!found) {
    if (loaded.hasError() && !loaded.isLoading()) {
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {AppBar{.key = "wage-app-bar"},
                                 Expanded{.child = ErrorRetry{.key = "wage-error", .what = "the wage sheet", .failure = loaded.error(),
                                                              .onRetry = [this, id] { invalidate(wageSheetProvider(id)); }}}}};
    }
    return Center{.child = CircularProgress{.key = "wage-loading"}};
  }
  // A copy, since `found` points into the provider's value, which a reload may replace while a
  // button handler or a running task still needs the sheet.
  const WageSheet sheet = *found;
  // Must come before the rest of the build, which uses `rows_` without asking whether it is there.
  _load(sheet);
  const bool locked = sheet.isPaid();
  const bool wide = ResponsiveBreakpoints::isDesktop(context);
  const std::vector<WageRowTexts> all = texts();
  // Worked out from all rows, not from those the search leaves visible.
  const WageSheetFigures figures = wageSheetFigures(sheet, all);
  const Color muted = moduleMutedColor(context.theme().isDark());

  Nodes actions;
  if (locked) actions.push_back(Text{.key = "wage-paid", .text = "Paid", .style = {.weight = 900, .color = tones::kGreen}});
  Node appBar = AppBar{.key = "wage-app-bar", .title = "Wage sheet " + sheet.number,
                       .subtitle = periodText(sheet.periodStart, sheet.periodEnd), .actions = std::move(actions)};

  Nodes crew;
  // The search field appears from the sixth row on. Typing in it rebuilds the page but leaves
  // `dirty_` alone, as a search changes nothing in the sheet.
  if (rows_->size() > 5) {
    crew.push_back(TextField{.key = "wage-search", .controller = search_.get(), .hint = "Find a worker or trade", .prefixIcon = "search",
                             .onChanged = [this](const std::string&) { setState([] {}); }});
  }
  // At five rows or fewer the query counts as empty although the controller keeps its text.
  // Otherwise removing the sixth row would take the field away and leave the rows it hid out of
  // reach.
  const std::string query = rows_->size() > 5 ? search_->text() : std::string();
  for (const auto& row : *rows_) {
    if (!listMatches(query, {row->name.text(), row->trade.text()})) continue;
    crew.push_back(rowView(context, *row, locked, wide));
  }
  Node add;
  if (!locked) {
    add = Button{.key = "wage-add", .label = "Worker", .icon = "person_add", .variant = ButtonVariant::text, .onPressed = [this] {
                   setState([this] {
                     // The new row goes to the end and counts as a change even while blank, so the
                     // sheet can be saved right away.
                     addRow(WageLine{});
                     dirty_ = true;
                   });
                 }};
  }
  Node card = TavrinSectionCard{.key = "wage-crew",
                                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(crew)},
                                .title = "The crew",
                                .subtitle = locked ? std::string() : "Days worked and the day rate; extra for overtime or allowances, negative for a deduction.",
                                .trailing = std::move(add), .look = CardLook::module};

  Nodes bar{Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                     .children = {Text{.key = "wage-total", .text = PriceFormatter::format(figures.total),
                                                       .style = {.size = 18, .weight = 900}},
                                                  Text{.key = "wage-workers", .text = wageWorkersText(figures.workers),
                                                       .style = {.size = 12, .color = muted}}}}}};
  if (!locked) {
    // Save needs a change to send, no write under way and readable figures throughout.
    const bool canSave = dirty_ && !busy_ && figures.reads;
    // Unlike Save, this does not ask for a change, and it does not ask for a saved sheet either:
    // _pay stores pending changes itself. A total of 0 or below cannot be paid.
    const bool canPay = !busy_ && figures.reads && figures.total > 0;
    bar.push_back(Button{.key = "wage-save", .label = "Save", .variant = ButtonVariant::outlined,
                         .onPressed = canSave ? std::function<void()>([this, sheet] { spawnFor(*this, _save(sheet), "saving a wage sheet"); })
                                              : std::function<void()>{},
                         .enabled = canSave});
    // The total is fixed at this build, so the pay question names the sum that stood on the page
    // when the button was drawn.
    const double total = figures.total;
    bar.push_back(Button{.key = "wage-pay-crew", .label = "Pay the crew", .icon = "payments",
                         .onPressed = canPay ? std::function<void()>([this, sheet, total] { spawnFor(*this, _pay(sheet, total), "paying a crew"); })
                                             : std::function<void()>{},
                         .enabled = canPay});
  }
  return Column{.key = "wage-page", .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {std::move(appBar), Divider{},
                             Expanded{.child = Scroll{.padding = EdgeInsets::all(16), .child = std::move(card)}},
                             Divider{},
                             Box{.key = "wage-bar", .padding = EdgeInsets::symmetric(16, 12), .color = context.theme().colors.surface,
                                 .child = ui::Row{.gap = 10, .children = std::move(bar)}}}};
}

// Wraps _store with the messages for the user. The result tells whether the rows were saved, also
// when the page closed meanwhile and no message can be shown.
async::Task<bool> WageSheetScreen::_save(WageSheet sheet, bool quiet) {
  // Taken before the wait, because the view's own context must not be asked for once the page may
  // have gone.
  const DeskPage page = deskPage(context(), lifetime());
  if (!page.providers) co_return false;
  const std::optional<std::string> failure = co_await _store(std::move(sheet));
  if (!page.shown()) co_return !failure;
  if (failure) {
    AppSnackBar::showError(*page.context, *failure);
  } else if (!quiet) {
    AppSnackBar::showSuccess(*page.context, "Saved");
  }
  co_return !failure;
}

// Writes the rows and tells the providers, and leaves showing the failure to the caller: _save
// puts it in a snack bar, _pay hands it to the open dialog.
async::Task<std::optional<std::string>> WageSheetScreen::_store(WageSheet sheet) {
  const DeskPage page = deskPage(context(), lifetime());
  if (!page.providers) co_return std::string("This page has closed.");
  // Set before the request goes out, which switches off Save and Pay the crew until the answer is
  // there.
  setState([this] { busy_ = true; });
  auto repository = page.providers->read(constructionRepositoryProvider);
  const nlohmann::json body = wageSheetBody(texts());
  std::exception_ptr failure;
  try {
    co_await repository->saveWageSheet(sheet.id, body);
  } catch (...) {
    failure = std::current_exception();
  }
  // A save whose answer was lost may have been recorded: the sheet is read again.
  if (!failure || failureLeavesPageStale(failure)) {
    // Done before the check for the page: the sheet and the project's list are shared, and other
    // pages need the new state even if this one has closed.
    page.providers->invalidate(wageSheetProvider(sheet.id));
    page.providers->invalidate(wageSheetsProvider(sheet.project));
  }
  std::optional<std::string> said;
  if (failure) said = writeFailureText(failure);
  // With the page gone its state must not be touched; the caller still learns how the save went.
  if (!page.shown()) co_return said;
  setState([this, saved = !failure] {
    busy_ = false;
    // Cleared only after a recorded save. After a failure the changes remain pending, so Save
    // stays on and a payment tries to store them first.
    if (saved) dirty_ = false;
  });
  co_return said;
}

// Loads the methods, then asks and pays in one dialog. `total` only feeds the texts: the payment
// itself sends the sheet's id, the method and a key, not a sum.
async::Task<void> WageSheetScreen::_pay(WageSheet sheet, double total) {
  const DeskPage page = deskPage(context(), lifetime());
  if (!page.providers) co_return;
  std::vector<PaymentMethodConfig> methods = co_await deskPaymentMethods(*page.providers);
  if (!page.shown()) co_return;
  const std::string money = PriceFormatter::format(total);
  // Carries the paid sheet from the write inside the dialog to the message after it. It is shared
  // because the closures that fill it are copied and moved along the way.
  auto paid = std::make_shared<WageSheet>();
  // Sent with the dialog open: a refusal or an unknown outcome is said inside it, which keeps the method;
  // the same method paid again after an unknown outcome goes under the first attempt's key.
  SaveOf<int> pay = [this, page, sheet, methods, paid](int chosen) -> async::Task<std::optional<std::string>> {
    if (!page.shown()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // A changed sheet is saved first, quietly.
    if (dirty_) {
      // Paying sends no lines, so the changed rows have to be stored first. If that fails, the
      // payment is not tried and the dialog shows the reason.
      const std::optional<std::string> unsaved = co_await _store(sheet);
      if (!page.shown()) co_return std::nullopt;
      if (unsaved) co_return unsaved;
    }
    // The position is checked against the list before use; -1, which stands for no methods, falls
    // back to "cash".
    const std::string method = chosen >= 0 && static_cast<std::size_t>(chosen) < methods.size() ? methods[chosen].methodType : "cash";
    setState([this] { busy_ = true; });
    auto repository = page.providers->read(constructionRepositoryProvider);
    const std::int64_t sheetId = sheet.id;
    // Gets the key from its caller and captures no `this`, so the write itself does not depend on
    // the page still being there.
    std::function<async::Task<void>(std::string)> write = [repository, sheetId, method, paid](std::string key) -> async::Task<void> {
      *paid = co_await repository->payWageSheet(sheetId, method, std::move(key));
    };
    const nlohmann::json content{{"payment_method", method}};
    // The method is part of the entry's content, so another method makes a different entry, while
    // a repeat with the same one matches the first.
    DeskEntry entry = deskEntry("wage-sheet-pay", sheetId, content);
    const SiteKeyedRun run = co_await runKeyedSiteWrite(std::move(entry), std::move(write));
    // Runs even when the page has closed. The project is refreshed along with the sheet because a
    // payment adds to its labour.
    if (!run.failure || run.stale) {
      page.providers->invalidate(wageSheetProvider(sheetId));
      refreshProject(*page.providers, sheet.project);
    }
    if (!page.shown()) co_return std::nullopt;
    setState([this] { busy_ = false; });
    if (!run.failure) co_return std::nullopt;
    co_return writeFailureText(run.failure);
  };
  WagePayDialogProps props{.title = "Pay " + sheet.number,
                           .text = money + " to the crew for " + periodText(sheet.periodStart, sheet.periodEnd) +
                                   ". The sheet is locked once paid.",
                           .methods = methods,
                           .chosen = wagePaymentChoice(methods),
                           .payLabel = "Pay " + money,
                           .pay = std::move(pay)};
  // Copies the props into the builder, which the overlay may call again later.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<WagePayDialog>(props); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 400};
  const std::optional<int> chosen = co_await showResponsiveDialog<int>(*page.context, options, std::move(builder));
  // Nothing comes back when the question was left unpaid; then no message is shown.
  if (!chosen || !page.shown()) co_return;
  // The number comes from the sheet the payment returned, not from the one the page had loaded.
  AppSnackBar::showSuccess(*page.context, paid->number + " paid");
}
