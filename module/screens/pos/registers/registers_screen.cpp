/*
 * Shows the list of registers from registersProvider and runs the actions on it. The reload
 * triggers, the form's save callback and the removal all go through _loadRegisters, which asks the
 * notifier to load; body then draws what the provider holds. Two loading flags count, the
 * provider's and the screen's own `loading_`, and either one replaces the list with a skeleton.
 * The coroutines take a lifetime token before they suspend and check it before touching the screen
 * again, since the user may have left meanwhile.
 */
#include "screens/pos/registers/registers_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/pos_session/register_fiscal_view.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/registers/register_form_sheet.hpp"
#include "screens/pos/registers/register_ui.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace register_ui;

// Constructing this object registers the screen under ScreenModule::registers, the module the
// route table names when it asks for the screen.
const ScreenRegistration<RegistersScreen> kRegistersScreen{ScreenModule::registers};

std::string blankToEmpty(const std::string& text) { return trimText(text); }

}  // namespace

// Sets up the three reload triggers first and the initial load last. Each callback that can run
// later than this call guards itself with the lifetime token or runs through spawnFor on this
// view.
void RegistersScreen::initState() {
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, _loadRegisters(), "reloading the registers"); },
                      ServerReturnReload::On::serverReturn);
  changes_ = SyncService::instance().changesFor("register pos_session tenant_config").listen([this, alive = lifetime()](const auto&) {
    if (!alive.alive()) return;
    // Notices pass through changeBurst_, set to 400 milliseconds, so that a run of changes need
    // not cause a reload apiece. The token is checked again inside because the merged call can
    // come after the screen has closed.
    changeBurst_.call([this, alive] {
      if (alive.alive()) ui::spawnFor(*this, _loadRegisters(true), "reloading the registers quietly");
    });
  });
  epoch_ = listen(tenantEpochProvider, [this](const std::int64_t* previous, const std::int64_t& next) {
    // The first value has no predecessor and a repeated one is no switch, so both are ignored:
    // none to 3 or 3 to 3 does nothing, 3 to 4 reloads registers and integrations.
    if (!previous || *previous == next) return;
    ui::spawnFor(*this, _loadRegisters(), "reloading the registers");
    ui::spawnFor(*this, _loadTenantIntegrations(), "loading the integrations");
  });
  // Posted to the loop so that the loads, which call setState and touch providers, start after
  // initState has returned. The screen can be gone by then, hence the check.
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, _loadRegisters(), "loading the registers");
    ui::spawnFor(*this, _loadTenantIntegrations(), "loading the integrations");
  });
}

void RegistersScreen::dispose() {
  serverReturn_.stop();
  changes_.cancel();
  changeBurst_.cancel();
}

// Loads the registers through the notifier. A loud load shows the skeleton and reports a failure
// in a snack bar; a quiet one leaves `loading_` alone and reports nothing here, so background
// changes don't disturb someone reading the list.
async::Task<void> RegistersScreen::_loadRegisters(bool quiet) {
  const auto alive = lifetime();
  if (!alive.alive()) co_return;
  if (!quiet) setState([&] { loading_ = true; });
  RegistersNotifier& notifier = read(registersProvider.notifier());
  // The coroutine uses `notifier` by reference across a suspension; this shared pointer keeps it
  // alive even if its provider lets go of it meanwhile.
  const auto keep = notifier.shared_from_this();
  std::optional<bool> active;
  // With inactive registers hidden the request asks for active ones only; with them shown `active`
  // stays empty and sets no filter.
  if (!showInactive_) active = true;
  std::string failure;
  try {
    co_await notifier.loadRegisters(active, true, quiet);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // The lifetime check comes first because context() and setState below need a live screen. A
  // quiet load ends here too, so it can't switch off the skeleton of a loud load still running.
  if (!alive.alive() || quiet) co_return;
  if (!failure.empty()) AppSnackBar::showError(context(), "Failed to load registers: " + failure);
  setState([&] { loading_ = false; });
}

// Loads the integrations that decide whether the cards carry a fiscal chip. A list that is already
// there and not empty ends the method without a request; a missing or empty one is asked for
// again.
async::Task<void> RegistersScreen::_loadTenantIntegrations() {
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  const auto& integrations = config.state().integrations;
  if (integrations && !integrations->empty()) co_return;
  co_await config.getIntegrations();
}

// Opens the form sheet, for a new register when `value` is empty and for editing otherwise. The
// sheet reports in two ways: `onSaved` reloads the list, and the dialog's result carries the
// success message shown here. No result, as when the sheet is closed without saving, shows
// nothing.
async::Task<void> RegistersScreen::_openRegisterForm(std::optional<Register> value) {
  const auto alive = lifetime();
  std::function<void()> onSaved = [this, alive] {
    if (alive.alive()) ui::spawnFor(*this, _loadRegisters(), "reloading the registers");
  };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 720, .desktopHeightFactor = 0.86, .mobileHeightFactor = 0.9};
  // The builder captures copies, so the sheet can be built again without relying on this
  // coroutine's variables.
  ui::OverlayBuilder builder = [value, onSaved](ui::BuildContext&) -> ui::Node {
    return ui::view<RegisterFormSheet>(RegisterFormSheetProps{.value = value, .onSaved = onSaved});
  };
  ui::OverlayBuilder scoped = withOpenerScopes(context(), std::move(builder));
  const auto message = co_await ui::showResponsiveDialog<std::string>(context(), options, std::move(scoped));
  if (!alive.alive() || !message) co_return;
  AppSnackBar::showSuccess(context(), *message);
}

// Asks first, then removes the register and sorts the result into three cases: outcome unknown,
// removed, refused. The register is taken by value because the coroutine outlives the button press
// that started it.
async::Task<void> RegistersScreen::_deleteRegister(Register value) {
  const auto alive = lifetime();
  feedback::Confirmation question{
      .title = "Delete / deactivate register",
      .text = "Are you sure you want to remove \"" + value.name +
              "\" from active use?\n\nRegisters with session history will be deactivated instead of permanently "
              "deleted so sales and Z-report audit history remains intact.",
      .confirmLabel = "Remove",
      .destructive = true};
  const bool yes = co_await feedback::confirm(context(), std::move(question));
  // The dialog can stay open for a long time, so the screen is checked again after it. A register
  // without an id can't be named to the server and is left alone.
  if (!yes || !alive.alive() || !value.id) co_return;
  setState([&] { loading_ = true; });
  RegistersNotifier& notifier = read(registersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  std::exception_ptr failure;
  // The notifier hands the exception out through `failure` as well as returning false, so that an
  // unknown outcome can be told from a refusal.
  const bool removed = co_await notifier.deleteRegister(*value.id, &failure);
  if (!alive.alive()) co_return;
  // Tested before `removed`, because a request whose answer was lost must not be reported as a
  // plain failure.
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) {
    // Perhaps removed: the list read again shows what the server holds; pressed again, the removal goes
    // under the same key.
    AppSnackBar::showError(context(), kMayHaveBeenRecorded);
    co_await _loadRegisters();
  } else if (removed) {
    ui::showSnackBar(context(), [] {
      auto bar = AppSnackBar::success("Register removed from active registers");
      bar.duration = std::chrono::seconds(4);
      return bar;
    }());
    co_await _loadRegisters();
  } else {
    AppSnackBar::showError(context(), notifier.lastWrite().errorOr("Failed to remove register"));
    // Refused because the register moved on meanwhile (a 409): the list shows it as the server holds it.
    if (failureLeavesPageStale(failure)) co_await _loadRegisters();
  }
  // A refusal that needs no reload has nothing else to clear the flag set before the request, and
  // without this the skeleton would stay. The screen may have closed during the reloads above,
  // hence the check.
  if (alive.alive()) setState([&] { loading_ = false; });
}

void RegistersScreen::_viewRegisterDetails(const Register& value) {
  // The details address is built from the id, for example "/settings/registers/12" for id 12, so a
  // register without one has no page to open.
  if (!value.id) return;
  if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) {
    async::spawn(page->router->push("/settings/registers/" + std::to_string(*value.id)), "opening register details");
  }
}

ui::Node RegistersScreen::registerCard(ui::BuildContext& context, const Register& value, bool fiscal) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Widget keys need something that tells the cards apart; the name stands in when there is no id.
  const std::string id = value.id ? std::to_string(*value.id) : value.name;
  // Open is tested first, so a register that is both open and inactive shows "OPEN". An unknown
  // `isOpen` counts as closed, and the badge then depends on `isActive`.
  Node badge = value.isOpen.value_or(false) ? statusBadge("OPEN", kGreen)
               : value.isActive             ? statusBadge("READY", kAmber)
                                            : statusBadge("INACTIVE", kGrey);
  Nodes chips;
  // Names are trimmed before they are tested, so one made of spaces counts as missing: a branch
  // name of "  " with the store name " Main " gives a chip reading "Main". With both blank there
  // is no chip.
  const std::string branch = blankToEmpty(value.branchName).empty() ? blankToEmpty(value.storeName) : blankToEmpty(value.branchName);
  if (!branch.empty()) chips.push_back(infoChip(context, "account_tree", branch));
  if (!blankToEmpty(value.defaultWarehouseName).empty()) chips.push_back(infoChip(context, "warehouse", blankToEmpty(value.defaultWarehouseName)));
  if (!blankToEmpty(value.location).empty()) chips.push_back(infoChip(context, "place", blankToEmpty(value.location)));
  // The fiscal chip needs both the integration switched on and a status that listChip finds worth
  // showing.
  if (fiscal) {
    if (const auto chip = register_fiscal::listChip(value)) {
      chips.push_back(infoChip(context, chip->icon, chip->label, toneColor(context, chip->tone)));
    }
  }
  Nodes rows{Row{.gap = 12,
                 .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Icon{.name = "point_of_sale", .size = 28, .color = theme.colors.primary},
                              Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                       .children = {Text{.text = value.name, .style = {.size = 16, .weight = 700}, .maxLines = 1},
                                                                    Text{.text = value.code, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                              badge}}};
  if (!chips.empty()) rows.push_back(Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)});
  if (value.currentCashier && !trimView(*value.currentCashier).empty()) {
    rows.push_back(Wrap{.children = {infoChip(context, "person", "Cashier: " + trimText(*value.currentCashier))}});
  }
  rows.push_back(Divider{});
  rows.push_back(Row{.gap = 8,
                     .mainAxisAlignment = MainAxisAlignment::end,
                     .children = {Button{.key = "register-edit-" + id, .label = "Edit", .icon = "edit", .variant = ButtonVariant::text,
                                         .onPressed = [this, value] { ui::spawnFor(*this, _openRegisterForm(value), "register form"); }},
                                  Button{.key = "register-delete-" + id, .label = "Delete", .icon = "delete_outline",
                                         .variant = ButtonVariant::text,
                                         .onPressed = [this, value] { ui::spawnFor(*this, _deleteRegister(value), "register removal"); },
                                         .foreground = kRed}}});
  // A tap on the card opens the details page. This handler and both buttons capture the register
  // by copy, because the provider's list can be replaced between drawing and pressing.
  return Tappable{.key = "register-card-" + id,
                  .onTap = [this, value] { _viewRegisterDetails(value); },
                  .label = value.name,
                  .radius = BorderRadius::all(12),
                  .child = Box{.padding = EdgeInsets::all(16),
                               .color = theme.colors.surface,
                               .border = {theme.dividerColor, 1},
                               .radius = BorderRadius::all(12),
                               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}};
}

// Picks what stands under the header, in this order: skeleton, error page, empty state, list. Both
// providers are watched before the first return, so a change in either rebuilds the screen
// whichever of these is showing.
ui::Node RegistersScreen::body(ui::BuildContext& context) {
  using namespace ui;
  const RegistersState& state = watch(registersProvider);
  const bool fiscal = watch(isMraEisIntegrationEnabledProvider);
  if (state.isLoading || loading_) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  std::vector<Register> shown;
  for (const auto& value : state.registers) {
    // The list is filtered here as well as in the request, so inactive registers stay hidden even
    // when the provider's list contains them.
    if (showInactive_ || value.isActive) shown.push_back(value);
  }
  // The error page takes over only when there is nothing to show. If a reload fails while
  // registers are held, the cards stay, and a loud load has already reported the failure in a
  // snack bar.
  if (state.error && shown.empty()) {
    return Center{.child = Column{
                      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                      .children = {Icon{.name = "error_outline", .size = 48, .color = kRed},
                                   Text{.text = "Failed to load registers", .style = {.size = 18, .weight = 700}},
                                   Text{.text = *state.error, .align = TextAlign::center},
                                   Button{.key = "registers-retry", .label = "Retry", .icon = "refresh",
                                          .onPressed = [this] { ui::spawnFor(*this, _loadRegisters(), "reloading the registers"); }}}}};
  }
  if (shown.empty()) {
    return EmptyStateWidget{.icon = "point_of_sale", .title = "No registers configured",
                            .message = "Create your first register to start using the POS"};
  }
  Nodes cards;
  for (const auto& value : shown) cards.push_back(registerCard(context, value, fiscal));
  return WorkspaceRefreshIndicator{
      .onRefresh = [this]() -> async::Task<void> { co_await _loadRegisters(); },
      .child = Scroll{.padding = EdgeInsets::all(16),
                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}}};
}

// The header sits outside body, so the inactive toggle and "New Register" remain usable during
// loading, after an error and on an empty list.
ui::Node RegistersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Node header = Box{
      .padding = EdgeInsets::only(16, 16, 16, 0),
      .child = Row{.gap = 8,
                   .children = {Expanded{.child = Text{.text = "Registers", .style = {.size = 22, .weight = 700}}},
                                IconButton{.key = "registers-toggle-inactive",
                                           .icon = showInactive_ ? "visibility_off" : "visibility",
                                           .onPressed = [this] {
                                             // The flag has to change before the load starts,
                                             // because _loadRegisters reads it to choose its
                                             // filter.
                                             setState([&] { showInactive_ = !showInactive_; });
                                             ui::spawnFor(*this, _loadRegisters(), "reloading the registers");
                                           },
                                           .tooltip = showInactive_ ? "Hide inactive" : "Show inactive"},
                                Button{.key = "registers-new", .label = "New Register", .icon = "add",
                                       .onPressed = [this] { ui::spawnFor(*this, _openRegisterForm(std::nullopt), "register form"); }}}}};
  return SnackBarHost{.child = Box{.color = theme.colors.background,
                                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = {header, Expanded{.child = body(context)}}}}};
}
