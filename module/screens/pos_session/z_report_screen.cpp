/*
 * Shows one cash session's Z report and exports it as a PDF, either printed or saved. build finds
 * the session, by the id in the props or else the current one, and reportBody draws it. The report
 * data and the session's orders are watched separately, and each arrival rebuilds the page with
 * more filled in. The export buttons capture the values of the build that drew them and pass them
 * to _handlePdfAction. That method holds _exporting set while it runs, which disables both
 * buttons.
 */
#include "screens/pos_session/z_report_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/native/printing.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/pos_session_providers.hpp"
#include "providers/z_report_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using ojson = nlohmann::ordered_json;

// The factory turns the request's sessionId into a prop. When that is empty, build falls back to
// the current session.
const ScreenRegistration<ZReportScreen> kZReportScreen{
    ScreenModule::cashSessions,
    [](const ScreenRequest& r) { return ui::view<ZReportScreen>(ZReportScreenProps{.sessionId = r.id("sessionId")}); }};

// The plain colour comes from the caller because it depends on the theme; the other three are
// fixed. Tone::plain breaks out of the switch to the last return, so each path yields a colour.
ui::Color toneColour(zreport::Tone tone, const ui::Color& plain) {
  switch (tone) {
    case zreport::Tone::success:
      return ui::Color::rgb(0x10B981);
    case zreport::Tone::warning:
      return ui::Color::rgb(0xF59E0B);
    case zreport::Tone::danger:
      return ui::Color::rgb(0xEF4444);
    case zreport::Tone::plain:
      break;
  }
  return plain;
}

void goTo(ui::BuildContext& context, const char* path) {
  if (auto* page = context.find<ui::RoutePageInfo>(); page && page->router) page->router->go(path);
}

}  // namespace

// Everything is taken by value, because the coroutine is still running after the build that
// supplied the report may have been replaced. A cancelled save, a failure and a success all meet
// at the end, where the flag is reset.
async::Task<void> ZReportScreen::_handlePdfAction(zreport::ChannelBreakdown channels, bool print, ojson report,
                                                  POSSession session, zreport::OrderBreakdowns breakdowns) {
  // The buttons lose their handlers only at the next rebuild, so this stops a second tap that
  // arrives before then. The flag is set ahead of the first wait.
  if (_exporting) co_return;
  const auto alive = lifetime();
  setState([&] { _exporting = true; });
  std::string failure;
  // Covers building the PDF as well as printing or saving it, so an exception from either step
  // still reaches the code that resets _exporting.
  try {
    std::string bytes = zreport::buildPdf(channels, report, session, wallClockNow(), breakdowns);
    std::string name = zreport::fileName(session);
    if (print) {
      const docs::PageFormat format = docs::PageFormat::a4(docs::Orientation::portrait, docs::EdgeInsets::all(56.69));
      async::Task<bool> job = Printing::printPdf(std::move(bytes), std::move(name), format);
      co_await std::move(job);
    } else {
      async::Task<std::optional<std::string>> save = FileSaveHelper::savePdf(std::move(bytes), std::move(name), "Save Z-Report PDF");
      const auto saved = co_await std::move(save);
      if (alive.alive()) {
        // An empty result means the user dismissed the save, which is reported as information and
        // not as an error.
        if (saved) {
          AppSnackBar::showSuccess(context(), "Z-report saved.");
        } else {
          AppSnackBar::show(context(), AppSnackBarType::info, "Saving the Z-report was cancelled.");
        }
      }
    }
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // The view may have been closed during the export; the message and setState both need it.
  if (!alive.alive()) co_return;
  if (!failure.empty()) AppSnackBar::showError(context(), "Could not export the Z-report: " + failure);
  // Runs after a failure too; otherwise both export buttons would stay disabled.
  setState([&] { _exporting = false; });
}

ui::Node ZReportScreen::build(ui::BuildContext& context) {
  using namespace ui;
  std::optional<POSSession> session;
  bool loading = false;
  if (props().sessionId) {
    const auto& value = watch(sessionByIdProvider(*props().sessionId));
    loading = value.isLoading();
    // A lookup that ended in an error counts as no session, even if it still holds a value, so the
    // page shows the empty state instead of old data.
    if (const POSSession* found = value.valueOrNull(); found && !value.hasError()) session = *found;
  } else {
    const CurrentSessionState& current = watch(currentSessionProvider);
    loading = current.isLoading;
    session = current.session;
  }
  // Loading is tested first, so the "No session data" page does not flash up while the session is
  // still on its way.
  if (loading) return Center{.child = LoadingWidget{}};
  if (!session) {
    return TavrinPageScaffold{.child = Column{
                                  .gap = 12,
                                  .crossAxisAlignment = CrossAxisAlignment::center,
                                  .children = {TavrinPageHeader{.icon = "receipt_long", .title = "Z-Report"},
                                               Icon{.name = "receipt_long", .size = 48},
                                               Text{.text = "No session data available."},
                                               Button{.label = "Back to POS",
                                                      .onPressed = [&context] { goTo(context, "/pos/terminal"); }}}}};
  }
  return reportBody(context, *session);
}

ui::Node ZReportScreen::reportBody(ui::BuildContext& context, const POSSession& session) {
  using namespace ui;
  // Starts as an empty object and stays so while the data loads, when it fails, or when the
  // session has no id. The page is then still drawn from the session itself.
  ojson report = ojson::object();
  if (session.id) {
    const auto& value = watch(zReportDataProvider(*session.id));
    if (const ojson* data = value.valueOrNull(); data && !value.hasError()) report = *data;
  }
  const zreport::ChannelBreakdown channels = zreport::channelBreakdown(report);
  // The session's orders by product, hour and tax rate; none while they load or when they cannot be read.
  zreport::OrderBreakdowns breakdowns;
  if (session.id) {
    const auto& orders = watch(posSessionOrdersProvider(*session.id));
    if (const SessionOrdersSnapshot* snapshot = orders.valueOrNull(); snapshot && !orders.hasError()) {
      breakdowns = zreport::orderBreakdowns(snapshot->orders);
    }
  }
  const Theme& theme = context.theme();
  const Color plain = theme.colors.onSurface;

  // Calling it with true or false returns the handler for printing or saving. The handler copies
  // the report, session and breakdowns, so the PDF is made from the same data as the page the user
  // tapped on.
  const auto action = [this, channels, report, session, breakdowns](bool print) {
    return [this, channels, report, session, breakdowns, print] {
      ui::spawnFor(*this, _handlePdfAction(channels, print, report, session, breakdowns), "exporting the Z report");
    };
  };
  Nodes header{Row{.gap = 8, .children = {Icon{.name = "receipt_long"}, Text{.text = "Z-REPORT", .style = {.size = 20, .weight = 700}}}},
               Text{.text = "Session #" + session.sessionNumber},
               Text{.text = session.registerName}};
  const auto stat = [](std::string label, std::string value) -> Node {
    return Column{.gap = 2, .children = {Text{.text = std::move(label), .style = {.size = 12}}, Text{.text = std::move(value)}}};
  };
  Nodes stats{stat("Opened", formatLocalLongDateTime(session.openedAt, "  "))};
  // Left out for a session that is still open, as it has no closing time.
  if (session.closedAt) stats.push_back(stat("Closed", formatLocalLongDateTime(*session.closedAt, "  ")));
  stats.push_back(stat("Duration", zreport::duration(session, wallClockNow())));
  stats.push_back(stat("Cashier", session.openedByName));
  header.push_back(Wrap{.spacing = 24, .runSpacing = 8, .children = std::move(stats)});

  // While an export runs both buttons are given an empty handler, and the rebuild after it brings
  // the real ones back.
  Nodes children{TavrinPageHeader{
                     .icon = "receipt_long",
                     .title = "Z-Report",
                     .actions = {PageActionButton{.key = "z-print", .icon = "print", .label = "Print",
                                                  .onPressed = _exporting ? std::function<void()>{} : action(true)},
                                 PageActionButton{.key = "z-save", .icon = "download", .label = "Save PDF",
                                                  .onPressed = _exporting ? std::function<void()>{} : action(false)}}},
                 TavrinSectionCard{.child = Column{.gap = 6, .children = std::move(header)}}};
  // The titles, rows and tones come from zreport; this loop only lays them out, one card for each
  // section.
  for (const zreport::Section& section : zreport::sections(report, session, channels)) {
    Nodes rows;
    for (const zreport::Row& row : section.rows) {
      rows.push_back(Row{.children = {Expanded{.child = Text{.text = row.label}},
                                      Text{.text = row.value,
                                           .style = {.weight = row.bold ? 700 : 600, .color = toneColour(row.tone, plain)}}}});
    }
    children.push_back(TavrinSectionCard{.child = Column{.gap = 8, .children = std::move(rows)}, .title = section.title});
  }
  for (const zreport::Table& table : zreport::breakdownTables(breakdowns)) {
    // Reads entries 0 to 2 without a bounds check, so the columns and each row of a table need at
    // least three cells. The flex values 2, 1 and 1 give the first column half of the width left
    // after the gaps.
    const auto cells = [](const std::vector<std::string>& row, bool head) -> Node {
      const TextStyle style{.weight = head ? 700 : 400};
      return Row{.gap = 12,
                 .children = {Expanded{.flex = 2, .child = Text{.text = row[0], .style = style}},
                              Expanded{.child = Text{.text = row[1], .style = style, .align = TextAlign::end}},
                              Expanded{.child = Text{.text = row[2], .style = style, .align = TextAlign::end}}}};
    };
    // The headings go through the same function as the data rows, so the columns line up.
    Nodes rows{cells(table.columns, true)};
    for (const auto& row : table.rows) rows.push_back(cells(row, false));
    children.push_back(TavrinSectionCard{.child = Column{.gap = 8, .children = std::move(rows)}, .title = table.title});
  }
  // Offered only once the session is closed. It opens nothing itself but goes to the terminal
  // page.
  if (session.status == "closed") {
    children.push_back(Button{.key = "z-open-new", .label = "Open New Session",
                              .onPressed = [&context] { goTo(context, "/pos/terminal"); }});
  }
  return TavrinPageScaffold{.child = Column{.gap = 16, .children = std::move(children)}};
}
