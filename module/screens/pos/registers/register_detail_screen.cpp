/*
 * Shows one cash register, picked by id out of the shared register list, and lets an open session
 * on it be force-closed. Until the id turns up in that list, the page shows a spinner or an error
 * with a reload button; after that it hands the register to the sheet. The sheet starts its reads
 * in initState, and they store session_, remembered_, metrics_ and sessionBusy_ through setState,
 * from which build draws the cards. Coroutines here take a lifetime token and test it after a
 * co_await, because the widget may be gone by then. Changes flow back to the page through
 * onChanged, which reloads the list.
 */
#include "screens/pos/registers/register_detail_screen.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/pos_session_providers.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/registers/register_ui.hpp"
#include "screens/shared/close_guard.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

using namespace register_ui;

namespace {

// Ties the name "registerId" to the prop of the same name, which is the id build looks for in the
// register list.
const ScreenRegistration<RegisterDetailScreen> kRegisterDetailScreen{
    ScreenModule::registers, recordScreen<RegisterDetailScreen>("registerId", &RegisterDetailScreenProps::registerId)};

// Gives an empty box when there is no route, no router or nothing to go back to, as when the page
// is the first one opened. Both the waiting page and the sheet use it.
ui::Node backButton(ui::BuildContext& context) {
  auto* page = context.find<ui::RoutePageInfo>();
  if (!page || !page->router || !page->router->canPop()) return ui::SizedBox{};
  ui::AppRouter* router = page->router;
  return ui::IconButton{.key = "register-back", .icon = "arrow_back", .onPressed = [router] { router->pop(); }, .tooltip = "Back"};
}

}  // namespace

// ---- the page ----

ui::Node RegisterDetailScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const RegistersState& state = watch(registersProvider);
  // Points into the list held by the provider's state, so it is good only within this build. The
  // loop has no break: if two entries shared an id, the later one would be used.
  const Register* found = nullptr;
  for (const auto& value : state.registers) {
    if (value.id == props().registerId) found = &value;
  }
  if (found) {
    // The sheet keeps this callback and may call it after an await, so the lifetime token is
    // tested before this page is touched.
    auto onChanged = [this, alive = lifetime()] {
      if (!alive.alive()) return;
      ui::spawnFor(*this, read(registersProvider.notifier()).loadRegisters(std::nullopt, true), "reloading the registers");
    };
    // The id is part of the key because the sheet starts its loads only in initState. With a key
    // such as "register-details-7", moving to register 8 asks for a new sheet instead of reusing
    // the session and figures of 7.
    return ui::view<RegisterDetailsSheet>(RegisterDetailsSheetProps{.value = *found, .onChanged = onChanged},
                                          "register-details-" + std::to_string(props().registerId));
  }
  // Asks for the list once per page. Without requested_, a load that ends without this id would
  // cause a rebuild, which would ask again, and so on. The flag is set before posting so that a
  // second build ahead of the posted task does not queue another load.
  if (!state.isLoading && !requested_) {
    requested_ = true;
    async::Loop::current().post([this, alive = lifetime()] {
      if (alive.alive()) ui::spawnFor(*this, read(registersProvider.notifier()).loadRegisters(), "loading the registers");
    });
  }
  // The error shows only when no load is running, so pressing Reload brings the spinner back while
  // the list still holds the old error.
  Node body = state.error && !state.isLoading
                  ? Node{Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "error_outline", .size = 48, .color = kRed},
                                             Text{.text = *state.error, .align = TextAlign::center},
                                             Button{.key = "register-reload", .label = "Reload", .icon = "refresh",
                                                    .onPressed = [this] {
                                                      ui::spawnFor(*this, read(registersProvider.notifier()).loadRegisters(std::nullopt, true),
                                                                   "reloading the registers");
                                                    }}}}}
                  : Node{CircularProgress{}};
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {Box{.padding = EdgeInsets::all(16),
                                              .child = Row{.gap = 8, .children = {backButton(context),
                                                                                  Text{.text = "Register details", .style = {.size = 22, .weight = 700}}}}},
                                          Expanded{.child = Center{.child = std::move(body)}}}}};
}

// ---- the sheet ----

void RegisterDetailsSheet::initState() {
  ui::spawnFor(*this, _refreshMetrics(), "reading the offline queue");
  // When the server comes back, the queue is followed over several reads rather than read once,
  // since waiting entries take time to go out.
  serverReturn_.start(lifetime(), [this] {
    ui::spawnFor(*this, _loadRegisterDetails(), "reloading the register");
    ui::spawnFor(*this, _loadCurrentSession(), "reloading the register's session");
    ui::spawnFor(*this, _refreshMetricsUntilQueueClears(), "following the offline queue");
  },
                      ServerReturnReload::On::serverReturn);
  // These wait for the next turn of the loop because _loadCurrentSession calls setState before its
  // first co_await, and the register load goes through the notifier whose state the page is
  // watching while it builds. Neither should happen inside initState.
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, _loadRegisterDetails(), "loading the register");
    ui::spawnFor(*this, _loadCurrentSession(), "loading the register's session");
    // Opened by its address, the page may be the first to need the business's integrations.
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    // The notifier is passed as a parameter, not captured: a coroutine's parameters live in its
    // frame, while the captures of this temporary lambda would be gone once the statement ends.
    ui::spawnFor(*this, [](std::shared_ptr<TenantConfigNotifier> keep) -> async::Task<void> {
      co_await keep->ensureIntegrationsLoaded();
    }(std::static_pointer_cast<TenantConfigNotifier>(config.shared_from_this())), "loading the integrations");
  });
}

void RegisterDetailsSheet::dispose() { serverReturn_.stop(); }

// Does nothing once the sheet is gone, so callers may hand over a late result.
void RegisterDetailsSheet::_rememberRegister(Register value) {
  if (!lifetime().alive()) return;
  setState([&] { remembered_ = std::move(value); });
}

// Tells the page that the register or its session may differ now. The sheet's props come from the
// page's list, so a reload there is what renews the values read from props().value.
void RegisterDetailsSheet::changed() {
  if (props().onChanged) props().onChanged();
}

// Error wins over warning when both are set, and neither means success.
void RegisterDetailsSheet::showSnack(std::string message, bool error, bool warning) {
  const AppSnackBarType type = error ? AppSnackBarType::error : warning ? AppSnackBarType::warning : AppSnackBarType::success;
  AppSnackBar::show(context(), type, withoutExceptionPrefix(message));
}

// The fallback covers both a null failure and one whose text is blank. Trimming is only for the
// test; the text itself is returned as it came.
std::string RegisterDetailsSheet::failureOf(const std::exception_ptr& failure, const std::string& fallback) {
  const std::string text = failure ? failureText(failure) : std::string();
  return trimView(text).empty() ? fallback : text;
}

// Besides giving the text, this starts a fresh read of the register when the failure leaves it
// unclear what was saved, so a caller need not do so.
std::string RegisterDetailsSheet::writeFailureOf(const std::exception_ptr& failure, const std::string& fallback) {
  if (failureLeavesPageStale(failure)) ui::spawnFor(*this, _loadRegisterDetails(), "reading the register again");
  const std::string text = failure ? writeFailureText(failure) : std::string();
  return trimView(text).empty() ? fallback : text;
}

// Shows the cached register first and then replaces it with the one the notifier loads, so the
// sheet has something to show during the slower read. A register without an id is left alone, and
// an empty result never overwrites what is remembered.
async::Task<void> RegisterDetailsSheet::_loadRegisterDetails() {
  const auto id = props().value.id;
  if (!id) co_return;
  const auto alive = lifetime();
  try {
    auto repository = read(posSessionRepositoryProvider);
    const auto cached = co_await repository->getCachedRegister(*id);
    if (!alive.alive()) co_return;
    if (cached) _rememberRegister(*cached);
    RegistersNotifier& notifier = read(registersProvider.notifier());
    // Holds the notifier until the load ends, because its member coroutine is suspended across the
    // co_await and still needs the object.
    const auto keep = notifier.shared_from_this();
    const auto loaded = co_await notifier.loadRegisterDetails(*id);
    if (alive.alive() && loaded) _rememberRegister(*loaded);
  } catch (const std::exception&) {
    // What the sheet shows stays; the list state keeps the error.
  }
}

// Turns the spinner on, reads the session, then sets the result and clears the flag in one
// setState, so the card never shows the old session as settled. A failed read and a register
// without an id both end as no session.
async::Task<void> RegisterDetailsSheet::_loadCurrentSession() {
  const auto alive = lifetime();
  if (!alive.alive()) co_return;
  const auto id = props().value.id;
  setState([&] { sessionBusy_ = true; });
  std::optional<POSSession> found;
  if (id) {
    try {
      auto repository = read(posSessionRepositoryProvider);
      found = co_await repository->getCurrentSession(*id);
      // A session of another register is dropped: asked for register 7, an answer with registerId
      // 9 counts as none, so its force-close button cannot appear here.
      if (found && found->registerId != *id) found.reset();
    } catch (const std::exception&) {
      found.reset();
    }
  }
  if (!alive.alive()) co_return;
  setState([&] {
    session_ = std::move(found);
    sessionBusy_ = false;
  });
}

async::Task<void> RegisterDetailsSheet::_refreshMetrics() {
  const auto alive = lifetime();
  // Numbers the reads so that a slow one cannot overwrite a newer one. If read 1 is still waiting
  // when read 2 starts, metricsGeneration_ is 2, and read 1 ends with 1 < 2 and is thrown away.
  const int generation = ++metricsGeneration_;
  std::optional<register_fiscal::QueueFigures> figures;
  try {
    OrderRepository orders;
    const OfflineFiscalQueueMetrics metrics = co_await orders.getOfflineFiscalQueueMetrics();
    figures = register_fiscal::QueueFigures{.count = metrics.count, .amount = metrics.totalAmount,
                                            .oldestAge = metrics.oldestAge(wallClockNow())};
  } catch (const std::exception&) {
    // A failed read gives no figures; the rows keep the last ones.
  }
  if (!alive.alive() || !figures || generation < metricsGeneration_) co_return;
  setState([&] { metrics_ = figures; });
}

// Reads the figures up to ten times, three seconds apart, so about half a minute plus the reads
// themselves. Once the count is 0, or there are no figures at all, the register is read again and
// the loop ends. If entries still wait after the tenth pass, it stops without that read.
async::Task<void> RegisterDetailsSheet::_refreshMetricsUntilQueueClears() {
  const auto alive = lifetime();
  for (int pass = 0; pass < 10 && alive.alive(); ++pass) {
    co_await _refreshMetrics();
    if (!alive.alive()) co_return;
    if (!metrics_ || metrics_->count <= 0) {
      co_await _loadRegisterDetails();
      co_return;
    }
    co_await async::sleep(std::chrono::seconds(3));
  }
}

// Asks, checks for unsent entries, closes, then reloads. A blocker and a refused close both end up
// in failure, which gives a single error message at the end; a null failure means the close went
// through.
async::Task<void> RegisterDetailsSheet::_forceCloseSession() {
  const auto alive = lifetime();
  if (!session_ || !session_->id) co_return;
  // A copy, because session_ can be replaced by another load while the question is open. The
  // number shown in the question and the id that is closed therefore belong to the same session.
  const POSSession session = *session_;
  const std::int64_t sessionId = *session.id;
  feedback::Confirmation question{
      .title = "Force Close Session?",
      .text = "Session " + session.sessionNumber + " will be closed immediately.\nThis action should only be used in emergency situations.",
      .confirmLabel = "Force Close",
      .destructive = true};
  const bool yes = co_await feedback::confirm(context(), std::move(question));
  if (!yes || !alive.alive() || !session_) co_return;
  // Set only after the answer is yes. It puts the spinner in the status card and disables the
  // force-close button while the close runs.
  setState([&] { sessionBusy_ = true; });
  // Sales or drawer entries of the session still waiting on this device are not closed behind.
  async::Task<std::optional<std::string>> check = pendingSyncBlocker(sessionId);
  const auto blocker = co_await std::move(check);
  if (!alive.alive()) co_return;
  // A blocker's text becomes the failure, and the close request is then skipped altogether.
  std::optional<std::string> failure = blocker;
  if (!failure) {
    SessionsNotifier& notifier = read(sessionsProvider.notifier());
    const auto keep = notifier.shared_from_this();
    std::exception_ptr failed;
    // Sends the session's own expectedCash, as nobody is asked for a counted amount here. Failure
    // comes back as an empty result with the cause in failed, not as an exception to catch.
    const auto closed = co_await notifier.forceCloseSession(session.expectedCash, kForceCloseReason, sessionId, kForceCloseNote, &failed);
    if (!alive.alive()) co_return;
    if (!closed) {
      const std::string text = failed ? writeFailureText(failed) : std::string();
      failure = trimView(text).empty() ? std::string("Force close did not complete.") : text;
      // Perhaps closed, or refused as the session moved on meanwhile: the register's session is read again.
      if (failureLeavesPageStale(failed)) ui::spawnFor(*this, _loadCurrentSession(), "reading the register's session again");
    } else {
      CurrentSessionNotifier& current = read(currentSessionProvider.notifier());
      // The app-wide current session is cleared only when it is the one just closed; someone may
      // be working in a session on a different register.
      if (current.state().session && current.state().session->id == closed->id) current.clearSession();
      // Reads the session before announcing success, so the card already agrees with the message.
      co_await _loadCurrentSession();
      if (!alive.alive()) co_return;
      changed();
      showSnack("Session force closed");
    }
  }
  if (failure) showSnack("Failed to close session: " + *failure, true);
  setState([&] { sessionBusy_ = false; });
}

// An open session is tested before isActive, so a disabled register that still has one shows as
// active and not as "Inactive". Only the status "open" counts; any other status falls through to
// the remaining cases.
ui::Node RegisterDetailsSheet::statusCard(ui::BuildContext&) {
  using namespace ui;
  const Register& shown = props().value;
  const bool active = session_ && session_->status == "open";
  Color tone = kAmber;
  std::string icon = "schedule", title = "Ready for Session";
  Nodes lines;
  if (active) {
    tone = kGreen;
    icon = "check_circle";
    title = "Session Active";
    lines = {Text{.text = "Session: " + session_->sessionNumber, .style = {.size = 13}},
             Text{.text = "Opened: " + timeText(session_->openedAt), .style = {.size = 13}}};
  } else if (!shown.isActive) {
    tone = kGrey;
    icon = "block";
    title = "Inactive";
    lines = {Text{.text = "This register is disabled and cannot be used", .style = {.size = 13}}};
  } else {
    lines = {Text{.text = "No active session. Open a session to start selling.", .style = {.size = 13}}};
  }
  // Replaces only the detail lines. The title and colour stay as last known, so a first load shows
  // "Ready for Session" over a spinner.
  if (sessionBusy_) lines = {SizedBox{.width = 18, .height = 18, .child = CircularProgress{.size = 18, .strokeWidth = 2}}};
  Nodes column{Text{.key = "register-session-title", .text = title, .style = {.size = 16, .weight = 700, .color = tone}}};
  for (auto& line : lines) column.push_back(std::move(line));
  return Box{.key = "register-session-card",
             .padding = EdgeInsets::all(16),
             .color = tone.withOpacity(0.10),
             .border = {tone.withOpacity(0.4), 1},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 12,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 28, .color = tone},
                                       Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}}}};
}

// Name, code, status and opening float always have a row; the others are left out when blank. The
// branch comes from _register(), the rest from the props.
ui::Node RegisterDetailsSheet::factsCard(ui::BuildContext& context) {
  const Register& shown = props().value;
  const Register& fresh = _register();
  ui::Nodes rows{detailRow(context, "Name", shown.name), detailRow(context, "Code", shown.code)};
  // A branch name of only spaces counts as missing: with "  " and a store name "Main", the row
  // reads "Main". With both blank there is no row.
  const std::string branch = trimView(fresh.branchName).empty() ? trimText(fresh.storeName) : trimText(fresh.branchName);
  if (!branch.empty()) rows.push_back(detailRow(context, "Branch / outlet", branch));
  if (!trimView(shown.defaultWarehouseName).empty()) rows.push_back(detailRow(context, "Stock warehouse", shown.defaultWarehouseName));
  if (!trimView(shown.location).empty()) rows.push_back(detailRow(context, "Counter / floor", shown.location));
  rows.push_back(detailRow(context, "Status", shown.isActive ? "Active" : "Inactive", shown.isActive ? kGreen : kGrey));
  if (!trimView(shown.deviceId).empty()) rows.push_back(detailRow(context, "Device ID", shown.deviceId));
  if (!trimView(shown.receiptPrefix).empty()) rows.push_back(detailRow(context, "Receipt Prefix", shown.receiptPrefix));
  rows.push_back(detailRow(context, "Opening Float", PriceFormatter::format(shown.openingFloat)));
  return card(context, "point_of_sale", "Register Details", std::move(rows), "register-facts");
}

ui::Node RegisterDetailsSheet::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const Register& shown = props().value;
  // Watched, not read, so the fiscal section appears once the integrations requested in initState
  // have arrived.
  const bool fiscal = watch(isMraEisIntegrationEnabledProvider);
  // The same test as in statusCard; keep the two alike, or the button and the card would disagree.
  const bool active = session_ && session_->status == "open";
  Nodes children{statusCard(context), factsCard(context)};
  if (fiscal) children.push_back(fiscalSection(context));
  children.push_back(card(context, "history", "Record",
                          {detailRow(context, "Created", timeText(shown.createdAt)),
                           detailRow(context, "Last Updated", timeText(shown.updatedAt))}));
  if (active) {
    children.push_back(Button{.key = "register-force-close", .label = "Force Close Session", .icon = "power_settings_new",
                              .variant = ButtonVariant::outlined,
                              .onPressed = [this] { ui::spawnFor(*this, _forceCloseSession(), "force-closing a session"); },
                              .enabled = !sessionBusy_, .foreground = kRed, .expand = true});
  }
  Node title = Box{.padding = EdgeInsets::only(16, 16, 16, 8),
                   .child = Row{.gap = 8,
                                .children = {backButton(context),
                                             Expanded{.child = Text{.key = "register-title", .text = shown.name,
                                                                    .style = {.size = 22, .weight = 700}, .maxLines = 1}},
                                             WorkspaceRefreshButton{.key = "register-refresh", .tooltip = "Refresh",
                                                                    .onPressed = [this, alive = lifetime()]() -> async::Task<void> {
                                                                      // The button's task waits for the session read only.
                                                                      // The queue figures and the list reload run on by
                                                                      // themselves afterwards.
                                                                      co_await _loadCurrentSession();
                                                                      if (!alive.alive()) co_return;
                                                                      ui::spawnFor(*this, _refreshMetrics(), "reading the offline queue");
                                                                      changed();
                                                                    }}}}};
  return SnackBarHost{.child = Box{
                          .color = theme.colors.background,
                          .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .children = {title,
                                                       Expanded{.child = Scroll{
                                                                    .padding = EdgeInsets::only(16, 8, 16, 32),
                                                                    .child = Align{.alignment = alignment::topCenter,
                                                                                   .child = Box{.width = ui::infinity, .maxWidth = 960,
                                                                                                .child = Column{.gap = 16,
                                                                                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                                .mainAxisSize = MainAxisSize::min,
                                                                                                                .children = std::move(children)}}}}}}}}};
}
