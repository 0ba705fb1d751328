/*
 * Draws the prescriptions page: a search field, filter chips, the list of cards, an export button
 * and a button for new prescriptions. The screen and its filter dialog share one filter model. The
 * dialog writes each edit straight into it and calls its change callback, which makes the screen
 * rebuild and filter the loaded list again. Export runs the same filter over the same model, so
 * the file holds what the list shows. Work that waits for a dialog, menu or file takes a lifetime
 * token first and checks it before touching the view again.
 */
#include "screens/verticals/pharmacy/screens/prescriptions_screen.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/prescription_card.hpp"
#include "screens/verticals/pharmacy/screens/prescription_form.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

using pharmacy::PrescriptionExportFormat;
using pharmacy::PrescriptionFilters;

namespace {

// The name a chosen insurer is shown by: its name in the list, else "Selected insurer".
std::string prescriptionInsurerName(const std::vector<Insurer>& insurers, std::int64_t id) {
  // The fallback is needed because the filter keeps only an id. The list may be empty while
  // insurers are loading or after they failed to load, and the chip still needs a label then.
  for (const Insurer& insurer : insurers) {
    if (insurer.id == id) return insurer.name;
  }
  return "Selected insurer";
}

std::string prescriptionRangeText(const ui::DateRange& range) {
  return formatIsoDate(range.start) + " to " + formatIsoDate(range.end);
}

// The static list outlives each build, so the body can hold a reference to it when there are no
// insurers, just as it refers to the loaded list.
const std::vector<Insurer>& noInsurers() {
  static const std::vector<Insurer> none;
  return none;
}

// ---- the filter dialog ----

struct PrescriptionFiltersProps {
  // Shared with the screen, so edits here take effect there at once. The two lists below are
  // copies made when the dialog opened and do not follow later reloads.
  std::shared_ptr<PrescriptionFilterModel> model;
  std::vector<Insurer> insurers;
  std::vector<RxPrescription> prescriptions;  // every loaded one
};

// The form keeps no draft: each control writes to the shared model as it changes, and the list
// behind the dialog follows. Closing the dialog therefore neither applies nor discards anything.
class PrescriptionFiltersView final : public ui::StatefulViewOf<PrescriptionFiltersProps> {
 public:
  // The dialog has its own text controller, so it has to start from the search already typed on
  // the screen.
  void initState() override { search_.setText(props().model->search); }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto model = props().model;
    const PrescriptionFilters& filters = model->filters;
    // The choices come from all loaded prescriptions and not from the filtered ones, so picking
    // one status does not remove the others from the list. "all" is the value the filters use for
    // no choice.
    std::vector<DropdownOption> statuses{{.value = "all", .label = "All statuses"}};
    for (const auto& value : pharmacy::prescriptionStatusOptions(props().prescriptions)) {
      statuses.push_back({.value = value, .label = pharmacy::prescriptionStatusLabel(value)});
    }
    std::vector<DropdownOption> billings{{.value = "all", .label = "All billing"}};
    for (const auto& value : pharmacy::prescriptionBillingOptions(props().prescriptions)) {
      billings.push_back({.value = value, .label = pharmacy::prescriptionBillingLabel(value)});
    }
    // This list has no "all" entry, since no insurer is expressed by an empty optional. The field
    // is clearable for that reason, and clearing it hands an empty value to the handler.
    std::vector<DropdownOption> insurers;
    for (const Insurer& insurer : props().insurers) {
      insurers.push_back({.value = std::to_string(insurer.id), .label = insurer.name, .subtitle = insurer.schemeName,
                          .searchText = insurer.code});
    }
    Nodes pickers{
        SearchableDropdownField{.key = "prescription-filter-status", .options = std::move(statuses), .value = filters.status,
                                .onChanged = [this](const std::optional<std::string>& value) {
                                  // A cleared field gives no value, which becomes "all". An empty
                                  // string instead would count as a status to match and not as no
                                  // filter.
                                  change([&](PrescriptionFilters& f) { f.status = value.value_or("all"); });
                                },
                                .labelText = "Status", .searchHintText = "Search status"},
        SearchableDropdownField{.key = "prescription-filter-billing", .options = std::move(billings), .value = filters.billing,
                                .onChanged = [this](const std::optional<std::string>& value) {
                                  change([&](PrescriptionFilters& f) { f.billing = value.value_or("all"); });
                                },
                                .labelText = "Billing", .searchHintText = "Search billing status"},
        SearchableDropdownField{.key = "prescription-filter-insurer", .options = std::move(insurers),
                                .value = filters.insurer ? std::optional(std::to_string(*filters.insurer)) : std::nullopt,
                                .onChanged = [this](const std::optional<std::string>& value) {
                                  change([&](PrescriptionFilters& f) {
                                    // The option values are insurer ids written with
                                    // std::to_string, so 17 becomes "17" and is read back as 17.
                                    // std::stoll throws on text that is not a number, so an option
                                    // with a word as its value must not be added here without
                                    // handling it.
                                    f.insurer = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt;
                                  });
                                },
                                .labelText = "Insurer", .searchHintText = "Search insurers", .clearable = true}};
    const bool wide = context.metrics().size.width >= 760;
    // The same three fields stand side by side from a width of 760 and below each other under it.
    // Each is taken by its position in the list above, so a fourth field has to be added to the
    // row by hand, while the column picks it up by itself.
    Node pickerRow = wide ? Node(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.child = pickers[0]}, Expanded{.child = pickers[1]},
                                                  Expanded{.child = pickers[2]}}})
                          : Node(Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min, .children = pickers});
    Nodes dates{Button{.key = "prescription-filter-dates", .label = filters.issued ? prescriptionRangeText(*filters.issued) : "Issued date",
                       .icon = "calendar_today", .variant = ButtonVariant::outlined,
                       .onPressed = [this] { ui::spawnFor(*this, pickDates(), "prescription dates"); }}};
    // The picker can only choose a range, so this button is the way to remove just the dates. It
    // appears only while there is something to remove.
    if (filters.issued) {
      dates.push_back(IconButton{.key = "prescription-filter-dates-clear", .icon = "close",
                                 .onPressed = [this] { change([](PrescriptionFilters& f) { f.issued.reset(); }); },
                                 .tooltip = "Clear date filter"});
    }
    return AlertDialog{
        .title = "Filter prescriptions",
        .content = Scroll{.child = Column{
                              .gap = 14,
                              .crossAxisAlignment = CrossAxisAlignment::stretch,
                              .mainAxisSize = MainAxisSize::min,
                              .children = {TextField{.key = "prescription-filter-search", .controller = &search_,
                                                     .label = "Search prescriptions", .prefixIcon = "search", .clearButton = true,
                                                     .onChanged = [this](const std::string& text) {
                                                       // The search lives in the model beside the filters
                                                       // and not inside them, so it is written directly
                                                       // instead of through change, which hands out only
                                                       // the filters.
                                                       props().model->search = text;
                                                       notify();
                                                     }},
                                           pickerRow,
                                           Row{.gap = 8, .children = std::move(dates)},
                                           Checkbox{.key = "prescription-filter-unpaid", .value = filters.unpaidClaims,
                                                    .onChanged = [this](bool value) {
                                                      change([&](PrescriptionFilters& f) { f.unpaidClaims = value; });
                                                    },
                                                    .label = "Only prescriptions with unpaid insurer claims"}}}},
        .actions = {Button{.key = "prescription-filter-clear", .label = "Clear", .variant = ButtonVariant::text,
                           .onPressed = [this] {
                             // Resets the five filters and closes the dialog in one step. The
                             // search text stays, since it is not part of the filters.
                             change([](PrescriptionFilters& f) { f.clear(); });
                             closePopup(this->context());
                           }},
                    Button{.key = "prescription-filter-done", .label = "Done", .onPressed = [this] { closePopup(this->context()); }}}};
  }

 private:
  // Tells the screen first and then redraws the dialog, whose date label and checkbox are drawn
  // from the model. The callback is tested because the screen sets it to null when it goes away,
  // and the dialog may still hold the model then.
  void notify() {
    if (props().model->changed) props().model->changed();
    setState();
  }
  // The single path for filter edits: it changes the model in place and then notifies. An edit
  // that bypasses it would leave the list and the dialog showing the old filter until something
  // else redraws them.
  template <typename F>
  void change(F edit) {
    edit(props().model->filters);
    notify();
  }
  async::Task<void> pickDates() {
    // Taken before the wait, because the dialog can be closed while the date picker is open. After
    // the wait, this object may be used only if the token still says it is alive.
    const auto alive = lifetime();
    const auto model = props().model;
    const Timestamp now = wallClockNow();
    const ui::Date today = localDateOf(now);
    const int year = static_cast<int>(today.year());
    // The picker reaches from 1 January five years back to 31 December of next year, so in 2026
    // from 2021-01-01 to 2027-12-31. Without a filter it opens on the last 30 days, on 2026-12-30
    // from 2026-11-30. That range is only a suggestion, and the filter stays unset until the user
    // confirms one.
    ui::DatePickerOptions options{
        .initial = today,
        .first = ui::Date{std::chrono::year(year - 5), std::chrono::January, std::chrono::day(1)},
        .last = ui::Date{std::chrono::year(year + 1), std::chrono::December, std::chrono::day(31)},
        .title = "Issued date",
        .initialRange = model->filters.issued ? *model->filters.issued
                                              : ui::DateRange{.start = localDateOf(now - std::chrono::days(30)), .end = today}};
    const auto range = co_await ui::showDateRangePicker(context(), options);
    // A cancelled picker returns no range and leaves the current date filter as it was.
    if (!alive.alive() || !range) co_return;
    ui::DateRange ordered = *range;
    // Puts the earlier day first, so the filter and its label can rely on start not being after
    // end, whichever day was picked first.
    if (ordered.end < ordered.start) std::swap(ordered.start, ordered.end);
    change([&](PrescriptionFilters& f) { f.issued = ordered; });
  }

  ui::TextController search_;
};

}  // namespace

void PrescriptionsScreen::initState() {
  // The callback holds a plain pointer to the screen, so the token is checked before each use. The
  // model is shared and can outlive the screen.
  model_->changed = [this, alive = lifetime()] {
    if (alive.alive()) onChanged();
  };
}

// Drops the callback together with the screen, so a dialog that still holds the model finds
// nothing to call.
void PrescriptionsScreen::dispose() { model_->changed = nullptr; }

void PrescriptionsScreen::onChanged() {
  // Brings the page's search field in line after typing in the dialog. Comparing first leaves the
  // field alone when only a filter changed or the text already matches.
  if (search_.text() != model_->search) search_.setText(model_->search);
  setState();
}

// Draws the search row and, while filters are set, one chip for each plus a chip that clears them
// all. The tests for the chips must name the same five filters that activeCount counts, or the
// badge and the chips would disagree.
ui::Node PrescriptionsScreen::filterBar(ui::BuildContext& context, const std::vector<Insurer>& insurers) {
  using namespace ui;
  const PrescriptionFilters& filters = model_->filters;
  const int active = filters.activeCount();
  Node filterButton = IconButton{.key = "prescriptions-filters", .icon = "tune", .onPressed = [this] { openFilters(); },
                                 .tooltip = "Filters"};
  // The badge wraps the button only when a filter is set, so no zero is shown. The search does not
  // count, because its text is visible in the field beside it.
  if (active > 0) filterButton = Badge{.key = "prescriptions-filter-count", .count = active, .child = std::move(filterButton)};
  Nodes rows{Row{.gap = 8,
                 .children = {Expanded{.child = TextField{.key = "prescriptions-search", .controller = &search_,
                                                          .label = "Search prescriptions", .prefixIcon = "search",
                                                          .clearButton = true,
                                                          .onChanged = [this](const std::string& text) {
                                                            // The field already shows the new text, so the model
                                                            // is updated and the page redrawn directly, without
                                                            // going through the change callback.
                                                            model_->search = text;
                                                            setState();
                                                          }}},
                              std::move(filterButton)}}};
  if (active > 0) {
    Nodes chips;
    const auto chip = [&](std::string key, std::string label) { chips.push_back(Chip{.key = std::move(key), .label = std::move(label)}); };
    if (filters.status != "all") chip("prescriptions-chip-status", pharmacy::prescriptionStatusLabel(filters.status));
    if (filters.billing != "all") chip("prescriptions-chip-billing", pharmacy::prescriptionBillingLabel(filters.billing));
    if (filters.insurer) chip("prescriptions-chip-insurer", prescriptionInsurerName(insurers, *filters.insurer));
    if (filters.issued) chip("prescriptions-chip-dates", prescriptionRangeText(*filters.issued));
    if (filters.unpaidClaims) chip("prescriptions-chip-unpaid", "Unpaid claims");
    chips.push_back(Chip{.key = "prescriptions-chip-clear", .label = "Clear", .icon = "clear_all", .onPressed = [this] {
                           // Clears the model's filters but keeps the search, as the dialog's
                           // Clear does. The redraw then finds no active filter and drops the
                           // whole row of chips.
                           model_->filters.clear();
                           setState();
                         }});
    rows.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  } else if (context.metrics().size.width >= 720) {
    rows.push_back(Text{.text = "All prescriptions", .style = {.size = 12, .color = pharmacy::kSlate}});
  }
  return Box{.padding = EdgeInsets::only(16, 12, 16, 8),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

ui::Node PrescriptionsScreen::body(ui::BuildContext& context) {
  using namespace ui;
  // Watching both providers makes the page rebuild when either changes. The insurers serve only to
  // name the chosen one, so their loading or failing does not hold back the list.
  const auto& prescriptions = watch(prescriptionsProvider);
  const auto& insurersValue = watch(insurersProvider);
  const std::vector<Insurer>& insurers =
      insurersValue.valueOrNull() && !insurersValue.hasError() ? *insurersValue.valueOrNull() : noInsurers();
  const bool dark = context.theme().isDark();
  return prescriptions.when(
      [&](const std::vector<RxPrescription>& all) -> Node {
        // Filtering happens on each build, which is why a change to the model needs no more than a
        // redraw. The result sits behind a shared pointer because the list builds its cards
        // lazily, after this function has returned, and a reference to a local vector would be
        // dangling by then.
        auto shown = std::make_shared<const std::vector<RxPrescription>>(
            pharmacy::filterPrescriptions(all, model_->filters, model_->search));
        Node list = shown->empty()
                        ? Node(pharmacy::EmptyState{.key = "prescriptions-empty", .icon = "medication",
                                                    .message = "No prescriptions match the current filters."})
                        : Node(LazyList{.key = "prescriptions-list",
                                        .itemCount = static_cast<int>(shown->size()),
                                        .itemBuilder = [shown, dark](BuildContext&, int index) -> Node {
                                          const RxPrescription& rx = (*shown)[index];
                                          // The key is made from the prescription's id and not
                                          // from its index, so a card's state stays with its
                                          // prescription when filtering moves it to another
                                          // position.
                                          return ui::view<pharmacy::PrescriptionCard>(
                                              pharmacy::PrescriptionCardProps{.prescription = rx, .dark = dark},
                                              "prescription-card-" + std::to_string(rx.id));
                                        },
                                        .estimatedExtent = 240,
                                        .gap = 12,
                                        .padding = EdgeInsets::only(16, 4, 16, 16)});
        return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {filterBar(context, insurers), Expanded{.child = std::move(list)}}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        // Retry invalidates the provider so that it loads again. This state replaces the whole
        // body including the filter bar, but the model keeps the filters and the search for when
        // the list is back.
        return pharmacy::ErrorRetry{.key = "prescriptions-error", .message = withoutExceptionPrefix(message),
                                    .onRetry = [this] { container().invalidate(prescriptionsProvider); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
}

ui::Node PrescriptionsScreen::exportButton() {
  using namespace ui;
  // While a file is being built or saved, a spinner in a box of 40 by 40 takes the button's place.
  // It has no press handler, so a second export cannot be started from here.
  if (exporting_) {
    return Box{.key = "prescriptions-export", .width = 40, .height = 40, .alignment = alignment::center,
               .child = CircularProgress{.size = 18, .strokeWidth = 2}};
  }
  return IconButton{.key = "prescriptions-export", .icon = "download", .onPressed = [this] { openExportMenu(); },
                    .tooltip = "Export prescriptions"};
}

ui::Node PrescriptionsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // The medicines and batches are loaded with the list: the dispense sheet offers the batches as they
  // stand when it opens, and tells controlled lines by the medicines.
  watch(drugProfilesProvider);
  // The returned value is not used. Watching alone is what gets the batches loaded and makes the
  // page rebuild when they change.
  watch(drugBatchesProvider);
  return Box{.color = context.theme().colors.background,
             .child = Stack{.fit = StackFit::expand,
                            .children = {Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .children = {pharmacy::PharmacyAppBar{
                                                                 .title = "Prescriptions",
                                                                 .onRefresh = [this] { container().invalidate(prescriptionsProvider); },
                                                                 .actions = {exportButton()}},
                                                             Divider{.thickness = 1, .space = 1},
                                                             Expanded{.child = body(context)}}},
                                         Positioned{.right = 16, .bottom = 16,
                                                    .child = AdaptiveFloatingActionButton{.key = "new-prescription",
                                                                                          .onPressed = [this] { openNewPrescription(); },
                                                                                          .icon = "add",
                                                                                          .label = "New Prescription"}}}}};
}

void PrescriptionsScreen::openFilters() {
  // Uses read and not watch, since this runs on a press and not during a build. The values are
  // copied into the props, and empty lists stand in for data that is not there, so the dialog
  // still opens with its search, dates and checkbox.
  const auto& prescriptions = read(prescriptionsProvider);
  const auto& insurers = read(insurersProvider);
  PrescriptionFiltersProps props{
      .model = model_,
      .insurers = insurers.valueOrNull() && !insurers.hasError() ? *insurers.valueOrNull() : std::vector<Insurer>{},
      .prescriptions = prescriptions.valueOrNull() ? *prescriptions.valueOrNull() : std::vector<RxPrescription>{}};
  // The lambda captures nothing and takes its data as parameters on purpose. The lambda object is
  // gone once this statement ends, while the coroutine is still waiting, and a coroutine keeps
  // copies of its value parameters but not of its lambda's captures.
  ui::spawnFor(*this, [](ui::BuildContext& context, PrescriptionFiltersProps props) -> async::Task<void> {
    ui::ResponsiveDialogOptions options{.desktopMaxWidth = 860};
    // The builder keeps its own copy of the props, so it can be called again for as long as the
    // dialog is open. The copies still point to the same model.
    ui::OverlayBuilder content = [props](ui::BuildContext&) -> ui::Node { return ui::view<PrescriptionFiltersView>(props); };
    co_await ui::showResponsiveDialog(context, options, std::move(content));
  }(context(), std::move(props)), "prescription filters");
}

void PrescriptionsScreen::openExportMenu() {
  if (exporting_) return;
  ui::spawnFor(*this, [](ui::BuildContext& context, PrescriptionsScreen* screen) -> async::Task<void> {
    // The menu can stay open for any length of time, so the token is taken first and the plain
    // screen pointer is used after the wait only if the token is still alive.
    const auto alive = screen->lifetime();
    ui::MenuOptions options{.anchor = ui::anchorOf(context),
                            .alignEnd = true,
                            .minWidth = 140,
                            .entries = {{.value = "csv", .label = "CSV", .icon = "description"},
                                        {.value = "excel", .label = "Excel", .icon = "table_chart"},
                                        {.value = "pdf", .label = "PDF", .icon = "picture_as_pdf"}}};
    const std::optional<std::string> chosen = co_await ui::showMenu(context, options);
    if (!alive.alive() || !chosen) co_return;
    // Whatever is neither "csv" nor "excel" becomes a PDF, which fits the three entries above. A
    // fourth entry needs its own branch here, or it would export a PDF.
    const PrescriptionExportFormat format = *chosen == "csv"     ? PrescriptionExportFormat::csv
                                            : *chosen == "excel" ? PrescriptionExportFormat::excel
                                                                 : PrescriptionExportFormat::pdf;
    co_await screen->runExport(format);
  }(context(), this), "prescription export menu");
}

// Runs one export from check to message: it refuses when one is running or the data is not ready,
// filters the list, marks the screen as busy, waits for the file and reports the outcome.
async::Task<void> PrescriptionsScreen::runExport(PrescriptionExportFormat format) {
  const auto alive = lifetime();
  // Checked again although opening the menu checks it too, because the flag is set only further
  // down, after a format has been chosen. An export may have started between the two.
  if (exporting_) co_return;
  const auto& loaded = read(prescriptionsProvider);
  // A list that is loading again or has failed is not exported, even if an earlier value is still
  // held. The report is thus made only from a completed load.
  if (!loaded.valueOrNull() || loaded.hasError() || loaded.isLoading()) co_return;
  // The same call with the same model as in the page's body, so the report holds the prescriptions
  // on the list in the same order. The result is a separate vector, which the export can take
  // over.
  std::vector<RxPrescription> shown = pharmacy::filterPrescriptions(*loaded.valueOrNull(), model_->filters, model_->search);
  if (shown.empty()) {
    AppSnackBar::showInfo(context(), "No prescriptions to export.");
    co_return;
  }
  // Set before the first wait, so there is no moment in which a second call could pass the check
  // at the top. Using setState also swaps the button for the spinner.
  setState([&] { exporting_ = true; });
  std::optional<std::string> saved;
  std::string failure;
  // A failure is only stored as text here. The flag can then be reset and the message shown in one
  // place below, after the check that the screen still exists.
  try {
    saved = co_await pharmacy::exportPrescriptions(std::move(shown), format);
  } catch (const std::exception& error) {
    failure = failureText(error);
  } catch (...) {
    failure = "The report could not be saved.";
  }
  // The user may have left the page during the build or the save dialog. Neither the flag nor the
  // context may be used then, so the outcome is not reported.
  if (!alive.alive()) co_return;
  setState([&] { exporting_ = false; });
  // There are three outcomes: a failure shows its text, a saved path shows the success message,
  // and neither of them, as after a cancelled save dialog, shows nothing.
  if (!failure.empty()) {
    AppSnackBar::showError(context(), failure);
  } else if (saved) {
    AppSnackBar::showSuccess(context(), "Report saved. Open it from the folder you selected.");
  }
}

void PrescriptionsScreen::openNewPrescription() {
  // Keeps a quick second press from opening a second form. The flag is not set through setState
  // because the page's build does not read it.
  if (creating_) return;
  creating_ = true;
  ui::spawnFor(*this, [](PrescriptionsScreen* screen, async::LifetimeToken alive) -> async::Task<void> {
    // The form gets the same lifetime token as this coroutine, since it works with the screen's
    // context and container while it is open. The flag is cleared after the wait only if the
    // screen is still there to hold it.
    co_await pharmacy::showCreatePrescriptionDialog(screen->context(), screen->container(), alive);
    if (alive.alive()) screen->creating_ = false;
  }(this, lifetime()), "new prescription");
}
