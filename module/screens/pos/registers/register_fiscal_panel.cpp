// The fiscal side of the register details: the link's status box, the terminal activation card with its
// link actions (activate, confirm, reactivate, re-enable, sync, refresh, pause, reset), the certification
// card, and the fiscal tools with their prompts, messages and the evidence of the last fiscal sales.
#include <memory>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/registers_provider.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/registers/register_detail_screen.hpp"
#include "screens/pos/registers/register_ui.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/form_errors.hpp"
#include "ui/overlay.hpp"

using json = nlohmann::json;
using namespace register_ui;
namespace fiscal = register_fiscal;

namespace {

// One constant object, built on the first call and returned by reference afterwards: {"platform":
// {"osName": "linux", "osVersion": "unknown", "osBuild": "unknown"}}. The values are fixed text,
// not read from the device, so each activation sends the same environment.
const json& activationEnvironment() {
  static const json value{{"platform", {{"osName", "linux"}, {"osVersion", "unknown"}, {"osBuild", "unknown"}}}};
  return value;
}

// A one-field prompt's state.
struct PromptForm {
  // The typed text lives in this controller and not in the dialog's view, so a rebuild of the
  // prompt keeps it. _promptMraText holds the form in a shared_ptr that its builders and button
  // handlers copy.
  ui::TextController field;
};

// What the cancellation dialog sends: the receipt number, the reason and the supporting documents, trimmed.
struct Cancellation {
  std::string receipt;
  std::string reason;
  // May be empty: submit() insists on the receipt number and the reason, not on this one.
  std::string documents;
};

struct CancellationDialogProps {
  SaveOf<Cancellation> send;  // none once sent, else why not
};

// The cancellation dialog: it refuses a missing receipt number or reason on its field and sends while it
// stays open, so that what was typed stays for another try when the request fails.
class CancellationDialog final : public SaveSheet<CancellationDialogProps> {
 public:
  // The view is drawn from the members alone: the controllers hold the text, the two error members
  // hold the refusals, and saving_ locks the fields and both buttons while a request is on its
  // way.
  ui::Node build(ui::BuildContext& here) override {
    using namespace ui;
    // Makes the onChanged handler for one field. It captures a reference to the error member
    // passed in, which lives as long as the dialog itself, so never hand it a local variable.
    auto clear = [this](std::optional<std::string>& error) {
      return [this, &error](const std::string&) {
        // Typing drops the field's refusal at once. Without an error there is no setState, so
        // ordinary keystrokes cause no rebuild from here.
        if (error) setState([&] { error.reset(); });
      };
    };
    // An absent error becomes an empty string for the text field. The documents field further down
    // has no error and no onChanged because it is never refused.
    Nodes fields{TextField{.key = "mra-cancel-receipt", .controller = &receipt_, .label = "Fiscal receipt number",
                           .hint = "Enter the MRA fiscal receipt number", .error = receiptError_.value_or(""),
                           .enabled = !saving_, .autofocus = true, .onChanged = clear(receiptError_)},
                 TextField{.key = "mra-cancel-reason", .controller = &reason_, .label = "Reason",
                           .hint = "Explain why this receipt should be cancelled", .error = reasonError_.value_or(""),
                           .enabled = !saving_, .multiline = true, .maxLines = 3, .onChanged = clear(reasonError_)},
                 TextField{.key = "mra-cancel-documents", .controller = &documents_,
                           .label = "Supporting documents", .hint = "Optional reference or supporting note",
                           .enabled = !saving_, .multiline = true, .maxLines = 2}};
    // A request that failed is said here, beside what was typed, and not only by a message under the dialog.
    if (failure_ && !trimView(*failure_).empty()) fields.push_back(dialogFailure(here.theme(), "mra-cancel-failure", *failure_));
    return AlertDialog{
        .title = "Cancel fiscal receipt",
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(fields)},
        .actions = {Button{.key = "mra-cancel-dismiss", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(context()); }, .enabled = !saving_},
                    Button{.key = "mra-cancel-submit", .label = "Submit request",
                           .onPressed = [this] { ui::spawnFor(*this, submit(), "requesting a fiscal receipt cancellation"); },
                           .loading = saving_}}};
  }

 private:
  // Trims the input, refuses missing fields locally, and passes a complete request to the send
  // function given in the props. That function is built in _cancelFiscalReceipt and ends in
  // _sendMraTool, whose returned text is what the dialog can show as its failure.
  async::Task<void> submit() {
    // The button is already disabled while saving; this also stops a second press that was queued
    // before the rebuild, which would otherwise request the cancellation twice.
    if (saving_) co_return;
    Cancellation input{.receipt = trimText(receipt_.text()), .reason = trimText(reason_.text()),
                       .documents = trimText(documents_.text())};
    // Tested after trimming, so a reason of three spaces counts as missing. Nothing has been sent
    // when this branch returns.
    if (input.receipt.empty() || input.reason.empty()) {
      setState([&] {
        // Both fields are checked in one pass, so a user who left both blank sees both refusals
        // together and not one per press.
        if (input.receipt.empty()) receiptError_ = "Fiscal receipt number is required.";
        if (input.reason.empty()) reasonError_ = "Cancellation reason is required.";
      });
      // Has to follow the setState above, since the errors it looks for are set there.
      ui::revealFirstError(context());
      co_return;
    }
    co_await saveWhileOpen(props().send, std::move(input), true);
  }

  ui::TextController receipt_;
  ui::TextController reason_;
  ui::TextController documents_;
  std::optional<std::string> receiptError_;
  std::optional<std::string> reasonError_;
};

}  // namespace

// ---- what the section shows ----

ui::Node RegisterDetailsSheet::fiscalStatusBox(ui::BuildContext& context) {
  using namespace ui;
  // A reference into the sheet's state, good for this synchronous build. The coroutines below take
  // a copy instead, because _rememberRegister can replace the register while they wait.
  const Register& value = _register();
  const fiscal::Status status = fiscal::linkStatus(value);
  // One tone colours the icon, the label, the background and the border, so the box cannot show a
  // status in one colour and its frame in another.
  const Color tone = toneColor(context, status.tone);
  Nodes rows{Row{.gap = 8,
                 .children = {Icon{.name = status.icon, .color = tone},
                              Expanded{.child = Text{.key = "mra-link-status", .text = status.label, .style = {.weight = 700, .color = tone}}}}}};
  // The terminal's own ID wins, and the global one stands in when the first is blank. With "  "
  // and "G-7" the row shows "G-7"; with both blank the string is empty and the row is left out.
  const std::string terminal = trimView(value.mraEisTerminalId).empty() ? trimText(value.mraEisGlobalTerminalId) : trimText(value.mraEisTerminalId);
  if (!terminal.empty()) rows.push_back(detailRow(context, "Terminal ID", terminal));
  // Blank values produce no row, here and in the lines that follow, so a register that was never
  // linked shows little more than its status.
  if (!trimView(value.mraEisSiteId).empty()) rows.push_back(detailRow(context, "Site / branch ID", trimText(value.mraEisSiteId)));
  if (!trimView(value.mraEisTerminalPosition).empty()) rows.push_back(detailRow(context, "Terminal position", trimText(value.mraEisTerminalPosition)));
  if (!value.mraEisTaxpayerId().empty()) rows.push_back(detailRow(context, "MRA taxpayer ID", value.mraEisTaxpayerId()));
  if (value.mraEisLastSyncAt) rows.push_back(detailRow(context, "Last synced", timeText(value.mraEisLastSyncAt)));
  if (!trimView(value.mraEisLastError).empty()) rows.push_back(detailRow(context, "Last issue", trimText(value.mraEisLastError), kRed));
  return Box{.key = "mra-status-box",
             .padding = EdgeInsets::all(14),
             .color = tone.withOpacity(0.08),
             .border = {tone.withOpacity(0.35), 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

// Draws the card from the fiscal::ActivationCard computed for the register: that value decides
// whether a code is asked for, what the main button says and which link actions appear. The method
// itself adds the running state and the warning about missing details.
ui::Node RegisterDetailsSheet::activationCard(ui::BuildContext& context) {
  using namespace ui;
  const Register& value = _register();
  const fiscal::ActivationCard state = fiscal::activationCard(value);
  // One flag for all link actions: while any of them runs, every button of this card is disabled,
  // and just the one that was pressed shows its own loading mark.
  const bool busy = linkActionRunning();
  Nodes children{Text{.text = "Link this physical register to the terminal approved in the MRA portal. Activation, confirmation and local "
                              "reset are handled here, not in register editing.",
                      .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}}};
  // The code is shown obscured and stays in mraActivationCode_ across rebuilds, because the
  // confirmation step needs the same code typed for the activation.
  if (state.codeRequired) {
    children.push_back(TextField{.key = "mra-code-field", .controller = &mraActivationCode_, .label = "Terminal Activation Code",
                                 .hint = state.hint, .prefixIcon = "key", .obscured = true});
    children.push_back(Text{.key = "mra-code-help", .text = state.help, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant},
                            .maxLines = 3});
  }
  // Either detail missing is enough for the warning. It is limited to an enabled link: a paused or
  // unlinked register cannot sell fiscally anyway, so the hint would only distract there.
  if (state.enabled && (trimView(value.mraEisTerminalPosition).empty() || value.mraEisTaxpayerId().empty())) {
    children.push_back(note(context, "warning_amber",
                            "Fiscal sales need the terminal position and taxpayer ID returned by MRA during activation. Sync settings, or "
                            "reactivate with a fresh TAC if MRA did not return them.",
                            kAmber, "mra-missing-details"));
  }
  // When no code is asked for, credentials are already saved, and exactly one of two boxes takes
  // the place of the code field: active when the link is enabled, paused when it is not.
  if (!state.codeRequired) {
    children.push_back(state.enabled ? note(context, "verified", "This register is active for fiscal sales.", kGreen, "mra-active-box")
                                     : note(context, "pause_circle", "This register has saved MRA credentials but fiscal sales are paused locally.",
                                            kAmber, "mra-paused-box"));
  }
  // The icon is emptied while activating so that it does not stand beside the loading mark. The
  // same button serves activation, confirmation, reactivation and re-enabling;
  // _activateMraTerminal tells them apart from the register's state.
  Nodes buttons{Button{.key = "mra-activate", .label = state.mainLabel, .icon = activating_ ? std::string() : state.mainIcon,
                       .onPressed = [this] { ui::spawnFor(*this, _activateMraTerminal(), "activating the fiscal terminal"); },
                       .enabled = !busy && !state.alreadyActive, .loading = activating_}};
  if (state.linkActionsOffered) {
    buttons.push_back(Button{.key = "mra-sync", .label = "Sync settings", .icon = "sync", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { ui::spawnFor(*this, _syncMraConfig(), "syncing the fiscal settings"); },
                             .enabled = !busy, .loading = syncing_});
    buttons.push_back(Button{.key = "mra-refresh-token", .label = "Refresh connection", .icon = "key", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { ui::spawnFor(*this, _refreshMraToken(), "refreshing the fiscal connection"); },
                             .enabled = !busy, .loading = refreshingToken_});
    // Passing false keeps the saved credentials, which is what separates a pause from the reset
    // below. A link that is already paused has nothing to pause, hence the extra test on
    // state.enabled.
    buttons.push_back(Button{.key = "mra-pause", .label = "Pause fiscal sales", .icon = "pause", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { ui::spawnFor(*this, _disconnectMraTerminal(false), "pausing fiscal sales"); },
                             .enabled = !busy && state.enabled, .loading = disconnecting_});
  }
  // Tested apart from linkActionsOffered, so a link can still be reset when the other link actions
  // are not on offer.
  if (state.linked) {
    // Goes through the confirmation question first, because the reset discards credentials that
    // need a new code to replace.
    buttons.push_back(Button{.key = "mra-reset", .label = "Reset local link", .icon = "link_off", .variant = ButtonVariant::text,
                             .onPressed = [this] { ui::spawnFor(*this, _confirmResetMraTerminal(), "resetting the fiscal link"); },
                             .enabled = !busy, .foreground = kRed});
  }
  children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  if (busy) children.push_back(LinearProgress{.key = "mra-link-progress", .height = 3});
  return card(context, "shield", "Terminal activation", std::move(children), "mra-activation-card");
}

// Shows the settings last received for this register next to the figures of the device's offline
// queue. The queue rows depend on metrics_, which is loaded separately, so the card can be drawn
// before those figures exist.
ui::Node RegisterDetailsSheet::certificationCard(ui::BuildContext& context) {
  using namespace ui;
  const Register& value = _register();
  const Color neutral = context.theme().colors.onSurface;
  Nodes rows{Text{.text = "Use this section during MRA walkthroughs to prove that this register is using the configuration returned by MRA.",
                  .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}},
             detailRow(context, "Config versions", fiscal::configVersionsLabel(value), value.mraEisLatestConfig.empty() ? neutral : kGreen),
             detailRow(context, "Offline time limit", fiscal::offlineTimeLimitLabel(value)),
             detailRow(context, "Offline sales limit", fiscal::offlineAmountLimitLabel(value))};
  if (value.mraEisLastSyncAt) rows.push_back(detailRow(context, "Latest config sync", timeText(value.mraEisLastSyncAt)));
  // The order of the tests matters: a blocked terminal is red even when its local link exists, and
  // green is reached only by a linked, unblocked one.
  rows.push_back(detailRow(context, "Fiscal selling status", fiscal::fiscalSellingStatusLabel(value),
                           value.mraEisBlocked() ? kRed : value.hasMraEisLocalLink() ? kGreen : kAmber));
  rows.push_back(detailRow(context, "Latest config active flag", fiscal::latestConfigActiveFlagLabel(value),
                           fiscal::terminalReportedInactive(value) ? kAmber : neutral));
  // An absent metrics_ means the queue has not been read yet, which differs from a queue that was
  // read and found empty: the latter shows a count of zero, not "Checking...".
  rows.push_back(detailRow(context, "Queued offline sales", metrics_ ? fiscal::salesCount(metrics_->count) : "Checking..."));
  rows.push_back(detailRow(context, "Queued amount", metrics_ ? PriceFormatter::format(metrics_->amount) : "Checking..."));
  rows.push_back(detailRow(context, "Oldest offline sale", metrics_ ? fiscal::ageLabel(metrics_->oldestAge) : "Checking..."));
  // The optional is passed on as it is, so the status text must also cope with figures that are
  // not loaded. The tone is then derived from that very text, which ties the two functions
  // together: a change of wording in one has to be matched in the other.
  const std::string threshold = fiscal::offlineThresholdStatus(value, metrics_);
  rows.push_back(detailRow(context, "Threshold status", threshold, toneColor(context, fiscal::thresholdTone(threshold))));
  Nodes chips;
  for (const auto& chip : fiscal::certificationChips(value)) {
    const Color tone = toneColor(context, chip.tone);
    // The chip's code forms the key, for example code "A1" gives "cert-A1", so codes should differ
    // within one register's list.
    chips.push_back(Box{.key = "cert-" + chip.code,
                        .padding = EdgeInsets::symmetric(10, 4),
                        .color = tone.withOpacity(0.10),
                        .border = {tone.withOpacity(0.35), 1},
                        .radius = BorderRadius::all(14),
                        .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                     .children = {Icon{.name = "check", .size = 14, .color = tone},
                                                  Text{.text = chip.code + ": " + chip.label, .style = {.size = 12, .color = tone}, .maxLines = 1}}}});
  }
  rows.push_back(Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)});
  return card(context, "fact_check", "MRA certification checks", std::move(rows), "mra-certification-card");
}

// Builds each tool's button from two small helpers: one makes the button, the other turns a
// notifier method into a ToolCall. Whatever the tool, the work ends in _sendMraTool, which owns
// the running flag, the refusals and the messages.
ui::Node RegisterDetailsSheet::toolsCard(ui::BuildContext& context) {
  using namespace ui;
  const Register& value = _register();
  // One flag for all the tools, so they run one at a time. A link awaiting confirmation or needing
  // reactivation disables them as well; _sendMraTool repeats the test for pending confirmation,
  // since the state can change while a prompt is open.
  const bool enabled = !toolRunning_ && !value.mraEisConfirmationPending() && !value.mraEisRequiresReactivation();
  // Capturing by reference is fine for the helper, which is used during this build alone. The
  // press handler outlives the build and therefore copies the action.
  auto tool = [&](const char* key, const char* label, const char* icon, std::function<async::Task<void>()> action) {
    return Button{.key = std::string("mra-tool-") + key, .label = label, .icon = icon, .variant = ButtonVariant::tonal,
                  .onPressed = [this, action] { ui::spawnFor(*this, action(), "running a fiscal tool"); }, .enabled = enabled};
  };
  // Wraps a pointer to a notifier method that takes just the register's id and the failure
  // pointer. Tools that need more arguments write their own lambda, as the buyer TIN check does.
  auto call = [](auto method) -> ToolCall {
    return [method](RegistersNotifier& notifier, std::int64_t id, std::exception_ptr* failure) { return (notifier.*method)(id, failure); };
  };
  Nodes buttons{
      tool("ping", "Ping MRA", "wifi_tethering",
           [this, call] { return _runMraTool(call(&RegistersNotifier::pingRegisterMraEis), "MRA EIS server is reachable."); }),
      tool("catalogue", "Download EIS catalogue", "cloud_download",
           [this, call] {
             return _runMraTool(call(&RegistersNotifier::downloadRegisterMraEisProducts), "MRA-approved products and services synced.");
           }),
      tool("tin", "Buyer TIN check", "badge",
           [this] {
             // The inner lambda is called once the user has answered; it binds the answer by value
             // into the ToolCall, so the text survives while the request is awaited.
             return _runPromptedTool("Buyer TIN check", "Buyer TIN", "Enter the buyer TIN to check with MRA", [](std::string tin) -> ToolCall {
               return [tin](RegistersNotifier& n, std::int64_t id, std::exception_ptr* failure) {
                 return n.checkRegisterMraEisTinAuthorizationRequirement(id, tin, failure);
               };
             }, "Buyer TIN checked with MRA.");
           }),
      tool("auth-code", "Validate auth code", "password",
           [this] {
             return _runPromptedTool("Validate authorization code", "Authorization code", "Enter the buyer purchase authorization code",
                                     [](std::string code) -> ToolCall {
                                       return [code](RegistersNotifier& n, std::int64_t id, std::exception_ptr* failure) {
                                         return n.validateRegisterMraEisAuthorizationCode(id, code, failure);
                                       };
                                     },
                                     "Buyer authorization code validated with MRA.");
           }),
      tool("block", "Block check", "block",
           [this, call] { return _runMraTool(call(&RegistersNotifier::checkRegisterMraEisBlockStatus), "Fiscal terminal block status checked."); }),
      tool("unblock", "Unblock check", "lock_open",
           [this, call] {
             return _runMraTool(call(&RegistersNotifier::checkRegisterMraEisUnblockStatus), "Fiscal terminal unblock status checked.");
           }),
      tool("cancel-receipt", "Cancel fiscal receipt", "receipt_long", [this] { return _cancelFiscalReceipt(); }),
      tool("void", "Void requests", "playlist_remove",
           [this, call] { return _runMraTool(call(&RegistersNotifier::getRegisterMraEisVoidReceipts), "MRA EIS void requests retrieved."); }),
      tool("last-online", "Last online sale", "cloud_done",
           [this, call] {
             // The fallback is empty because a tool with an evidence title reports through the
             // evidence dialog and never reaches the snack bar message on success.
             return _runMraTool(call(&RegistersNotifier::getRegisterMraEisLastOnlineTransaction), "", "Last online fiscal sale");
           }),
      tool("last-offline", "Last offline sale", "cloud_off",
           [this, call] {
             return _runMraTool(call(&RegistersNotifier::getRegisterMraEisLastOfflineTransaction), "", "Last offline fiscal sale");
           }),
  };
  Nodes children{Text{.text = "Run checks and catalogue sync for this fiscal terminal. These actions contact MRA directly.",
                      .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}},
                 Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}};
  if (toolRunning_) children.push_back(LinearProgress{.key = "mra-tool-progress", .height = 3});
  return card(context, "build", "Fiscal operations", std::move(children), "mra-tools-card");
}

// Stacks the section's cards. The status box and the activation card are always present, since
// activation is how a register gets its link in the first place.
ui::Node RegisterDetailsSheet::fiscalSection(ui::BuildContext& context) {
  using namespace ui;
  Nodes children{Text{.text = "Revenue Authority Terminal", .style = {.size = 18, .weight = 700}}, fiscalStatusBox(context),
                 activationCard(context)};
  // Certification checks and tools concern an existing link, so a register without a local one
  // does not get them.
  if (_register().hasMraEisLocalLink()) {
    children.push_back(certificationCard(context));
    children.push_back(toolsCard(context));
  }
  return Column{.key = "mra-section", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// ---- the link actions ----

async::Task<std::optional<bool>> RegisterDetailsSheet::_ensureMraEisIntegrationActive() {
  // Answers whether the integration is on, loading the integrations first when none are known. No
  // value means the sheet was disposed during the wait, which is different from false, meaning the
  // integration is off.
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Holds the notifier alive across the await, even if its provider lets go of it meanwhile. The
  // other coroutines here do the same with the registers notifier.
  const auto keep = config.shared_from_this();
  const auto alive = lifetime();
  const auto& loaded = config.state().integrations;
  // A missing list and an empty one are treated alike, so a tenant without integrations triggers a
  // load on each call. The reference `loaded` points into the notifier's state and is not used
  // after this wait.
  if (!loaded || loaded->empty()) co_await config.getIntegrations();
  if (!alive.alive()) co_return std::nullopt;
  // Read after the load, so that the answer reflects what was just fetched.
  co_return read(isMraEisIntegrationEnabledProvider);
}

// Runs four cases through one request: first activation, confirmation of a pending one,
// reactivation with a fresh code and re-enabling a paused link. The case is taken from the
// register as it was before the call and picks both the refusal and the closing message.
async::Task<void> RegisterDetailsSheet::_activateMraTerminal() {
  const auto alive = lifetime();
  // A copy, not a reference: the remembered register may be replaced during the waits below, and
  // the id, label and messages must all come from one state.
  const Register before = _register();
  if (!before.id || linkActionRunning()) co_return;
  const auto active = co_await _ensureMraEisIntegrationActive();
  // Comes before the integration test because a disposed sheet must not show a message or touch
  // its state. The same check follows each wait in these methods.
  if (!alive.alive()) co_return;
  if (!active.value_or(false)) {
    showSnack("Enable Malawi Revenue Authority EIS in Integrations before linking registers.", true);
    co_return;
  }
  const fiscal::ActivationCard state = fiscal::activationCard(before);
  const std::string code = trimText(mraActivationCode_.text());
  // Required but blank stops here, before any request. When no code is required the request goes
  // out with whatever the field holds, possibly an empty string.
  if (state.codeRequired && code.empty()) {
    showSnack(state.pending           ? "Enter the same TAC used for activation to complete MRA confirmation."
              : state.freshCodeNeeded ? "Enter a fresh Terminal Activation Code from MRA to reactivate this register."
                                      : "Enter the Terminal Activation Code issued by MRA.",
              true);
    co_return;
  }
  setState([&] { activating_ = true; });
  RegistersNotifier& notifier = read(registersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  // A blank terminal label falls back to the register's name: label "  " and name "Till 1" send
  // "Till 1". A label with any text is sent untrimmed.
  const std::string label = trimView(before.mraEisTerminalLabel).empty() ? before.name : before.mraEisTerminalLabel;
  std::exception_ptr failure;
  // A failure comes back as an empty result, with the reason stored in the local `failure`. That
  // local lives in the coroutine's frame, so its address stays valid throughout the wait.
  const auto result = co_await notifier.activateRegisterMraEisTerminal(*before.id, code, activationEnvironment(), label, &failure);
  if (!alive.alive()) co_return;
  // Cleared before the result is looked at, so the buttons come back after a failure as well as
  // after a success.
  setState([&] { activating_ = false; });
  if (!result) {
    showSnack(writeFailureOf(failure, "Fiscal terminal activation failed."), true);
    co_return;
  }
  const Register& after = result->register_;
  const bool pendingNow = after.mraEisConfirmationPending();
  // While confirmation is pending the code stays in the field, because the next press must send
  // the same one. Once that is done it has no further use and is removed from the screen.
  if (!pendingNow) mraActivationCode_.clear();
  // The new register is stored before changed() is called, so anything that reads _register() in
  // response finds the updated one.
  _rememberRegister(after);
  changed();
  // Pending comes first: even when the reply carries its own message, the user has to learn that a
  // step remains. Otherwise that message wins over the fixed texts below.
  if (pendingNow) {
    showSnack("MRA credentials saved. Complete confirmation with the same TAC.", false, true);
  } else if (const std::string message = result->displayMessage(); !message.empty()) {
    showSnack(message);
  } else {
    // Uses `state` from before the call, since the register now looks active in all of these
    // cases. The tests go from the most specific to the plainest: for example, a paused link that
    // needed no fresh code reaches "link enabled".
    showSnack(state.pending           ? "Fiscal terminal confirmation completed."
              : state.freshCodeNeeded ? "Fiscal terminal reactivated for this register."
              : state.linked          ? "Fiscal terminal link enabled for this register."
                                      : "Fiscal terminal activated for this register.");
  }
}

// Fetches the fiscal settings again and stores the returned register. Confirmation and
// reactivation come first, so a register in either state is refused before anything is sent. No
// wait lies between the test of the running flags and setting syncing_, so two presses cannot both
// get through.
async::Task<void> RegisterDetailsSheet::_syncMraConfig() {
  const auto alive = lifetime();
  const Register before = _register();
  if (!before.id || linkActionRunning()) co_return;
  if (before.mraEisConfirmationPending()) {
    showSnack("Complete MRA terminal confirmation before syncing fiscal settings.", true);
    co_return;
  }
  if (before.mraEisRequiresReactivation()) {
    showSnack("Reactivate this register before syncing fiscal settings.", true);
    co_return;
  }
  setState([&] { syncing_ = true; });
  RegistersNotifier& notifier = read(registersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  std::exception_ptr failure;
  const auto after = co_await notifier.syncRegisterMraEisConfig(*before.id, &failure);
  if (!alive.alive()) co_return;
  setState([&] { syncing_ = false; });
  if (!after) {
    showSnack(writeFailureOf(failure, "Fiscal terminal sync failed."), true);
    co_return;
  }
  _rememberRegister(*after);
  // Started without waiting, so the sync's message does not depend on how long the queue takes to
  // read.
  ui::spawnFor(*this, _refreshMetrics(), "reading the offline queue");
  changed();
  // The call can succeed and still return a register with an error text beside a saved
  // configuration. That is reported as a warning that the saved settings are in use, not as a
  // failed sync.
  if (!trimView(after->mraEisLastError).empty() && !after->mraEisLatestConfig.empty()) {
    showSnack("Using saved MRA fiscal settings. Retry latest-settings sync later.", false, true);
  } else {
    showSnack("Fiscal terminal settings synced.");
  }
}

// Follows the same path as _syncMraConfig, with the same two refusals, but leaves the queue
// figures alone and closes with a fixed message.
async::Task<void> RegisterDetailsSheet::_refreshMraToken() {
  const auto alive = lifetime();
  const Register before = _register();
  if (!before.id || linkActionRunning()) co_return;
  if (before.mraEisConfirmationPending()) {
    showSnack("Complete MRA terminal confirmation before refreshing the fiscal connection.", true);
    co_return;
  }
  if (before.mraEisRequiresReactivation()) {
    showSnack("Reactivate this register before refreshing the fiscal connection.", true);
    co_return;
  }
  setState([&] { refreshingToken_ = true; });
  RegistersNotifier& notifier = read(registersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  std::exception_ptr failure;
  const auto after = co_await notifier.refreshRegisterMraEisToken(*before.id, &failure);
  if (!alive.alive()) co_return;
  setState([&] { refreshingToken_ = false; });
  if (!after) {
    showSnack(writeFailureOf(failure, "Fiscal terminal token refresh failed."), true);
    co_return;
  }
  _rememberRegister(*after);
  changed();
  showSnack("Fiscal terminal connection checked.");
}

// Serves both the pause (false) and the reset (true). Unlike sync and refresh, it does not refuse
// a link that is pending confirmation or needs reactivation, so a link stuck in such a state can
// still be dropped.
async::Task<void> RegisterDetailsSheet::_disconnectMraTerminal(bool clearCredentials) {
  const auto alive = lifetime();
  const Register before = _register();
  if (!before.id || linkActionRunning()) co_return;
  setState([&] { disconnecting_ = true; });
  RegistersNotifier& notifier = read(registersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  std::exception_ptr failure;
  const auto after = co_await notifier.disconnectRegisterMraEisTerminal(*before.id, clearCredentials, &failure);
  if (!alive.alive()) co_return;
  setState([&] { disconnecting_ = false; });
  if (!after) {
    showSnack(writeFailureOf(failure, "Fiscal terminal disconnect failed."), true);
    co_return;
  }
  // A typed code belongs to the link being discarded, so a reset clears it. A pause leaves the
  // field as it was.
  if (clearCredentials) mraActivationCode_.clear();
  _rememberRegister(*after);
  changed();
  showSnack(clearCredentials ? "Fiscal terminal reset locally. A new MRA TAC is required before reactivation."
                             : "Fiscal terminal disconnected locally.");
}

async::Task<void> RegisterDetailsSheet::_confirmResetMraTerminal() {
  const auto alive = lifetime();
  feedback::Confirmation question{
      .title = "Reset local EIS link?",
      .text = "This disconnects the register inside Tavrin and clears saved fiscal credentials. MRA does not provide a remote "
              "deactivation step in the published flow. You will need a new Terminal Activation Code from MRA before this "
              "register can submit fiscal invoices again.",
      .confirmLabel = "Reset Link",
      .destructive = true};
  const bool yes = co_await feedback::confirm(context(), std::move(question));
  // Declining and losing the sheet while the question was open both end here, with nothing sent.
  if (!yes || !alive.alive()) co_return;
  // The link's state is judged afresh in there: if another link action began while the question
  // was open, the call returns without doing anything.
  co_await _disconnectMraTerminal(true);
}

// ---- the fiscal tools ----

async::Task<void> RegisterDetailsSheet::_runMraTool(ToolCall operation, std::string fallback, std::string evidenceTitle) {
  // For callers with nowhere to show a returned reason: the result is dropped, since _sendMraTool
  // has already put its failures in a snack bar. changesRegister keeps its default of false, so
  // failures are worded as those of a read.
  co_await _sendMraTool(std::move(operation), std::move(fallback), std::move(evidenceTitle));
}

// Runs one tool and reports it. The result has three forms: no value once the tool ran, a text
// saying why it was refused or failed, and an empty text when there is nothing to tell, as with a
// register without an id or a disposed sheet. The cancellation dialog draws no failure line for an
// empty text.
async::Task<std::optional<std::string>> RegisterDetailsSheet::_sendMraTool(ToolCall operation, std::string fallback,
                                                                           std::string evidenceTitle, bool changesRegister) {
  const auto alive = lifetime();
  const Register before = _register();
  if (!before.id) co_return std::string();
  // A press that meets another tool on its way runs nothing; a dialog that sent it says why.
  if (toolRunning_) co_return "Another fiscal action is still running. Try again when it has finished.";
  if (before.mraEisConfirmationPending()) {
    std::string refusal = "Complete MRA terminal confirmation before running fiscal checks.";
    // Said both here and in the return value, because the prompted tools ignore the latter.
    showSnack(refusal, true);
    co_return refusal;
  }
  // Stays set until the evidence dialog, if there is one, has been closed, so no other tool can
  // start underneath it.
  setState([&] { toolRunning_ = true; });
  RegistersNotifier& notifier = read(registersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  std::exception_ptr failed;
  const auto reply = co_await operation(notifier, *before.id, &failed);
  if (!alive.alive()) co_return std::string();
  if (!reply) {
    setState([&] { toolRunning_ = false; });
    // A write may have been recorded even though its reply was lost, so it takes the wording that
    // allows for this and may have the register read again. A read can simply be repeated.
    std::string failure = changesRegister ? writeFailureOf(failed, "Fiscal action failed.") : failureOf(failed, "Fiscal action failed.");
    showSnack(failure, true);
    co_return failure;
  }
  // Only a copy of this register is kept: one without the server's id would leave the page with no
  // register to act on.
  if (const auto found = reply->find("register"); found != reply->end() && found->is_object()) {
    Register sent = Register::fromJson(*found);
    // before.id holds a value at this point, so a copy whose id is absent compares unequal and is
    // dropped, as is one of a different register.
    if (sent.id == before.id) _rememberRegister(std::move(sent));
  }
  // Called after every successful tool, whether or not the reply contained a register.
  changed();
  ui::spawnFor(*this, _refreshMetrics(), "reading the offline queue");
  // The evidence title chooses the form of the report: without one, a snack bar message made from
  // the reply and the fallback; with one, a dialog that is awaited.
  if (evidenceTitle.empty()) {
    showSnack(fiscal::toolMessage(*reply, fallback));
  } else {
    co_await _showMraEvidence(evidenceTitle, *reply);
    // No value here, unlike the empty text after the request itself: the tool did run, and only
    // the sheet went away while its evidence was open.
    if (!alive.alive()) co_return std::nullopt;
  }
  setState([&] { toolRunning_ = false; });
  co_return std::nullopt;
}

// Asks for one line of text. Continue and the enter key both return it trimmed, possibly empty;
// Cancel returns no value, which lets the caller tell a blank answer from a withdrawn one.
async::Task<std::optional<std::string>> RegisterDetailsSheet::_promptMraText(std::string hint, std::string label, std::string title) {
  auto form = std::make_shared<PromptForm>();
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 520, .desktopHeightFactor = 0.58, .mobileHeightFactor = 0.58};
  ui::OverlayBuilder content = [form, hint, label, title](ui::BuildContext&) -> ui::Node {
    // The nested builder supplies a context from inside the dialog, which closePopup needs in
    // order to close this dialog with its answer.
    return ui::Builder{.builder = [form, hint, label, title](ui::BuildContext& b) -> ui::Node {
      auto submit = [&b, form] { ui::closePopup(b, trimText(form->field.text())); };
      return ui::AlertDialog{
          .title = title,
          .content = ui::TextField{.key = "mra-prompt-field", .controller = &form->field, .label = label, .hint = hint, .autofocus = true,
                                   .onSubmitted = [&b, form](const std::string&) { ui::closePopup(b, trimText(form->field.text())); }},
          .actions = {ui::Button{.key = "mra-prompt-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                                 .onPressed = [&b] { ui::closePopup(b); }},
                      ui::Button{.key = "mra-prompt-continue", .label = "Continue", .onPressed = submit}}};
    }};
  };
  co_return co_await ui::showResponsiveDialog<std::string>(context(), options, std::move(content));
}

// Prompts for one value, then turns it into a ToolCall and runs it. The prompt closes before the
// tool starts, so after a failure the text has to be typed again.
async::Task<void> RegisterDetailsSheet::_runPromptedTool(std::string title, std::string label, std::string hint,
                                                         std::function<ToolCall(std::string)> operation, std::string fallback) {
  const auto alive = lifetime();
  if (!_register().id) co_return;
  const auto answer = co_await _promptMraText(hint, label, title);
  if (!alive.alive() || !answer) co_return;
  // Refused after the prompt has closed, by message, using the field's label: "Buyer TIN" gives
  // "Buyer TIN is required."
  if (answer->empty()) {
    showSnack(label + " is required.", true);
    co_return;
  }
  co_await _runMraTool(operation(*answer), std::move(fallback));
}

// Opens the dialog and gives it a function that sends the request. The dialog calls it while still
// open, so a failed try can be corrected and repeated without typing everything again.
async::Task<void> RegisterDetailsSheet::_cancelFiscalReceipt() {
  if (!_register().id) co_return;
  SaveOf<Cancellation> send = [this](Cancellation input) -> async::Task<std::optional<std::string>> {
    // The input is captured by value, so the strings stay valid for as long as the ToolCall
    // exists.
    ToolCall cancel = [input](RegistersNotifier& n, std::int64_t id, std::exception_ptr* failure) {
      return n.cancelRegisterMraEisReceipt(id, input.receipt, input.reason, input.documents, failure);
    };
    std::string noEvidenceTitle;
    // The final true marks this as a write, so a failure with an unknown outcome is worded as
    // such. The empty evidence title makes a success appear as a snack bar message.
    co_return co_await _sendMraTool(std::move(cancel), "MRA EIS receipt cancellation request submitted.",
                                    std::move(noEvidenceTitle), true);
  };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 620, .desktopHeightFactor = 0.72, .mobileHeightFactor = 0.72};
  ui::OverlayBuilder content = [send](ui::BuildContext&) -> ui::Node {
    return ui::view<CancellationDialog>(CancellationDialogProps{.send = send});
  };
  // The dialog's result is not used: success and failure have already been reported by
  // _sendMraTool.
  co_await ui::showResponsiveDialog<bool>(context(), options, std::move(content));
}

// Shows the last fiscal sale contained in a reply. The evidence is extracted once, before the
// dialog opens, and copied into the builders, so rebuilding does not go through the reply again.
async::Task<void> RegisterDetailsSheet::_showMraEvidence(std::string title, json reply) {
  const fiscal::Evidence evidence = fiscal::evidenceOf(reply);
  ui::DialogOptions options{.width = 560};
  ui::OverlayBuilder content = [evidence, title](ui::BuildContext&) -> ui::Node {
    return ui::Builder{.builder = [evidence, title](ui::BuildContext& b) -> ui::Node {
      using namespace ui;
      Nodes lines{Text{.text = title, .style = {.size = 18, .weight = 700}}};
      // The invoice number decides whether there is a transaction to show. Without one, the other
      // figures are left out and the remark, if any, takes their place.
      if (!evidence.invoiceNumber.empty()) {
        lines.push_back(Text{.key = "mra-evidence-invoice", .spans = {{.text = "Fiscal invoice: "}, {.text = evidence.invoiceNumber, .style = {.weight = 700}}}});
        lines.push_back(Text{.text = "Submitted: " + evidence.submitted});
        lines.push_back(Text{.text = "Buyer TIN: " + evidence.buyerTin});
        lines.push_back(Text{.text = "Invoice total: " + evidence.invoiceTotal});
        lines.push_back(Text{.text = "Total VAT: " + evidence.totalVat});
        // An empty offline signature is stated outright as an online sale, so the line is never
        // left blank.
        lines.push_back(Text{.text = evidence.offlineSignature.empty() ? "Offline signature: none (recorded as an online sale)"
                                                                       : "Offline signature: " + evidence.offlineSignature});
      } else {
        lines.push_back(Text{.key = "mra-evidence-none",
                             .text = "MRA returned no transaction." + (evidence.remark.empty() ? std::string() : " " + evidence.remark),
                             .style = {.weight = 700}});
      }
      lines.push_back(Text{.text = "Raw MRA response", .style = {.weight = 600}});
      // Added in both cases, so the full reply can be read and copied even when no transaction was
      // recognised in it.
      lines.push_back(Text{.key = "mra-evidence-raw", .text = evidence.rawJson, .style = {.family = "monospace", .size = 12}, .selectable = true});
      // Just the lines scroll: the Close button sits outside the scrolling part, so a long raw
      // reply cannot push it out of reach.
      return Dialog{.child = Column{
                        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {Flexible{.child = Scroll{.padding = EdgeInsets::all(20),
                                                              .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                              .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}},
                                     Box{.padding = EdgeInsets::only(20, 0, 20, 16),
                                         .child = Row{.mainAxisAlignment = MainAxisAlignment::end,
                                                      .children = {Button{.key = "mra-evidence-close", .label = "Close",
                                                                          .onPressed = [&b] { ui::closePopup(b); }}}}}}}};
    }};
  };
  co_await ui::showDialog<bool>(context(), options, std::move(content));
}
