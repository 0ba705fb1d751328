/*
 * Builds the construction landing page from one loaded contractor overview: stat cards, a monthly
 * chart, an attention list and the live projects, plus a dialog that edits the contract defaults.
 * The screen watches contractorOverviewProvider and hands the loaded value to the card helpers,
 * which load nothing themselves. The dialog runs on its own provider: it fills its text fields
 * once, reparses them through contractDefaultsForm on every build and again on saving, then
 * invalidates the settings so they are read again. contractDefaultsForm and siteAttentionItems
 * depend on their arguments alone, so they hold the rules without any widget state.
 */
#include "screens/verticals/construction/site_dashboard_screen.hpp"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/components/standard_page.hpp"
#include "core/components/trend_charts.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/projects_screen.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "core/utils/screen_text.hpp"

using namespace ui;

namespace {

Color siteMuted(BuildContext& context) { return moduleMutedColor(context.theme().isDark()); }

// Plural by adding "s", so it suits regular words only: 1 gives "1 variation", 0 gives "0
// variations" and 3 gives "3 variations".
std::string sitePlural(std::int64_t count, const std::string& word) { return std::to_string(count) + " " + word + (count == 1 ? "" : "s"); }

// Takes the calendar month, 1 to 12. Anything outside that range gives an empty string instead of
// reading past the table.
const char* siteMonthName(unsigned month) {
  static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

// One pass fills the labels, titles and both series, so position i means the same month in all
// four, and adds up the two totals for the subtitle.
Node monthlyCard(const ContractorOverview& overview) {
  double certified = 0;
  double spent = 0;
  std::vector<std::string> labels;
  std::vector<std::string> titles;
  std::vector<double> certifiedSeries;
  std::vector<double> spentSeries;
  for (const ContractorMonth& month : overview.monthly) {
    certified += month.certified;
    spent += month.costs;
    const unsigned m = static_cast<unsigned>(month.month.month());
    // monthAbbreviation is given a month counted from 0 while siteMonthName counts from 1: for
    // March m is 3, so 2 goes in here and 3 on the next line.
    labels.push_back(monthAbbreviation(static_cast<int>(m) - 1));
    titles.push_back(std::string(siteMonthName(m)) + " " + std::to_string(static_cast<int>(month.month.year())));
    certifiedSeries.push_back(month.certified);
    spentSeries.push_back(month.costs);
  }
  // Highlights the last entry of overview.monthly: with 6 months the index is 5. With no months it
  // stays unset, as size minus one would be -1.
  std::optional<int> last;
  if (!overview.monthly.empty()) last = static_cast<int>(overview.monthly.size()) - 1;
  // With no months the subtitle is left blank, so the card doesn't claim totals of zero.
  return TavrinSectionCard{.key = "site-monthly",
                           .child = PeriodBarChart{.labels = std::move(labels), .tooltipTitles = std::move(titles),
                              .series = {std::move(certifiedSeries), std::move(spentSeries)}, .seriesNames = {"Certified", "Spent"},
                              .formatValue = [](double value) { return PriceFormatter::format(value); }, .formatAxis = chartAxisMoney,
                              .height = 200, .highlightIndex = last, .grouped = true},
                           .title = "Certified and spent, 6 months", .subtitle = overview.monthly.empty() ? std::string()
                                           : PriceFormatter::formatCompact(certified) + " certified · " + PriceFormatter::formatCompact(spent) + " spent",
                           .look = CardLook::module};
}

// The rows follow the order of siteAttentionItems. Items carry no id, so the keys number them by
// position: when an earlier item goes away, the ones after it take over lower keys.
Node attentionCard(BuildContext& context, const ContractorOverview& overview) {
  const std::vector<SiteAttentionItem> items = siteAttentionItems(overview);
  Nodes rows;
  int index = 0;
  for (const SiteAttentionItem& item : items) {
    rows.push_back(Box{.key = Key("site-attention-" + std::to_string(index++)),
                       .padding = EdgeInsets::symmetric(0, 6),
                       .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                    .children = {Icon{.name = item.icon, .size = 20, .color = item.color},
                                                 Expanded{.child = Text{.text = item.text}}}}});
  }
  // An empty list still gets a row, so the card says that nothing is waiting instead of showing a
  // title over blank space.
  if (rows.empty()) {
    rows.push_back(Row{.key = "site-attention-none", .gap = 10,
                       .children = {Icon{.name = "check_circle", .size = 20, .color = tones::kGreen},
                                    Text{.text = "Nothing waiting.", .style = {.color = siteMuted(context)}}}});
  }
  return TavrinSectionCard{.key = "site-attention", .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = std::move(rows)}, .title = "Needs attention", .look = CardLook::module};
}

// value is a percentage from 0 upwards while the strip is given a fraction: 45 becomes 0.45.
// Without a value the strip stands at 0 and the label leaves the wording to percentText. The
// label's key is built before key is moved into the strip; braced lists are evaluated left to
// right, so swapping the two children would build the label's key from a moved-from string.
Node siteMeter(BuildContext& context, std::string key, const std::string& label, std::optional<double> value, Color color) {
  return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.key = Key(key + "-label"), .text = label + " " + percentText(value), .style = {.size = 12, .color = siteMuted(context)}},
                             ProgressStrip{.key = Key(std::move(key)), .value = value.value_or(0) / 100, .color = color, .height = 6}}};
}

// Lists the projects in the order they are handed in, with no sorting or filtering here. The tap
// handlers ask for context() when they run instead of keeping the one passed to build.
class SiteLiveProjects final : public StatefulViewOf<std::vector<OverviewProject>> {
 public:
  Node build(BuildContext& context) override {
    const Color muted = siteMuted(context);
    const bool desktop = ResponsiveBreakpoints::isDesktop(context.metrics().size.width);
    Nodes rows;
    for (const OverviewProject& p : props()) {
      const std::string id = std::to_string(p.id);
      // Joins number, client and status, putting the dot in only when something already stands
      // before it. A project with no number but a client starts with the client's name, and the
      // status is left out while it is "active", the expected case in this list.
      std::string line = p.number;
      if (!p.clientName.empty()) line += (line.empty() ? "" : " · ") + p.clientName;
      if (p.status != "active") line += (line.empty() ? "" : " · ") + p.statusDisplay;
      // A missing margin and a margin of 0 differ: the first reads "no margin yet", the second
      // shows as a percentage. Red is kept for values below 0, so both of these stay muted.
      const std::optional<double> margin = p.forecastMarginPercent;
      const std::string marginText = margin ? percentText(margin) + " margin" : "no margin yet";
      // Goes in before every project but the first, so three projects give five nodes and no
      // divider trails at the end.
      if (!rows.empty()) rows.push_back(Divider{});
      // The handler copies the id because it runs long after the loop, when the reference p no
      // longer exists.
      rows.push_back(Tappable{
          .key = Key("site-live-" + id),
          .onTap = [this, projectId = p.id] { pushFromPage(this->context(), siteProjectRoute(projectId)); },
          .label = p.name,
          .radius = BorderRadius::all(8),
          .child = Box{.padding = EdgeInsets::symmetric(4, 10),
                       .child = Column{
                           .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                           .children = {Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                            .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                                  .mainAxisSize = MainAxisSize::min,
                                                                                  .children = {Text{.text = p.name, .style = {.weight = 800}, .maxLines = 1},
                                                                                               Text{.key = Key("site-live-line-" + id), .text = line,
                                                                                                    .style = {.size = 12, .color = muted}, .maxLines = 1}}}},
                                                         Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = PriceFormatter::formatCompact(p.contractSum), .style = {.weight = 900}},
                                                                             Text{.key = Key("site-live-margin-" + id), .text = marginText,
                                                                                  .style = {.size = 12,
                                                                                            .color = margin && *margin < 0 ? tones::kRed : muted}}}}}},
                                        Row{.gap = desktop ? 24.0 : 12.0, .crossAxisAlignment = CrossAxisAlignment::start,
                                            .children = {Expanded{.child = siteMeter(context, "site-live-work-" + id, "Work", p.progressPercent, tones::kPrimaryBlue)},
                                                         Expanded{.child = siteMeter(context, "site-live-time-" + id, "Time", p.elapsedPercent, tones::kSlate)},
                                                         Expanded{.child = siteMeter(context, "site-live-budget-" + id, "Budget", p.costPercent, tones::kAmber)}}}}}}});
    }
    // Both arms are wrapped in Node since the conditional operator needs one common type, and Text
    // and Column are different ones.
    Node child = rows.empty() ? Node(Text{.key = "site-live-none", .text = "No projects on site.", .style = {.color = muted}})
                              : Node(Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(rows)});
    return TavrinSectionCard{.key = "site-live", .child = std::move(child), .title = "Live projects",
                             .trailing = Button{.key = "site-all-projects", .label = "All projects", .variant = ButtonVariant::text,
                                                    .onPressed = [this] { goFromPage(this->context(), "/verticals/construction/projects"); }},
                             .look = CardLook::module};
  }
};

// ---- the contract defaults ----

struct ContractDefaultsProps {
  SnackBarMessenger snacks;  // the window's, where the dashboard shows its messages
};

// Shows one of three contents: an error with a retry, a spinner, or the form. Once filled_ is set
// the form stays up, whatever the settings provider does later, so a reload or a failed one can't
// take the user's typing away.
class ContractDefaultsDialog final : public ConsumerStatefulViewOf<ContractDefaultsProps> {
 public:
  Node build(BuildContext&) override {
    const auto& loaded = watch(contractorSettingsProvider);
    // A value standing beside an error counts only while a new load is running. Once that load has
    // settled on the error, the old value is not used to fill the form.
    const bool ready = loaded.hasValue() && !(loaded.hasError() && !loaded.isLoading());
    // Filling happens once. Each keystroke rebuilds the dialog, so filling on every build would
    // put the loaded text back over what was just typed.
    if (ready && !filled_) {
      filled_ = true;
      fill(loaded.value());
    }
    // Parsed afresh on each build, so the error texts and the Save button follow the fields
    // without any stored validation state.
    const ContractDefaultsForm form = contractDefaultsForm(texts());
    Node content;
    if (!filled_ && loaded.hasError() && !loaded.isLoading()) {
      // Not read (offline without a copy, an answer that holds no settings): said, with a way to read them
      // again; nothing can be saved over them meanwhile.
      content = ErrorRetry{.key = "defaults-error", .what = "the contract defaults", .failure = loaded.error(),
                           .onRetry = [this] { invalidate(contractorSettingsProvider); }};
    } else if (!filled_) {
      content = SizedBox{.height = 160, .child = Center{.child = CircularProgress{.key = "defaults-loading"}}};
    } else {
      // Makes one text field wired to its controller and its error. The lambda captures by
      // reference but is called only within this build; the handlers it leaves behind capture
      // nothing but the dialog. The controller is passed as a pointer into fields_, so that array
      // must stay a member of the view.
      auto field = [&](ContractDefaultsField which, const char* key, std::string label, std::string helper, bool capitals = false) -> Node {
        std::vector<InputFilter> filters;
        // Turns the proposed text into capitals while typing. contractDefaultsForm does the same
        // again, so the saved prefix doesn't depend on this filter.
        if (capitals) filters.push_back([](const std::string&, const std::string& proposed) { return upperAscii(proposed); });
        // The controller already holds the new text when onChanged runs; the empty setState is
        // there to rebuild, which parses the fields again and updates errors and Save.
        return TextField{.key = Key(key), .controller = &fields_[which], .label = std::move(label), .helper = std::move(helper),
                         .error = form.errors[which], .filters = std::move(filters),
                         .onChanged = [this](const std::string&) { setState([] {}); }};
      };
      auto pair = [](Node left, Node right) -> Node {
        return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Expanded{.child = std::move(left)}, Expanded{.child = std::move(right)}}};
      };
      content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                       .children = {pair(field(kDefaultsRetention, "defaults-retention", "Retention %", ""),
                                         field(kDefaultsRetentionLimit, "defaults-retention-limit", "Retention limit %", "0 for none")),
                                    pair(field(kDefaultsVat, "defaults-vat", "VAT %", "0 when not registered"),
                                         field(kDefaultsDefects, "defaults-defects", "Defects period (days)", "")),
                                    pair(field(kDefaultsPaymentTerms, "defaults-payment-terms", "Payment terms (days)", "From certifying"),
                                         field(kDefaultsPrefix, "defaults-prefix", "Project number prefix", "", true))}};
    }
    // filled_ is needed besides valid(), because blank fields parse as valid: without it, Save
    // could write the fallback values over settings that were not loaded yet.
    const bool canSave = filled_ && !saving_ && form.valid();
    // While a save runs, both buttons are disabled and the Save label changes. Save also gets an
    // empty handler whenever canSave is false.
    return AlertDialog{
        .key = "contract-defaults",
        .title = "Contract defaults",
        .content = Box{.width = 480, .child = Scroll{.child = std::move(content)}},
        .actions = {Button{.key = "defaults-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "defaults-save", .label = saving_ ? "Saving..." : "Save",
                           .onPressed = canSave ? std::function<void()>([this] { spawnFor(*this, save(), "saving the contract defaults"); })
                                                : std::function<void()>{},
                           .enabled = canSave}}};
  }

 private:
  // Overwrites every field, so it may run only before the user has typed; build guards this with
  // filled_.
  void fill(const ContractorSettings& settings) {
    fields_[kDefaultsRetention].setText(qtyEntryText(settings.retentionPercent));
    fields_[kDefaultsRetentionLimit].setText(qtyEntryText(settings.retentionLimitPercent));
    fields_[kDefaultsVat].setText(qtyEntryText(settings.vatPercent));
    fields_[kDefaultsDefects].setText(std::to_string(settings.defectsPeriodDays));
    fields_[kDefaultsPaymentTerms].setText(std::to_string(settings.paymentTermsDays));
    fields_[kDefaultsPrefix].setText(settings.projectPrefix);
  }

  // Keeps each text at the index of its ContractDefaultsField, the order contractDefaultsForm
  // reads them by. A new field has to be counted in kDefaultsFieldCount, or it is neither copied
  // nor checked.
  std::array<std::string, kDefaultsFieldCount> texts() const {
    std::array<std::string, kDefaultsFieldCount> out;
    for (int i = 0; i < kDefaultsFieldCount; ++i) out[i] = fields_[i].text();
    return out;
  }

  // Sends the form once and reports the result. Whatever is needed after the wait is taken into
  // locals first, because the dialog may be gone by the time the answer comes.
  async::Task<void> save() {
    const ui::PopupHold heldOpen(context());
    // A second press while the save runs sends nothing.
    if (saving_) co_return;
    // Parsed again instead of reusing the last build's result, so what is sent matches the fields
    // at this moment. An invalid form returns without a message, as the fields show their own
    // errors.
    ContractDefaultsForm form = contractDefaultsForm(texts());
    if (!form.valid()) co_return;
    // Taken before the wait and tested after it: it tells whether this view still exists without
    // touching its members.
    const auto alive = lifetime();
    const SnackBarMessenger snacks = props().snacks;
    setState([&] { saving_ = true; });
    // The shared pointer keeps the repository alive through the request even if its provider lets
    // go of it meanwhile.
    std::shared_ptr<ConstructionRepository> repository = read(constructionRepositoryProvider);
    state::Container& providers = container();
    bool saved = false;
    bool stale = false;
    std::string failure;
    try {
      // The body is moved out here, so form must not be read after this line.
      co_await repository->saveSettings(std::move(form.body));
      saved = true;
    } catch (...) {
      failure = writeFailureText(std::current_exception());
      stale = failureLeavesPageStale(std::current_exception());
    }
    // Saved, perhaps saved or refused as the defaults moved on: they are read again.
    if (saved || stale) providers.invalidate(contractorSettingsProvider);
    // The invalidation above comes first on purpose: the settings are read again even when the
    // dialog has gone. Everything below uses the dialog's context or state and has to stay behind
    // this check.
    if (!alive) co_return;
    // On this path saving_ stays true, so the buttons can't be pressed again while the dialog
    // closes.
    if (saved) {
      closePopup(context(), true);
      snacks.show(AppSnackBar::success("Contract defaults saved"));
      co_return;
    }
    // After a failure the dialog stays open with the typed text. filled_ is still true, so
    // settings read again in the meantime don't replace it, and Save can be pressed once more.
    setState([&] { saving_ = false; });
    snacks.show(AppSnackBar::error(failure));
  }

  // Indexed by ContractDefaultsField.
  std::array<TextController, kDefaultsFieldCount> fields_;
  // Goes from false to true once and never back during the dialog's life.
  bool filled_ = false;
  // True from the start of a request until it fails; blocks a second save and disables both
  // buttons.
  bool saving_ = false;
};

// The messenger is looked up from the page's context now and captured by value, since the builder
// runs later with a context of its own. The dialog's bool result is dropped: save() has already
// shown the message and invalidated the settings.
async::Task<void> openContractDefaults(BuildContext& context) {
  OverlayBuilder builder = [snacks = windowSnackBars(context)](BuildContext&) -> Node {
    return view<ContractDefaultsDialog>(ContractDefaultsProps{.snacks = snacks}, Key("contract-defaults-dialog"));
  };
  ResponsiveDialogOptions options;
  OverlayBuilder scoped = withOpenerScopes(context, std::move(builder));
  co_await showResponsiveDialog<bool>(context, std::move(options), std::move(scoped));
}

}  // namespace

// An empty string means no error, so one non-empty entry makes the whole form invalid.
bool ContractDefaultsForm::valid() const {
  for (const std::string& error : errors) {
    if (!error.empty()) return false;
  }
  return true;
}

// Turns the six texts into a request body and per-field errors. A field that fails gets an error
// and no entry in body, so the body is complete only when valid() is true; check that before
// sending it.
ContractDefaultsForm contractDefaultsForm(const std::array<std::string, kDefaultsFieldCount>& texts) {
  ContractDefaultsForm form;
  const std::pair<ContractDefaultsField, const char*> percents[] = {
      {kDefaultsRetention, "retention_percent"}, {kDefaultsRetentionLimit, "retention_limit_percent"}, {kDefaultsVat, "vat_percent"}};
  for (const auto& [field, name] : percents) {
    const std::string text = trimText(texts[field]);
    // Blank counts as 0 for a percentage, which is why clearing the VAT field passes instead of
    // asking for a number.
    const std::optional<double> value = text.empty() ? std::optional<double>(0) : parseNumber(text);
    if (!value) {
      form.errors[field] = "Enter a number";
    } else if (*value < 0 || *value > 100) {
      form.errors[field] = "Between 0 and 100";
    } else {
      form.body[name] = twoDecimalsText(*value);
    }
  }
  // Each entry pairs the field with its body name and the number of days used when the text is
  // blank. A typed 0 is kept as 0: clearing the defects period sends 180, typing 0 sends 0.
  const std::pair<ContractDefaultsField, std::pair<const char*, std::int64_t>> days[] = {
      {kDefaultsDefects, {"defects_period_days", 180}}, {kDefaultsPaymentTerms, {"payment_terms_days", 30}}};
  for (const auto& [field, key] : days) {
    const std::string text = trimText(texts[field]);
    const std::optional<std::int64_t> value = text.empty() ? std::optional<std::int64_t>(key.second) : readTypedWholeNumber(text);
    // Unreadable text and negative numbers share one message. There is no upper limit at this
    // point.
    if (!value || *value < 0) {
      form.errors[field] = "Enter whole days";
    } else {
      form.body[key.first] = *value;
    }
  }
  // The prefix can't fail: " ab " becomes "AB", and a blank or all-space text becomes "PRJ".
  const std::string prefix = upperAscii(trimText(texts[kDefaultsPrefix]));
  form.body["project_prefix"] = prefix.empty() ? "PRJ" : prefix;
  return form;
}

// The order here is the order on the card: overdue money, variations, wage sheets, late projects,
// then overspending ones. Projects are walked twice so that all late ones come before the cost
// warnings; a project that is both late and overspent is listed in both groups.
std::vector<SiteAttentionItem> siteAttentionItems(const ContractorOverview& overview) {
  std::vector<SiteAttentionItem> items;
  if (overview.overdue > 0) {
    items.push_back({.icon = "warning_amber", .color = tones::kRed, .text = PriceFormatter::format(overview.overdue) + " overdue from clients"});
  }
  if (overview.pendingVariations > 0) {
    items.push_back({.icon = "difference", .color = tones::kAmber,
                     .text = sitePlural(overview.pendingVariations, "variation") + " awaiting approval"});
  }
  if (overview.draftWageSheets > 0) {
    items.push_back({.icon = "groups", .color = tones::kAmber, .text = sitePlural(overview.draftWageSheets, "wage sheet") + " not paid yet"});
  }
  for (const OverviewProject& p : overview.projects) {
    // Negative days mean the completion date has passed: -4 is shown as 4 days. 0 isn't late yet,
    // and a project without a day count is skipped.
    if (p.daysLeft && *p.daysLeft < 0) {
      items.push_back({.icon = "schedule", .color = tones::kRed,
                       .text = p.name + " is " + countText(-*p.daysLeft, "day") + " past completion"});
    }
  }
  for (const OverviewProject& p : overview.projects) {
    // Warns when spending runs more than 10 percentage points ahead of the work: at 40% progress,
    // 50% spent is still quiet and 51% is listed. A missing cost counts as 0, so it raises no
    // warning.
    if (p.costPercent.value_or(0) > p.progressPercent + 10) {
      items.push_back({.icon = "trending_up", .color = tones::kRed,
                       .text = p.name + ": " + percentText(p.costPercent) + " of the budget spent for " + percentText(p.progressPercent) +
                               " of the work"});
    }
  }
  return items;
}

// Shared by the retry button, the body's refresh indicator and the scaffold. It drops the project
// list too, although this screen shows only the overview, so both are read anew together.
void SiteDashboardScreen::refresh() {
  container().invalidate(contractorOverviewProvider);
  container().invalidate(projectsProvider);
}

Node SiteDashboardScreen::build(BuildContext& context) {
  const auto& loaded = watch(contractorOverviewProvider);
  const double window = context.metrics().size.width;
  const bool desktop = ResponsiveBreakpoints::isDesktop(window);
  Node body;
  // The order of these cases matters. A settled error wins even over an older value, a retry with
  // nothing to show falls through to the second skeleton, and a reload with a value at hand keeps
  // the figures on screen.
  if (!loaded.hasValue() && !loaded.hasError()) {
    body = ModuleDashboardSkeleton{};
  } else if (loaded.hasError() && !loaded.isLoading()) {
    body = ErrorRetry{.key = "site-error", .what = "the site dashboard", .failure = loaded.error(), .onRetry = [this] { refresh(); }};
  } else if (!loaded.hasValue()) {
    body = ModuleDashboardSkeleton{};
  } else {
    // Copied into shared ownership because the layout builder runs after this build has returned;
    // it then holds its own overview instead of a reference into the provider's state.
    const auto overview = std::make_shared<const ContractorOverview>(loaded.value());
    const double side = modulePageSidePadding(window);
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this] { refresh(); },
        .child = Scroll{
            .padding = EdgeInsets::only(side, 4, side, 16),
            .child = LayoutBuilder{.builder = [this, overview, desktop](BuildContext& inner, const Constraints& constraints) -> Node {
              const ContractorOverview& o = *overview;
              const int columns = desktop ? 4 : 2;
              const double gap = desktop ? 16 : 12;
              // Takes the gaps off before dividing, so a full row fits exactly: on desktop a width
              // of 1248 gives (1248 - 48) / 4 = 300, and in two columns 372 gives (372 - 12) / 2 =
              // 180.
              const double cardWidth = (constraints.maxWidth - gap * (columns - 1)) / columns;
              // The returned handler captures the route by value, since the parameter is gone once
              // go returns.
              auto go = [this](std::string route) { return [this, route] { goFromPage(this->context(), route); }; };
              Nodes cards{
                  TavrinStatCard{.key = "site-on-site", .label = "On site", .value = std::to_string(o.active),
                                 .icon = "foundation", .color = tones::kPrimaryBlue,
                                 .caption = std::to_string(o.tenders) + " out to tender",
                                 .onTap = go("/verticals/construction/projects")},
                  TavrinStatCard{.key = "site-work-in-hand", .label = "Work in hand",
                                 .value = PriceFormatter::formatCompact(o.contractValue), .icon = "description",
                                 .color = tones::kBlue, .caption = "Live contracts",
                                 .onTap = go("/verticals/construction/projects")},
                  TavrinStatCard{.key = "site-clients-owe", .label = "Clients owe",
                                 .value = PriceFormatter::formatCompact(o.receivable), .icon = "account_balance_wallet",
                                 .color = o.overdue > 0 ? tones::kRed : tones::kGreen,
                                 .caption = o.overdue > 0 ? PriceFormatter::formatCompact(o.overdue) + " overdue" : "Nothing overdue",
                                 .onTap = go("/verticals/construction/certificates")},
                  TavrinStatCard{.key = "site-retention", .label = "Retention held",
                                 .value = PriceFormatter::formatCompact(o.retentionHeld), .icon = "lock_clock",
                                 .color = tones::kSlate, .caption = "By clients",
                                 .onTap = go("/verticals/construction/certificates")}};
              Nodes sized;
              // Moves every card into a box of the computed width, leaving cards with moved-from
              // nodes that must not be used again.
              for (Node& card : cards) sized.push_back(Box{.width = cardWidth, .child = std::move(card)});
              Nodes column{Wrap{.key = "site-figures", .spacing = gap, .runSpacing = gap, .children = std::move(sized)}};
              // On desktop the chart and the attention list share a row at 3 to 2; on narrower
              // windows they are stacked, chart first.
              if (desktop) {
                column.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.flex = 3, .child = monthlyCard(o)}, Expanded{.flex = 2, .child = attentionCard(inner, o)}}});
              } else {
                column.push_back(monthlyCard(o));
                column.push_back(attentionCard(inner, o));
              }
              column.push_back(view<SiteLiveProjects>(o.projects));
              return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = std::move(column)};
            }}}};
  }
  // Used by both the header button and the floating one, so the two start a project in the same
  // way. container() is asked for at the press, not during the build.
  auto open = [this] { spawnFor(*this, openProjectForm(*this, container()), "starting a project"); };
  return ModulePageScaffold{
      .selectedIndex = 0,
      .navItems = constructionNavItems(),
      .title = "Projects",
      .subtitle = "Work on site, what clients owe and how each job is running.",
      .body = std::move(body),
      .actions = {IconButton{.key = "site-contract-defaults", .icon = "tune",
                             .onPressed = [this] { spawnFor(*this, openContractDefaults(this->context()), "opening the contract defaults"); },
                             .tooltip = "Contract defaults"},
                  Button{.key = "site-new-project", .label = "New project", .icon = "add", .onPressed = open}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "site-new-project-floating", .onPressed = open, .label = "Project",
                                                     .heroTag = "site-new-project"},
      .onRefresh = [this] { refresh(); }};
}
