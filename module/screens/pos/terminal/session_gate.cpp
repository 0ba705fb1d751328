/*
 * Decides what a seller sees before the till opens: the card that opens or continues a session,
 * the page for a shop without registers, and the dialog for a register blocked by MRA. The gate
 * stores just the id of the selected register and looks the register up in its props each time, so
 * a refreshed list shows through at once. The button and the Enter key both end in _submit, which
 * checks the rules again before it calls the open action. The dialog works likewise through _check
 * and the recheck action it is given; recheckMraBlock asks the server and then refreshes the
 * register list.
 */
#include "screens/pos/terminal/session_gate.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/models/pos_session/register_rules.hpp"
#include "data/services/connectivity_service.hpp"
#include "providers/registers_provider.hpp"
#include "screens/pos/terminal/terminal_palette.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using Id = std::int64_t;

ui::Node gateBackground(const TerminalPalette& palette, ui::Node card) {
  using namespace ui;
  // The box takes the full width up to 440, so the card shrinks on a narrow screen, and the scroll
  // keeps a tall card reachable on a low one.
  return Box{.color = palette.background,
             .child = Scroll{.padding = EdgeInsets::all(24),
                             .child = Center{.child = Box{.width = infinity, .maxWidth = 440, .child = std::move(card)}}}};
}

ui::Node card(const TerminalPalette& palette, ui::Nodes children) {
  using namespace ui;
  return Box{.padding = EdgeInsets::all(24),
             .color = palette.surface,
             .border = {.color = palette.border, .width = 1},
             .radius = BorderRadius::all(16),
             .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min, .children = std::move(children)}};
}

ui::Node notice(ui::Color colour, std::string icon, std::string text, std::string key) {
  using namespace ui;
  return Box{.key = std::move(key),
             .padding = EdgeInsets::all(12),
             .color = colour.withOpacity(0.12),
             .border = {.color = colour.withOpacity(0.5), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = std::move(icon), .size = 20, .color = colour},
                                       Expanded{.child = Text{.text = std::move(text), .style = {.size = 13, .color = colour}}}}}};
}

ui::Node label(const TerminalPalette& palette, std::string text) {
  return ui::Text{.text = std::move(text), .style = {.size = 13, .weight = 600, .color = palette.text}};
}

// An empty affix becomes an empty node and not an empty text, so the currency sign appears on
// whichever side has one.
ui::Node amountAffix(const std::string& text) {
  if (text.empty()) return {};
  return ui::Text{.text = text};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The gate

void SessionGateScreen::initState() { propose(); }

void SessionGateScreen::didUpdateProps(const SessionGateProps&) {
  // As long as the selected register is still in the list, new props leave the selection and the
  // typed amount alone. Proposing again here would overwrite the opening cash while the seller is
  // typing.
  if (_selectedRegister()) return;
  // An empty list keeps the old id. If the same register comes back with the next list, the card
  // returns with the selection and the typed text as they were.
  if (props().registers.empty()) return;
  propose();
}

void SessionGateScreen::propose() {
  const User* user = props().user ? &*props().user : nullptr;
  const Register* best = register_rules::bestRegisterForUser(props().registers, user);
  // The id has to be set before the float is filled in, because _prefillFloat finds its register
  // through it. When no register suits the user the id is cleared, and build then shows the empty
  // card even though the list may have entries.
  selectedId_ = best ? best->id : std::nullopt;
  if (selectedId_) _prefillFloat();
}

// The pointer leads into the registers of the current props, so use it at once and do not hold it
// across a co_await or a change of props. A register without an id cannot match, since an unset
// selectedId_ has already returned.
const Register* SessionGateScreen::_selectedRegister() const {
  if (!selectedId_) return nullptr;
  for (const Register& value : props().registers) {
    if (value.id == selectedId_) return &value;
  }
  return nullptr;
}

void SessionGateScreen::_prefillFloat() {
  const Register* selected = _selectedRegister();
  if (!selected) return;
  // This replaces whatever was typed: an amount entered for one register does not carry over to
  // the next one selected.
  openingCash_.setText(register_rules::floatText(selected->openingFloat));
}

// Opens or continues the session on the selected register. All that is needed after the wait (id,
// amount, notes, action and lifetime token) is copied into locals first, because the props and the
// view itself may change or go while the action runs.
async::Task<void> SessionGateScreen::_submit() {
  const Register* selected = _selectedRegister();
  // The busy check makes a second Enter during the wait do nothing. These tests stand here as well
  // as in the card, since the card's handlers were made at an earlier build.
  if (!selected || !selected->id || busy_) co_return;
  const User* user = props().user ? &*props().user : nullptr;
  const bool mine = register_rules::belongsToUser(*selected, user);
  // A register held open by somebody else stops here; one's own open register goes on and is
  // continued.
  if (register_rules::isOpen(*selected) && !mine) co_return;
  const Id registerId = *selected->id;
  // Continuing passes 0 as the amount and does not read the field, which is locked in that case.
  // For a new session an unreadable amount gives no value, and nothing is opened.
  const std::optional<double> typed = mine ? std::optional<double>(0.0) : register_rules::readOpeningCash(openingCash_.text());
  if (!typed) {
    setState();  // the field shows why
    co_return;
  }
  const double amount = *typed;
  const std::string notes = notes_.text();
  const auto onOpen = props().onOpen;
  const auto alive = lifetime();
  // Set before the wait, so the button shows its progress and further submits are turned away from
  // this point on.
  setState([this] { busy_ = true; });
  if (onOpen) {
    // Catching the failure lets control reach the reset below; otherwise the gate would stay busy
    // and the seller could not try again.
    try {
      co_await onOpen(registerId, amount, notes);
    } catch (const std::exception&) {
      // The open action reports its own failure.
    }
  }
  // A successful opening may already have replaced this screen, so the state is touched only while
  // the view lives.
  if (alive) setState([this] { busy_ = false; });
}

// Shown whenever no register is selected: while loading, after an error or when none suits the
// user. An error message takes the place of the general advice, in the loading state too. The
// disabled loading button and the retry button share one key, as they are two states of the same
// button.
ui::Node SessionGateScreen::emptyCard(ui::BuildContext&) {
  using namespace ui;
  const auto& p = props();
  const TerminalPalette palette = TerminalPalette::of(p.isDark);
  const std::string error = p.error ? *p.error : std::string();
  Nodes children{
      Center{.child = Icon{.name = p.isLoading ? "sync" : "point_of_sale", .size = 48, .color = palette.blue}},
      Text{.text = p.isLoading ? "Loading registers" : "No register is available",
           .style = {.size = 20, .weight = 700, .color = palette.text}, .align = TextAlign::center},
      Text{.text = !error.empty() ? error
                                  : std::string("Create an active register or check your connection, then reopen the terminal."),
           .style = {.size = 13, .color = palette.muted}, .align = TextAlign::center},
      p.isLoading ? Node{Button{.key = "gate-retry", .label = "Loading", .enabled = false, .loading = true, .expand = true}}
                  : Node{Button{.key = "gate-retry", .label = "Retry", .icon = "refresh", .onPressed = p.onRetry,
                                .expand = true}},
      Button{.key = "gate-leave", .label = "Go back", .variant = ButtonVariant::outlined, .onPressed = p.onLeave,
             .expand = true},
  };
  return gateBackground(palette, card(palette, std::move(children)));
}

ui::Node SessionGateScreen::registerCard(ui::BuildContext&, const Register& selected) {
  using namespace ui;
  const auto& p = props();
  const TerminalPalette palette = TerminalPalette::of(p.isDark);
  const User* user = p.user ? &*p.user : nullptr;
  // Three cases follow from these flags. A free register gives mine and open false, so the fields
  // are editable. One's own gives mine true, so the fields are locked but the button works.
  // Another person's open register gives blocked true, which locks the fields and the button.
  const bool mine = register_rules::belongsToUser(selected, user);
  const bool open = register_rules::isOpen(selected);
  const bool blocked = open && !mine;
  const bool editable = !mine && !blocked;

  std::vector<DropdownOption> options;
  for (const Register& value : p.registers) {
    // The id serves as the option's value, and _submit refuses a register without one, so such a
    // register is not offered.
    if (!value.id) continue;
    // Registers the user may not select stay in the list but disabled, so the seller can see that
    // they exist and why they are taken.
    options.push_back(DropdownOption{.value = std::to_string(*value.id),
                                     .label = register_rules::optionLabel(value, user),
                                     .subtitle = register_rules::subtitle(value, user),
                                     .icon = "point_of_sale",
                                     .searchText = register_rules::searchText(value),
                                     .enabled = register_rules::canBeSelected(value, user)});
  }
  // Both the button and the Enter handler get a copy of this one action, so they cannot drift
  // apart.
  auto submit = [this] { ui::spawnFor(*this, _submit(), "opening a session"); };

  Nodes children{
      Row{.gap = 12,
          .children = {Box{.width = 44, .height = 44, .alignment = alignment::center,
                           .color = palette.green.withOpacity(0.14), .radius = BorderRadius::all(12),
                           .child = Icon{.name = "lock_open", .size = 24, .color = palette.green}},
                       Expanded{.child = Column{.gap = 2,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.key = "gate-title",
                                                                  .text = mine ? "Continue Session" : "Open Session",
                                                                  .style = {.size = 20, .weight = 700, .color = palette.text}},
                                                             Text{.text = mine ? "Resume your active register"
                                                                               : "Start your shift to begin selling",
                                                                  .style = {.size = 13, .color = palette.muted}}}}},
                       IconButton{.key = "gate-close", .icon = "close", .onPressed = p.onLeave,
                                  .tooltip = "Leave the terminal (Esc)", .size = 32}}},
      label(palette, "Register"),
      SearchableDropdownField{.key = "gate-register",
                              .options = std::move(options),
                              .value = selected.id ? std::optional<std::string>(std::to_string(*selected.id)) : std::nullopt,
                              .onChanged =
                                  [this](const std::optional<std::string>& value) {
                                    // A cleared value is ignored, so the card keeps a register
                                    // once it has one.
                                    if (!value) return;
                                    // Reverses the to_string used when the options were built.
                                    // Option values must stay plain decimal ids, or stoll throws
                                    // here.
                                    const std::optional<Id> id = std::stoll(*value);
                                    // The new id goes in first; the prefill after it then reads
                                    // the float of the newly selected register.
                                    setState([this, id] { selectedId_ = id; });
                                    _prefillFloat();
                                  },
                              .hintText = "Select register",
                              .searchHintText = "Search registers"},
  };
  if (mine) {
    children.push_back(notice(palette.blue, "login", "This register already has your open session. Continue to the terminal.",
                              "gate-notice"));
  } else if (blocked) {
    // A missing name and one of blanks alone both end up empty here and get the wording without a
    // name.
    const std::string cashier = trimText(selected.currentCashier.value_or(""));
    children.push_back(notice(palette.amber, "lock_clock",
                              cashier.empty()
                                  ? std::string("This register already has an active session. Select another register or ask "
                                                "a manager to close it.")
                                  : "This register is already open by " + cashier +
                                        ". Select another register or ask a manager to close it.",
                              "gate-notice"));
  }
  children.push_back(label(palette, PriceFormatter::withCurrency("Opening Cash")));
  // The error is worked out from the field's text at each build, by the same reader that _submit
  // uses. That is why _submit needs just an empty setState to make it appear.
  children.push_back(TextField{.key = "gate-opening-cash",
                               .controller = &openingCash_,
                               .error = register_rules::readOpeningCash(openingCash_.text()) ? std::string()
                                                                                            : "Enter a valid opening cash amount",
                               .prefix = amountAffix(PriceFormatter::inputPrefix()),
                               .suffix = amountAffix(PriceFormatter::inputSuffix()),
                               .enabled = editable,
                               .autofocus = editable,
                               .action = TextInputAction::next});
  // Unlike the opening cash, the notes are not reset when another register is selected; they go
  // along with whichever one is opened.
  children.push_back(TextField{.key = "gate-notes",
                               .controller = &notes_,
                               .hint = "Opening notes (optional)",
                               .enabled = editable,
                               .multiline = true,
                               .maxLines = 2});
  if (p.error && !p.error->empty()) {
    children.push_back(notice(palette.red, "error", *p.error, "gate-error"));
  }
  const std::string action = mine ? "Continue Session" : "Open Session";
  // An empty function as the handler switches the button off while busy or blocked.
  children.push_back(Button{.key = "gate-submit",
                            .label = busy_ ? (mine ? "Continuing" : "Opening") : action,
                            .icon = busy_ ? "" : (mine ? "login" : "play_arrow"),
                            .onPressed = busy_ || blocked ? std::function<void()>{} : std::function<void()>(submit),
                            .loading = busy_,
                            .tooltip = action + " (Enter)",
                            .minHeight = 46,
                            .expand = true});
  // Enter anywhere in the card opens (or continues), as the main button does. The keyboard starts in the
  // card: in the opening cash, or on the card itself when there is nothing to type.
  return gateBackground(palette, Focus{.autofocus = !editable,
                                       .onKey = [submit, blocked, this](const KeyEvent& event) {
                                         // Reacts to the press and not the release, so one stroke
                                         // submits once. The blocked flag is the one from this
                                         // build, whereas busy_ is read at the moment of the key
                                         // press.
                                         if (event.kind == KeyEventKind::down && (event.key == keys::enter || event.key == keys::numpadEnter) &&
                                             !blocked && !busy_) {
                                           submit();
                                           return KeyResult::handled;
                                         }
                                         // Passing other keys on as ignored leaves them to whoever
                                         // else listens; so does Enter while the card is blocked
                                         // or busy.
                                         return KeyResult::ignored;
                                       },
                                       // Named as its title says.
                                       .debugLabel = action,
                                       .child = card(palette, std::move(children))});
}

ui::Node SessionGateScreen::build(ui::BuildContext& context) {
  const Register* selected = _selectedRegister();
  if (!selected) return emptyCard(context);
  return registerCard(context, *selected);
}

// ---------------------------------------------------------------------------------------------------------
// No registers

ui::Node NoRegistersScreen::build(ui::BuildContext& context) const {
  using namespace ui;
  const TerminalPalette palette = TerminalPalette::of(isDark);
  // An error of blanks alone counts as no error, so the page then offers the settings instead of a
  // retry.
  const bool failed = error && !trimText(*error).empty();
  Node action;
  if (failed) {
    action = Button{.key = "no-registers-retry", .label = "Retry", .icon = "refresh", .onPressed = onRetry};
  } else {
    action = Button{.key = "no-registers-settings",
                    .label = "Go to Settings",
                    .icon = "settings",
                    .onPressed = [&context] {
                      // Without page information or a router in the context, the button does
                      // nothing.
                      if (auto* page = context.find<RoutePageInfo>(); page && page->router) {
                        page->router->replace("/settings/registers");
                      }
                    }};
  }
  return Box{.color = palette.background,
             .child = Center{.child = Column{
                                 .gap = 14,
                                 .crossAxisAlignment = CrossAxisAlignment::center,
                                 .mainAxisSize = MainAxisSize::min,
                                 .children = {Icon{.name = failed ? "wifi_off" : "point_of_sale", .size = 56,
                                                   .color = failed ? palette.red : palette.muted},
                                              Text{.text = failed ? "Registers could not load" : "No registers configured",
                                                   .style = {.size = 20, .weight = 700, .color = palette.text}},
                                              Text{.text = failed ? *error
                                                                  : std::string("Create a register in Settings - Registers\n"
                                                                                "before opening the terminal."),
                                                   .style = {.size = 14, .color = palette.muted},
                                                   .align = TextAlign::center},
                                              std::move(action)}}}};
}

// ---------------------------------------------------------------------------------------------------------
// The block dialog

async::Task<void> MraBlockedDialog::_check() {
  // One check at a time. The action and the lifetime token are copied before the wait for the same
  // reason as in the gate's _submit.
  if (checking_) co_return;
  const auto onRecheck = props().onRecheck;
  const auto alive = lifetime();
  setState([this] {
    checking_ = true;
    // Clears the previous answer, so an old result does not stand beside the running check.
    message_.reset();
  });
  // Stays empty in three cases: no recheck action was given, the action returned nothing, or it
  // threw. All three are reported as not checked, so a failed check is not mistaken for an
  // unblocked register.
  std::optional<Register> fresh;
  try {
    if (onRecheck) fresh = co_await onRecheck();
  } catch (const std::exception&) {
    fresh.reset();
  }
  // The dialog can be closed during the wait; past this line the members are used, so a dead view
  // has to leave here.
  if (!alive) co_return;
  setState([this, &fresh] {
    checking_ = false;
    if (!fresh) {
      message_ = kCouldNotCheck;
    } else if (fresh->mraEisBlocked()) {
      message_ = kStillBlocked;
    } else {
      // Set once and not taken back: the check button disappears with it, so no later check can
      // run in this dialog.
      unblocked_ = true;
      message_ = kUnblocked;
    }
  });
}

ui::Node MraBlockedDialog::build(ui::BuildContext& context) {
  using namespace ui;
  const TerminalPalette palette = TerminalPalette::of(context.theme().isDark());
  // This is the register as it was when the dialog opened. A recheck changes the result line,
  // title and buttons, but the reason shown stays the first one.
  const Register& value = props().blockedRegister;
  Nodes content{Text{.text = "MRA has blocked the fiscal terminal of " + value.name +
                             ". No sales can be made on this register - online or offline - until MRA unblocks it."}};
  const std::string reason = value.mraEisBlockingReason();
  if (!trimText(reason).empty()) {
    content.push_back(Text{.key = "mra-reason", .text = "Reason: " + trimText(reason), .style = {.weight = 700}});
  }
  content.push_back(Text{.text = "Contact MRA to resolve it. Once unblocked, check again here or under Settings > Registers."});
  if (message_) {
    content.push_back(Text{.key = "mra-result", .text = *message_,
                           .style = {.weight = 700, .color = unblocked_ ? palette.green : palette.red}});
  }
  // The Builder supplies a context from inside the dialog for closing it. Both "Close" and
  // "Continue" give false, so the popup's result does not tell whether the block was lifted.
  Nodes actions{Builder{.builder = [this](BuildContext& c) -> Node {
    return Button{.key = "mra-close", .label = unblocked_ ? "Continue" : "Close", .variant = ButtonVariant::text,
                  .onPressed = [&c] { closePopup(c, false); }};
  }}};
  if (!unblocked_) {
    actions.push_back(Button{.key = "mra-check",
                             .label = "Check again",
                             .icon = checking_ ? "" : "refresh",
                             .onPressed = checking_ ? std::function<void()>{}
                                                    : std::function<void()>([this] {
                                                        ui::spawnFor(*this, _check(), "checking the fiscal block");
                                                      }),
                             .loading = checking_});
  }
  return AlertDialog{.icon = unblocked_ ? "lock_open" : "block",
                     .title = unblocked_ ? "Terminal unblocked" : "Sales blocked by MRA",
                     .content = Scroll{.child = Column{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                                       .children = std::move(content)}},
                     .actions = std::move(actions)};
}

// The register and the action are taken by value, because a coroutine may outlive the caller's
// temporaries. The builder holds its own copy of the props for the same reason, and can be run
// more than once. The task ends when the dialog closes, and the popup's result is dropped.
async::Task<void> showMraBlockedDialog(ui::BuildContext& context, Register blockedRegister, MraRecheck onRecheck) {
  ui::DialogOptions options{.maxWidth = 480};
  MraBlockedDialogProps props{.blockedRegister = std::move(blockedRegister), .onRecheck = std::move(onRecheck)};
  ui::OverlayBuilder content = [props](ui::BuildContext&) -> ui::Node { return ui::view<MraBlockedDialog>(props); };
  co_await ui::showDialog<bool>(context, options, std::move(content));
}

// Returns the register as the server now has it, or nothing when that could not be learned. A
// missing id or a known lack of connection ends it before any request; if the connection state is
// merely unknown, the requests are tried.
async::Task<std::optional<Register>> recheckMraBlock(state::Container& providers, Register blocked) {
  if (!blocked.id || ConnectivityService::instance().knownOffline()) co_return std::nullopt;
  const std::int64_t registerId = *blocked.id;
  auto repository = providers.read(posSessionRepositoryProvider);
  try {
    // The reply itself is not used. This call comes before the read so that the read can pick up a
    // status the server has just renewed.
    co_await repository->getRegisterMraEisUnblockStatus(registerId);
  } catch (const std::exception&) {
    // The register read below tells what the server now holds.
  }
  std::optional<Register> fresh;
  try {
    async::Task<Register> read = repository->getRegister(registerId);
    fresh = co_await std::move(read);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  // The list is refreshed in place (quietly), so the till keeps its selection and view meanwhile.
  RegistersNotifier& registers = providers.read(registersProvider.notifier());
  // Holds the notifier across the wait below, where its provider might otherwise let go of it and
  // leave the reference dangling.
  const auto keep = registers.shared_from_this();
  // Dropped before the list reload, so anyone who reads this register from now on does not get the
  // copy cached while it was blocked.
  providers.invalidate(cachedRegisterProvider(registerId));
  async::Task<void> reload = registers.loadRegisters(true, true, true);
  // The list is waited for before returning, so by the time the caller sees the answer the reload
  // has finished too. The answer comes from the direct read above and does not depend on the list.
  co_await std::move(reload);
  co_return fresh;
}
