/*
 * Opens a session on a chosen register, or continues the one the user already has there. After the
 * first frame _loadRegisters fetches the registers and preselects the best match; the dropdown can
 * then change selected_. build refreshes selected_ from the watched list and derives from it
 * whether the register may be used and whether this is a continuation. _openSession checks the
 * form again, calls the session notifier and goes to the terminal on success. submitting_ blocks a
 * second submission while one is running.
 */
#include "screens/pos_session/session_open_screen.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/pos_session/register_rules.hpp"
#include "data/services/failure_text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/registers_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using Id = std::int64_t;

// Turns the route's "registerId" argument into the screen's props, where _loadRegisters reads it.
// The name must match the one the route passes.
const ScreenRegistration<SessionOpenScreen> kSessionOpenScreen{
    ScreenModule::cashSessions,
    [](const ScreenRequest& request) { return ui::view<SessionOpenScreen>({.registerId = request.id("registerId")}); }};

// "Business owner", else the user's groups, else the count of direct permissions, else "No access assigned".
std::string accessSummary(const std::optional<User>& user) {
  // A missing user and a user without a permissions record get the same text as one with no rights
  // at all.
  if (!user || !user->tenantPermissions) return "No access assigned";
  const TenantPermissions& rights = *user->tenantPermissions;
  if (rights.isSuperuser) return "Business owner";
  std::string groups;
  for (const auto& group : rights.groups) {
    const std::string name = trimText(group.name);
    // Blank names are skipped before the separator is added, so groups "Cashier", " " and
    // "Manager" give "Cashier, Manager" with no stray comma.
    if (name.empty()) continue;
    if (!groups.empty()) groups += ", ";
    groups += name;
  }
  if (!groups.empty()) return groups;
  // Reached only when no group has a usable name; direct permissions are not mentioned beside
  // named groups.
  if (!rights.permissions.empty()) return countText(static_cast<double>(rights.permissions.size()), "direct permission");
  return "No access assigned";
}

// An empty Node leaves the affix out, which serves currencies that put their symbol on one side
// only.
ui::Node affix(const std::string& text) { return text.empty() ? ui::Node{} : ui::Node{ui::Text{.text = text}}; }

}  // namespace

void SessionOpenScreen::initState() {
  // Waits for the first frame, so the screen has been built once before the load begins to change
  // the registers it watches.
  afterFrame([this] { ui::spawnFor(*this, _loadRegisters(), "loading the registers"); });
}

async::Task<void> SessionOpenScreen::_loadRegisters() {
  const auto alive = lifetime();
  RegistersNotifier& registers = read(registersProvider.notifier());
  // Keeps the notifier alive across the await; its state is read again afterwards.
  const auto keep = registers.shared_from_this();
  co_await registers.loadRegisters(true, true);
  if (!alive) co_return;
  // A reference into the notifier's state, usable here because keep holds the notifier and nothing
  // is awaited after this point.
  const std::vector<Register>& list = registers.state().registers;
  if (list.empty()) co_return;
  const std::optional<User> user = read(authProvider).user;
  // The register named in the route is passed as a preference along with the user; the rules make
  // the choice. With no result the selection stays as it was.
  const Register* best = register_rules::bestRegisterForUser(list, user ? &*user : nullptr, props().registerId);
  if (best) {
    // Copied out because best points into the list, which a later load may replace.
    const Register chosen = *best;
    setState([this, chosen] { selected_ = chosen; });
  }
}

async::Task<void> SessionOpenScreen::_openSession() {
  // The checks from here to canBeSelected all return before submitting_ is set, so a refused form
  // leaves the button ready for another press.
  if (submitting_) co_return;
  if (!selected_ || !selected_->id) {
    AppSnackBar::showError(context(), "Please select a register");
    co_return;
  }
  const std::optional<double> typed = register_rules::readOpeningCash(openingCash_.text());
  if (!typed) {
    AppSnackBar::showError(context(), "Enter a valid opening cash amount");
    co_return;
  }
  const double amount = *typed;
  const std::optional<User> user = read(authProvider).user;
  const User* who = user ? &*user : nullptr;
  // A copy, since build may overwrite selected_ with a newer version of the register while the
  // open is awaited.
  const Register chosen = *selected_;
  // The button already depends on this rule, but it is tested again against the user and register
  // as they stand at the moment of the press.
  if (!register_rules::canBeSelected(chosen, who)) {
    AppSnackBar::showError(context(), chosen.name + " is already in use by another cashier.");
    co_return;
  }
  // Tested after the await, before context or members are used, because the screen can be closed
  // while the request runs.
  const auto alive = lifetime();
  setState([this] { submitting_ = true; });
  // Decided before the call, from the register as it was when pressed. It only picks the success
  // message: new and continued sessions go through the same openSession call.
  const bool continuing = register_rules::belongsToUser(chosen, who);
  std::string failure;
  try {
    CurrentSessionNotifier& sessions = read(currentSessionProvider.notifier());
    // Holds the notifier until the awaited open has finished.
    const auto keep = sessions.shared_from_this();
    async::Task<std::optional<POSSession>> open =
        sessions.openSession(*chosen.id, amount, trimText(notes_.text()), user ? std::optional<Id>(user->id) : std::nullopt);
    const auto session = co_await std::move(open);
    if (!alive) co_return;
    // An empty result is a failure without an exception; the form keeps its contents and can be
    // sent again.
    if (!session) {
      AppSnackBar::showError(context(), "Failed to open session");
    } else {
      AppSnackBar::showSuccess(context(), continuing ? "Continuing your existing session" : "Session opened successfully");
      if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go("/pos/terminal");
    }
  } catch (const std::exception& error) {
    // Kept as text and shown only after the lifetime check, as the exception may arrive once the
    // screen is gone.
    failure = failureText(error, FailedWork::write);
  }
  if (!alive) co_return;
  if (!failure.empty()) AppSnackBar::showError(context(), "Error: " + failure);
  // Runs after success as well as failure; only a screen that no longer exists skips it.
  setState([this] { submitting_ = false; });
}

void SessionOpenScreen::handleBack() {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  if (page->router->canPop()) {
    page->router->pop();
  } else {
    page->router->go("/pos/terminal");
  }
}

ui::Node SessionOpenScreen::build(ui::BuildContext&) {
  using namespace ui;
  const RegistersState& registers = watch(registersProvider);
  const AuthState& auth = watch(authProvider);
  // Points into the watched state and is used only within this build; the callbacks below read
  // what they need afresh.
  const User* user = auth.user ? &*auth.user : nullptr;
  // The selected register as the list now has it.
  if (selected_ && selected_->id) {
    for (const Register& value : registers.registers) {
      // Assigned without setState because the build is already running. If another cashier takes
      // register 5, the new copy lets the checks below disable the button. A register that has
      // left the list keeps its last known copy.
      if (value.id == selected_->id && !(value == *selected_)) selected_ = value;
    }
  }
  const bool continuing = selected_ && register_rules::belongsToUser(*selected_, user);
  const bool selectable = selected_ && register_rules::canBeSelected(*selected_, user);

  const std::string name = user ? trimText(user->name) : std::string();
  // A blank name or no user gives "?". Only ASCII letters are raised: "till" gives "T", while a
  // leading "é" stays lower case.
  const std::string initial = name.empty() ? std::string("?") : upperAscii(firstCharacters(name, 1));
  // A user with a blank name is shown by email.
  const std::string shownName = !user ? std::string("Signed-in user") : !name.empty() ? name : user->email;
  Node userCard = TavrinSectionCard{
      .child = Row{.gap = 12,
                   .children = {Box{.width = 40, .height = 40, .alignment = alignment::center,
                                    .color = Color::rgb(0x2563EB).withOpacity(0.14), .circle = true,
                                    .child = Text{.text = initial, .style = {.size = 16, .weight = 700}}},
                                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = shownName, .style = {.weight = 700}},
                                                                      Text{.key = "open-access", .text = accessSummary(auth.user),
                                                                           .style = {.size = 13}}}}},
                                Icon{.name = "point_of_sale", .size = 24}}}};

  Nodes children{TavrinPageHeader{.title = "Open POS Session",
                                  .actions = {PageActionButton{.icon = "arrow_back", .label = "Back",
                                                               .onPressed = [this] { handleBack(); }}}},
                 std::move(userCard), Text{.text = "Register", .style = {.weight = 600}}};
  // Tested before the empty list, so "No registers configured" does not appear while a load is
  // still running.
  if (registers.isLoading) {
    children.push_back(CircularProgress{.size = 28});
  } else if (registers.registers.empty()) {
    children.push_back(Text{.key = "open-no-registers", .text = "No registers configured. Set up a register in Settings.",
                            .style = {.color = Color::rgb(0xF59E0B)}});
  } else {
    std::vector<DropdownOption> options;
    for (const Register& value : registers.registers) {
      // The id is the option's value, so a register without one cannot be offered. Registers the
      // user may not take are listed but disabled.
      if (!value.id) continue;
      options.push_back(DropdownOption{.value = std::to_string(*value.id),
                                       .label = value.name,
                                       .subtitle = register_rules::subtitle(value, user),
                                       .icon = "point_of_sale",
                                       .searchText = value.name + " " + value.code + " " + value.deviceId,
                                       .enabled = register_rules::canBeSelected(value, user)});
    }
    children.push_back(SearchableDropdownField{
        .key = "open-register",
        .options = std::move(options),
        .value = selected_ && selected_->id ? std::optional<std::string>(std::to_string(*selected_->id)) : std::nullopt,
        .onChanged =
            [this](const std::optional<std::string>& value) {
              // A cleared field is ignored and the earlier selection stays.
              if (!value) return;
              // The option carries only the id as text, so "12" is matched against the current
              // list to find the full register, which is copied before it is stored.
              for (const Register& r : read(registersProvider).registers) {
                if (r.id && std::to_string(*r.id) == *value) {
                  const Register chosen = r;
                  setState([this, chosen] { selected_ = chosen; });
                }
              }
            },
        .hintText = "Select register",
        .searchHintText = "Search registers"});
  }
  if (continuing) {
    children.push_back(Text{.key = "open-continuing",
                            .text = "This register already has your open session. Continue to the terminal instead of "
                                    "opening a new session.",
                            .style = {.color = Color::rgb(0x2563EB)}});
  }
  children.push_back(Text{.text = "Opening Cash", .style = {.weight = 600}});
  // The text is parsed again on each build, and each edit triggers one, so the error follows the
  // typing. A continued session locks this field and the notes.
  children.push_back(TextField{.key = "open-cash",
                               .controller = &openingCash_,
                               .error = register_rules::readOpeningCash(openingCash_.text()) ? std::string()
                                                                                            : "Enter a valid opening cash amount",
                               .prefix = affix(PriceFormatter::inputPrefix()),
                               .suffix = affix(PriceFormatter::inputSuffix()),
                               .enabled = !continuing,
                               .onChanged = [this](const std::string&) { setState(); }});
  // Echoes the amount as it was understood, so a misread separator shows at once. Unreadable text
  // appears as zero here, though _openSession refuses it.
  children.push_back(Text{.key = "open-float",
                          .text = "Opening float: " + PriceFormatter::format(register_rules::readOpeningCash(openingCash_.text()).value_or(0))});
  children.push_back(Text{.text = "Notes (optional)", .style = {.weight = 600}});
  children.push_back(TextField{.key = "open-notes", .controller = &notes_, .hint = "Any notes for this session...",
                               .enabled = !continuing, .multiline = true, .minLines = 3, .maxLines = 3});
  // The opening cash is not part of this condition: with an invalid amount the button still works,
  // and the press answers with a message.
  const bool enabled = !submitting_ && !registers.registers.empty() && selectable;
  children.push_back(Button{.key = "open-submit",
                            .label = submitting_ ? (continuing ? "Continuing Session..." : "Opening Session...")
                                                 : (continuing ? "Continue Session" : "Open Session"),
                            .icon = submitting_ ? "" : (continuing ? "login" : "play_arrow"),
                            .onPressed = enabled ? std::function<void()>([this] {
                              ui::spawnFor(*this, _openSession(), "opening a session");
                            })
                                                 : std::function<void()>{},
                            .loading = submitting_,
                            .expand = true});
  return TavrinPageScaffold{.child = Box{.maxWidth = 640, .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .children = std::move(children)}}};
}
