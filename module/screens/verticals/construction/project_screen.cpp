/*
 * Applies the rules for a project's status moves and short notes, and builds its page and overview
 * tab. The page watches the project by id and, once it has a value, hands a copy to whichever tab
 * is selected. Status changes run from the menu through a confirmation to the repository; after a
 * success, or a failure that may leave the page out of date, the project is refreshed, so the
 * watched provider rebuilds the page. The money figures are taken ready-made from the project's
 * summary. The coroutines take a lifetime token before their first wait and check it before
 * touching the page again.
 */
#include "screens/verticals/construction/project_screen.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/projects_screen.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "core/utils/screen_text.hpp"

using namespace ui;

namespace {

// A request without a projectId opens the page with id 0, so the screen always has a number to ask
// its provider for.
const ScreenRegistration<ProjectScreen> kProjectScreen{
    ScreenModule::construction,
    [](const ScreenRequest& request) { return view<ProjectScreen>(ProjectScreenProps{.id = request.id("projectId").value_or(0)}); }};

// Shares one value space with the move targets in the menu, so it must differ from every target in
// projectMoves. _menu tests it first, and a move of the same name would never be reached.
constexpr const char* kEditValue = "edit";

}  // namespace

// ---- rules ----

std::vector<ProjectMove> projectMoves(std::string_view status) {
  // The target strings are sent unchanged to the repository as the new status, so they have to
  // stay within the vocabulary tested here. Labels serve both as menu text and, with a question
  // mark added, as the confirmation's title.
  if (status == "tender") return {{"active", "Start on site", "play_arrow"}};
  if (status == "active") return {{"completed", "Practical completion", "task_alt"}, {"on_hold", "Put on hold", "pause"}};
  if (status == "on_hold") return {{"active", "Back on site", "play_arrow"}};
  // A completed project can be reopened as well as closed. Closing comes first because the menu
  // keeps this order.
  if (status == "completed") return {{"closed", "Close the project", "lock"}, {"active", "Back on site", "replay"}};
  // With an empty list the menu still opens, holding just the edit entry.
  return {};
}

// The target alone does not settle the text: "active" reads differently when it comes from a
// tender than when work resumes. The tender case is therefore tested first, and the other ways to
// "active" fall through to the last line.
std::string moveConfirmation(const Project& project, std::string_view target) {
  if (target == "active" && project.status == "tender") return "The tender was won: costs and certificates can now be recorded.";
  // The period's length comes from the project itself: 90 gives "The 90-day defects period starts
  // today".
  if (target == "completed") {
    return "The works are handed over. The " + std::to_string(project.defectsPeriodDays) +
           "-day defects period starts today; the retention is due back after it.";
  }
  if (target == "closed") {
    return "Nothing more can be recorded on " + project.number + ". Every certificate must be paid and the retention released.";
  }
  if (target == "on_hold") return "Work on site stops for now.";
  // Reached for "active" from "on_hold" or "completed", and for a target none of the tests above
  // knows.
  return "Work on site carries on.";
}

std::string contractSumNote(const ProjectSummary& s) {
  // Approved variations win over pending ones: with 500 approved and 200 pending, the 200 is not
  // mentioned. Approved variations that net to exactly zero count as none, and the pending amount
  // is looked at next.
  if (s.variationsApproved != 0) {
    // The plus is added by hand for a positive amount; a negative one gets no prefix here and
    // relies on the formatter for its sign.
    return (s.variationsApproved > 0 ? "+" : "") + PriceFormatter::formatCompact(s.variationsApproved) + " in variations";
  }
  if (s.variationsPending != 0) return PriceFormatter::formatCompact(s.variationsPending) + " awaiting approval";
  return "As tendered";
}

std::string retentionNote(const Project& project) {
  // The release date replaces the percentage as soon as the summary carries one.
  if (const auto due = project.summary.retentionReleaseDue) return "Due back " + formatDayMonthYear(*due);
  return percentText(project.retentionPercent) + " of each certificate";
}

std::optional<ProjectTimeLine> projectTimeLine(const Project& project) {
  const ProjectSummary& s = project.summary;
  // A completion date ends the line even when an elapsed share is still present, so finished works
  // are no longer called late here.
  if (!s.elapsedPercent || project.completedOn) return std::nullopt;
  ProjectTimeLine line;
  line.text = percentText(s.elapsedPercent) + " of the time used, " + percentText(s.progressPercent) + " of the work certified";
  // Days left are optional on their own, so the line can end after the two percentages. A value of
  // -3 is shown as 3 with "late", while 0 still counts as "left".
  if (s.daysLeft) {
    line.text += *s.daysLeft < 0 ? " · " + countText(-*s.daysLeft, "day") + " late" : " · " + countText(*s.daysLeft, "day") + " left";
  }
  // Ten points of slack are allowed before an active project counts as behind. With 45% certified,
  // 60% of the time used is behind because 60 > 55, but 55% is not. Other statuses are never
  // behind by this test, though a passed end date still marks them late.
  const bool behind = project.status == "active" && *s.elapsedPercent > s.progressPercent + 10;
  line.late = behind || (s.daysLeft && *s.daysLeft < 0);
  return line;
}

// ---- the overview ----

namespace {

// An unset colour leaves the text to its default. Figures are tabular, so the digits of stacked
// rows line up.
Node moneyRow(const std::string& key, const std::string& label, double amount, bool bold = false, std::optional<Color> color = {}) {
  return Row{.key = Key(key), .children = {Expanded{.child = Text{.text = label}},
                                           Text{.text = PriceFormatter::format(amount),
                                                .style = {.weight = bold ? 800 : 600, .color = color, .tabularFigures = true}}}};
}

// Sets the profit made so far above the profit expected at the end, with a divider between them.
// Profits and margin are read from the summary and not worked out from the rows, so the card shows
// the same figures as the rest of the page.
Node moneyCard(BuildContext&, const Project& project) {
  const ProjectSummary& s = project.summary;
  // Costs are negated for display, so each block reads as a subtraction: 1,000 certified and 700
  // spent appear as 1,000, -700 and the profit. Profit to date is coloured only when it is a loss,
  // whereas the expected profit is always red or green, with zero counting as green.
  Nodes rows{moneyRow("project-certified-to-date", "Certified to date", s.certifiedToDate),
             moneyRow("project-spent-to-date", "Spent to date", -s.costToDate),
             moneyRow("project-profit-to-date", "Profit to date", s.profitToDate, true,
                      s.profitToDate < 0 ? std::optional<Color>(tones::kRed) : std::nullopt),
             Divider{},
             moneyRow("project-money-contract", "Contract sum", s.contractSum),
             moneyRow("project-final-cost", "Expected final cost", -s.forecastCost),
             moneyRow("project-expected-profit", "Expected profit", s.forecastProfit, true,
                      s.forecastProfit >= 0 ? tones::kGreen : tones::kRed)};
  // The margin is optional, and without one the row is dropped instead of showing an empty
  // percentage.
  if (s.forecastMarginPercent) {
    rows.push_back(Text{.key = "project-margin", .text = percentText(s.forecastMarginPercent) + " of the contract",
                        .style = {.size = 12}, .align = TextAlign::end});
  }
  // The time line brings its own divider, so no stray rule is left at the bottom when there is
  // none.
  if (const auto time = projectTimeLine(project)) {
    rows.push_back(Divider{});
    rows.push_back(Text{.key = "project-time-line", .text = time->text,
                        .style = {.weight = 600, .color = time->late ? std::optional<Color>(tones::kRed) : std::nullopt}});
  }
  return TavrinSectionCard{.key = "project-money", .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                           .title = "Profit", .look = CardLook::module};
}

// Compares spending with budget for each kind of cost. It is a view class and not a plain function
// because its button needs an owner and a live context when it starts the budget editor.
class BudgetCardView final : public StatefulViewOf<Project> {
 public:
  Node build(BuildContext& context) override {
    const Project& project = props();
    const ProjectSummary& s = project.summary;
    const Color muted = moduleMutedColor(context.theme().isDark());
    Nodes rows;
    for (const CategoryLine& line : s.categories) {
      // A kind with neither a positive budget nor a positive actual is left out. If that removes
      // all of them, rows stays empty and the "Nothing spent yet." text below takes their place.
      if (line.budget <= 0 && line.actual <= 0) continue;
      const Color color = categoryColor(line.category);
      rows.push_back(Row{.key = Key("project-budget-" + line.category), .gap = 8,
                         .children = {Icon{.name = categoryIcon(line.category), .size = 18, .color = color},
                                      Expanded{.child = Text{.text = line.label, .style = {.weight = 700}}},
                                      Text{.text = PriceFormatter::format(line.actual), .style = {.weight = 800}},
                                      Text{.text = line.budget > 0 ? "  of " + PriceFormatter::formatCompact(line.budget) : "  unbudgeted",
                                           .style = {.color = muted}}}});
      // Spending 300 of a 400 budget fills the strip to 0.75. Without a budget the value is fixed
      // at 1.01, just past full, which also avoids a division by zero.
      rows.push_back(ProgressStrip{.key = Key("project-budget-strip-" + line.category),
                                   .value = line.budget > 0 ? line.actual / line.budget : 1.01, .color = color, .height = 6});
      // A negative variance means overspending, so it is shown with its sign turned: -250 becomes
      // 250 over budget. Unbudgeted kinds are excluded, as their row already says so.
      if (line.budget > 0 && line.variance < 0) {
        rows.push_back(Text{.key = Key("project-over-" + line.category), .text = PriceFormatter::format(-line.variance) + " over budget",
                            .style = {.size = 12, .weight = 700, .color = tones::kRed}});
      }
    }
    if (rows.empty()) rows.push_back(Text{.key = "project-nothing-spent", .text = "Nothing spent yet.", .style = {.color = muted}});
    // Stays an empty node for a closed project, which leaves the card without an edit button.
    Node action;
    if (!project.isClosed()) {
      // The callback runs after this build has returned, so it owns a copy of the project and asks
      // for the context at the time of the press.
      action = Button{.key = "project-budget-edit", .label = "Budget", .icon = "edit_note", .variant = ButtonVariant::text,
                      .onPressed = [this, project] { spawnFor(*this, openBudgetEditor(this->context(), project), "opening the budget"); }};
    }
    return TavrinSectionCard{.key = "project-budget",
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = std::move(rows)},
                             .title = "Budget against actual",
                             .subtitle = s.budgetTotal > 0 ? PriceFormatter::format(s.costToDate) + " spent of " + PriceFormatter::format(s.budgetTotal)
                                      : "No budget yet: set what each kind of cost should come to.",
                             .trailing = std::move(action), .look = CardLook::module};
  }
};

Node sectionsCard(BuildContext& context, const std::vector<SectionLine>& sections) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  // The headings and the cells below repeat the same widths, 160 for the name and 110 for each
  // amount. Changing one without the other shifts the headings off their columns.
  auto head = [&](const char* text, double width, bool end) -> Node {
    return SizedBox{.width = width, .child = Text{.text = text, .style = {.size = 11, .weight = 700, .color = muted},
                                                  .align = end ? TextAlign::end : TextAlign::start}};
  };
  auto cell = [](double value, std::optional<Color> color = {}, bool bold = false) -> Node {
    return SizedBox{.width = 110, .child = Text{.text = PriceFormatter::formatCompact(value),
                                                .style = {.weight = bold ? 700 : 400, .color = color, .tabularFigures = true},
                                                .align = TextAlign::end}};
  };
  Nodes rows{Row{.children = {head("SECTION", 160, false), head("VALUE", 110, true), head("CERTIFIED", 110, true), head("BUDGET", 110, true),
                              head("SPENT", 110, true)}},
             Divider{}};
  for (const SectionLine& line : sections) {
    // A section without a budget is not marked red, however much was spent on it.
    const bool over = line.budget > 0 && line.actual > line.budget;
    rows.push_back(Row{.key = Key("project-section-" + line.section),
                       .children = {SizedBox{.width = 160, .child = Text{.text = line.section, .style = {.weight = 700}}}, cell(line.value),
                                    cell(line.certified), cell(line.budget),
                                    cell(line.actual, over ? std::optional<Color>(tones::kRed) : std::nullopt, true)}});
  }
  // The minimum width is the sum of the columns, 160 + 4 × 110 = 600. On a narrower screen the
  // table scrolls sideways instead of squeezing the amounts.
  return TavrinSectionCard{.key = "project-sections", .child = Scroll{.axes = ScrollAxes::horizontal,
                      .child = Box{.minWidth = 600, .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}},
                           .title = "By section", .look = CardLook::module};
}

// Stacks the four figures, the budget and profit cards and, where it applies, the section table in
// one scrolling column. It is a consumer view because pulling to refresh needs the provider
// container.
class OverviewView final : public ConsumerViewOf<Project> {
 public:
  Node build(BuildContext& context) override {
    const Project project = props();
    const ProjectSummary& s = project.summary;
    const bool desktop = ResponsiveBreakpoints::isDesktop(context);
    const double gap = desktop ? 16 : 12;
    const double side = desktop ? 20 : 14;
    const int columns = desktop ? 4 : 2;
    const std::int64_t id = project.id;
    // The builder runs when the width is known, which can be after build has returned. It
    // therefore captures the project by value and takes its own reference to the summary from that
    // copy, not from the local one outside.
    auto figures = LayoutBuilder{.builder = [project, gap, columns](BuildContext&, const Constraints& constraints) -> Node {
      const ProjectSummary& s = project.summary;
      // Takes the gaps between columns off before sharing out the width. On desktop, 1048 wide
      // gives (1048 - 3 × 16) / 4 = 250 a card; with two columns, 362 gives (362 - 12) / 2 = 175.
      const double width = (constraints.maxWidth - (columns - 1) * gap) / columns;
      Nodes cards{
          TavrinStatCard{.key = "project-contract-sum", .label = "Contract sum",
                         .value = PriceFormatter::formatCompact(s.contractSum), .icon = "description",
                         .color = tones::kPrimaryBlue, .caption = contractSumNote(s)},
          TavrinStatCard{.key = "project-certified", .label = "Certified", .value = percentText(s.progressPercent),
                         .icon = "verified", .color = tones::kBlue, .caption = PriceFormatter::formatCompact(s.certifiedToDate)},
          TavrinStatCard{.key = "project-client-owes", .label = "Client owes",
                         .value = PriceFormatter::formatCompact(s.outstanding), .icon = "account_balance_wallet",
                         .color = s.outstanding > 0 ? tones::kAmber : tones::kGreen,
                         .caption = PriceFormatter::formatCompact(s.paid) + " paid"},
          TavrinStatCard{.key = "project-retention", .label = "Retention held",
                         .value = PriceFormatter::formatCompact(s.retentionHeld), .icon = "lock_clock", .color = tones::kSlate,
                         .caption = retentionNote(project)}};
      Nodes sized;
      for (Node& card : cards) sized.push_back(Box{.width = width, .child = std::move(card)});
      return Wrap{.key = "project-figures", .spacing = gap, .runSpacing = gap, .children = std::move(sized)};
    }};
    Nodes blocks{std::move(figures)};
    Node budget = view<BudgetCardView>(project);
    // On desktop the budget and profit cards share a row at 3 to 2; elsewhere they are stacked
    // with the budget first.
    if (desktop) {
      blocks.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
                           .children = {Expanded{.flex = 3, .child = std::move(budget)}, Expanded{.flex = 2, .child = moneyCard(context, project)}}});
    } else {
      blocks.push_back(std::move(budget));
      blocks.push_back(moneyCard(context, project));
    }
    // With a single section the table would add little to the cards above, so it takes at least
    // two.
    if (s.sections.size() > 1) blocks.push_back(sectionsCard(context, s.sections));
    // The refresh callback needs just the id, and the new data arrives through the provider
    // watched by the page, not through this view.
    return WorkspaceRefreshIndicator{
        .onRefresh = [this, id] { refreshProject(container(), id); },
        .child = Scroll{.key = "project-overview", .padding = EdgeInsets::only(side, 14, side, 40),
                        .child = Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(blocks)}}};
  }
};

}  // namespace

// ---- the page ----

Node ProjectScreen::build(BuildContext&) {
  const std::int64_t id = props().id;
  const auto& loaded = watch(projectProvider(id));
  // A value, when there is one, wins over an error, so a failed reload does not take away a page
  // that already has something to show.
  const Project* found = loaded.valueOrNull();
  if (!found) {
    // The error view waits until loading has stopped. After a retry the page therefore shows the
    // spinner and not the old failure.
    if (loaded.hasError() && !loaded.isLoading()) {
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {AppBar{.key = "project-app-bar"},
                                 Expanded{.child = ErrorRetry{.key = "project-error", .what = "the project", .failure = loaded.error(),
                                                              .onRetry = [this, id] { invalidate(projectProvider(id)); }}}}};
    }
    return Center{.child = CircularProgress{.key = "project-loading"}};
  }
  // The menu and tab callbacks keep this copy, so they do not depend on the provider's value,
  // which a refresh may replace.
  const Project project = *found;
  std::string subtitle = project.number;
  // Loops over pointers to avoid copying the strings. Empty parts are skipped together with their
  // separator, so a project without a client reads "number · site".
  for (const std::string* part : {&project.clientName, &project.siteLocation}) {
    if (!part->empty()) subtitle += " · " + *part;
  }
  const Color tone = projectStatusColor(project.status);
  Nodes actions{Box{.key = "project-status", .padding = EdgeInsets::symmetric(10, 4), .color = tone.withOpacity(0.13), .radius = BorderRadius::all(999),
                    .child = Text{.text = project.statusLabel(), .style = {.size = 12, .weight = 700, .color = tone}}}};
  // A closed project has no menu at all, which rules out editing as well as moves.
  if (!project.isClosed()) {
    actions.push_back(IconButton{.key = "project-menu", .icon = "more_vert",
                                 .onPressed = [this, project] { spawnFor(*this, _menu(project), "opening the project menu"); },
                                 .tooltip = "More"});
  }
  const int tab = tab_;
  return Column{
      .key = "project-page",
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {AppBar{.key = "project-app-bar", .title = project.name, .subtitle = subtitle, .actions = std::move(actions)},
                   Expanded{.child = TabView{.key = "project-tabs",
                                             .tabs = {{.label = "Overview"}, {.label = "Bill of quantities"}, {.label = "Costs"},
                                                      {.label = "Wages"}, {.label = "Certificates"}, {.label = "Variations"}},
                                             .selected = tab,
                                             .onSelected = [this](int chosen) { setState([this, chosen] { tab_ = chosen; }); },
                                             .pageBuilder = [project](BuildContext&, int page) -> Node {
                                               // Page numbers follow the order of the tab labels
                                               // above, with 0 falling to the default. Adding or
                                               // reordering a label means changing these cases too.
                                               switch (page) {
                                                 case 1: return BoqTab{.key = "project-boq-tab", .project = project};
                                                 case 2: return CostsTab{.key = "project-costs-tab", .project = project};
                                                 case 3: return WagesTab{.key = "project-wages-tab", .project = project};
                                                 case 4: return CertificatesTab{.key = "project-certificates-tab", .project = project};
                                                 case 5: return VariationsTab{.key = "project-variations-tab", .project = project};
                                                 default: return view<OverviewView>(project, Key("project-overview-tab"));
                                               }
                                             }}}}};
}

// Takes the project by value because the coroutine outlives the press that started it. Choices are
// built from this copy and matched against it again, so a refresh while the menu is open cannot
// change what an entry means.
async::Task<void> ProjectScreen::_menu(Project project) {
  const auto alive = lifetime();
  std::vector<MenuEntry> entries;
  for (const ProjectMove& move : projectMoves(project.status)) entries.push_back({.value = move.target, .label = move.label, .icon = move.icon});
  entries.push_back({.value = kEditValue, .label = "Edit the project", .icon = "edit"});
  MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true, .entries = std::move(entries)};
  const std::optional<std::string> chosen = co_await showMenu(context(), std::move(menu));
  // The lifetime is tested before anything else, since the page may have gone while the menu was
  // open. Dismissing the menu gives no choice and ends here.
  if (!alive || !chosen) co_return;
  if (*chosen == kEditValue) {
    co_await openProjectForm(*this, container(), project);
    co_return;
  }
  // The menu returns just a value, so the move is looked up again for its label. Targets are
  // distinct within a status, so at most one move runs.
  for (const ProjectMove& move : projectMoves(project.status)) {
    if (move.target == *chosen) co_await _move(project, move.target, move.label);
  }
}

async::Task<void> ProjectScreen::_move(Project project, std::string target, std::string label) {
  // The flag is set before the first wait, so a second press sees it and stops. Every path that
  // leaves the page alive clears it again.
  if (moving_) co_return;
  moving_ = true;
  const auto alive = lifetime();
  // The move's label does double duty as the title, with a question mark, and as the confirming
  // button, so "Put on hold?" is answered by "Put on hold".
  const bool yes = co_await askToConfirm(context(), "project-move", label + "?", moveConfirmation(project, target), "Not now", label, false);
  if (!alive) co_return;
  // Clearing the flag on refusal matters: without it no further move could be started from this
  // page.
  if (!yes) {
    moving_ = false;
    co_return;
  }
  auto repository = read(constructionRepositoryProvider);
  // The exception is carried out of the handler so that success and failure share the lifetime
  // check and the flag reset below.
  std::exception_ptr failure;
  try {
    co_await repository->setStatus(project.id, target);
  } catch (...) {
    failure = std::current_exception();
  }
  // From here on the code uses members and the context, so a page that has gone gets neither the
  // message nor the refresh.
  if (!alive) co_return;
  moving_ = false;
  if (failure) AppSnackBar::showError(context(), writeFailureText(failure));
  // A move whose answer was lost may have been made: the page reads the project again.
  if (!failure || failureLeavesPageStale(failure)) refreshProject(container(), project.id);
}
