/*
 * Shows the recorded owner, grant and tax entries with totals and a filter, and lets users with
 * the right record, import or cancel them. The page, its record dialog and its cancel flow share
 * `ownerTaxEntriesProvider`: each write goes to the repository and then invalidates that provider,
 * so the list is read again instead of being patched in place. The work runs in coroutines started
 * with `spawnFor`; after each wait they test the lifetime taken beforehand, because the page or
 * dialog may have closed meanwhile. Busy flags that are set before the wait keep a second tap from
 * starting the same work twice.
 */
#include "screens/accounting/owner_tax_screen.hpp"

#include <any>
#include <exception>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/accounting_providers.hpp"
#include "providers/auth_provider.hpp"
#include "providers/owner_tax_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/owner_tax_rules.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/header_card_page.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"
#include "ui/router_view.hpp"

using namespace ui;

namespace {

const ScreenRegistration<OwnerTaxScreen> kOwnerTaxScreen{ScreenModule::accounting};

using tones::kRed;

// The date picker offers no day before this one.
Date earliestAdjustmentDay() { return Date{std::chrono::year{2015}, std::chrono::January, std::chrono::day{1}}; }

}  // namespace

// ---- entry tile ----

Node _EntryTile::build(BuildContext& context) const {
  // A cancelled entry keeps its place and its amount, but its description is struck through and it
  // loses the cancel button. The button also needs `onCancel`, which the page leaves empty for
  // users without the cancel right.
  const KitTones tones = kitTones(context.theme());
  const OwnerTaxKindLook look = ownerTaxKindLook(entry.kind);
  Nodes trailing{Text{.text = PriceFormatter::format(entry.amount), .style = {.weight = 800, .color = tones.strong}}};
  if (!entry.isCancelled() && onCancel) {
    // The handler holds its own copies of the callback and the entry, because it may run after
    // this short-lived tile value is gone.
    const auto cancel = onCancel;
    trailing.push_back(IconButton{.key = "owner-tax-cancel-" + std::to_string(entry.id),
                                  .icon = "undo",
                                  .onPressed = [cancel, entry = entry] { cancel(entry); },
                                  .tooltip = "Cancel"});
  }
  return Box{.key = key,
             .padding = EdgeInsets::symmetric(14, 10),
             .color = tones.surface,
             .border = {.color = tones.border, .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 12,
                          .children = {Box{.width = 40.0, .height = 40.0, .alignment = alignment::center,
                                           .color = look.color.withOpacity(0.12), .radius = BorderRadius::all(20),
                                           .child = Icon{.name = look.icon, .size = 20, .color = look.color}},
                                       Expanded{.child = Column{
                                                    .gap = 2,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = entry.description,
                                                                      .style = {.weight = 700, .color = tones.strong,
                                                                                .strikethrough = entry.isCancelled()},
                                                                      .maxLines = 2, .ellipsis = true},
                                                                 Text{.text = ownerTaxSubtitle(entry),
                                                                      .style = {.size = 12, .color = tones.muted},
                                                                      .maxLines = 2, .ellipsis = true}}}},
                                       Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}};
}

// ---- record dialog ----

void _RecordAdjustmentDialog::initState() {
  // The dialog opens on the kind the page was filtered by. The date starts as the present moment,
  // time of day included, and becomes a local midnight once a day is picked.
  kind_ = props().initialKind;
  date_ = wallClockNow();
}

// Lets the user pick the entry's day, from the earliest allowed day up to today; later days are
// not offered.
async::Task<void> _RecordAdjustmentDialog::pickDate() {
  const auto alive = lifetime();
  const Date today = localDateOf(wallClockNow());
  const DatePickerOptions options{.initial = localDateOf(date_), .first = earliestAdjustmentDay(), .last = today,
                                  .title = "Date"};
  const std::optional<Date> picked = co_await showDatePicker(context(), options);
  // The lifetime is tested first, since the dialog can close while the picker is open. No picked
  // day means the picker was dismissed, and the old date stays.
  if (!alive || !picked) co_return;
  setState([&] { date_ = localMidnight(*picked); });
}

// Rebuilds the form from the current fields. What is missing and whether an account is needed are
// worked out anew on each build, so the hint, the account field and the Post button follow the
// inputs without any state of their own.
Node _RecordAdjustmentDialog::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // Party and reference are left out because `adjustmentMissing` does not look at them; `save`
  // gathers the full set.
  const AdjustmentInputs inputs{.kind = kind_, .outcome = outcome_, .account = account_, .date = date_,
                                .amountText = amount_.text(), .description = description_.text()};
  const std::optional<std::string> missing = adjustmentMissing(inputs);
  const bool needsAccount = adjustmentNeedsAccount(kind_, outcome_);
  // The typed text lives in the controllers, so there is no field to assign. The empty `setState`
  // only makes the form check itself again, which is why just the amount and the description use
  // it.
  const auto rebuild = [this](const std::string&) { setState(); };

  std::vector<DropdownOption> kinds;
  for (const auto& [value, label] : kOwnerTaxKinds) kinds.push_back({.value = std::string(value), .label = std::string(label)});
  Nodes fields{
      Dropdown{.key = "owner-tax-kind",
               .value = kind_,
               .options = std::move(kinds),
               .onChanged = [this](const std::optional<std::string>& value) {
                 // An emptied choice is ignored, so there is always a kind. The chosen account and
                 // outcome survive a change of kind, and `adjustmentDraft` drops an account that
                 // no longer applies.
                 if (value) setState([&] { kind_ = *value; });
               },
               .label = "Adjustment type",
               .enabled = !saving_},
      Text{.text = adjustmentHelp(kind_), .style = {.size = 12, .color = tones.muted}},
      Row{.gap = 12,
          .crossAxisAlignment = CrossAxisAlignment::end,
          .children = {Expanded{.child = Column{.gap = 4,
                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.text = "Date", .style = {.size = 12, .color = tones.muted}},
                                                             Button{.key = "owner-tax-date",
                                                                    .label = isoDateAsText(formatLocalDate(date_)),
                                                                    .icon = "calendar_today",
                                                                    .variant = ButtonVariant::outlined,
                                                                    .onPressed = [this] { spawnFor(*this, pickDate(), "adjustment date"); },
                                                                    .enabled = !saving_,
                                                                    .expand = true}}}},
                       Expanded{.child = TextField{.key = "owner-tax-amount", .controller = &amount_, .label = "Amount *",
                                                   .enabled = !saving_, .autofocus = true, .action = TextInputAction::next,
                                                   .onChanged = rebuild}}}},
      TextField{.key = "owner-tax-description", .controller = &description_, .label = "Description *",
                .enabled = !saving_, .action = TextInputAction::next, .onChanged = rebuild},
      TextField{.key = "owner-tax-party", .controller = &party_, .label = adjustmentPartyLabel(kind_), .enabled = !saving_,
                .action = TextInputAction::next}};
  // Only withholding tax asks where the money went. With "receivable" the account field below
  // disappears; with "payment" it comes back, holding any earlier choice.
  if (kind_ == "withholding_tax") {
    fields.push_back(Dropdown{.key = "owner-tax-outcome",
                              .value = outcome_,
                              .options = {{.value = "receivable", .label = "The customer paid us less than the invoice"},
                                          {.value = "payment", .label = "It was paid from one of our accounts"}},
                              .onChanged = [this](const std::optional<std::string>& value) {
                                if (value) setState([&] { outcome_ = *value; });
                              },
                              .label = "What happened to the money",
                              .enabled = !saving_});
  }
  if (needsAccount) {
    // The accounts are watched only while the field is on show. A loaded list is used first;
    // without one, the note tells a failed load from one still running.
    const auto& accounts = watch(accountingAccountsProvider);
    std::vector<DropdownOption> choices;
    std::string note;
    if (const auto* list = accounts.valueOrNull()) {
      for (const auto& account : *list) {
        // Only active cash or bank accounts can be chosen. One flagged as both is labelled "Cash".
        if (!account.isActive || !(account.isCashAccount || account.isBankAccount)) continue;
        choices.push_back({.value = std::to_string(account.id), .label = account.code + " - " + account.name,
                           .subtitle = account.isCashAccount ? "Cash" : "Bank"});
      }
      if (choices.empty()) note = "No cash or bank accounts yet - add one in the chart of accounts";
    } else if (accounts.hasError()) {
      note = "Could not load your accounts - pull to refresh";
    } else {
      note = "Loading your accounts...";
    }
    fields.push_back(SearchableDropdownField{
        .key = "owner-tax-account",
        .options = std::move(choices),
        .value = account_ ? std::optional<std::string>(std::to_string(*account_)) : std::nullopt,
        .onChanged = [this](const std::optional<std::string>& value) {
          // Clearing the field keeps the previous account. The option values are ids written with
          // `std::to_string`, so `std::stoll` reads back the same number.
          setState([&] {
            if (value) account_ = std::stoll(*value);
          });
        },
        .labelText = adjustmentMoneyLeaves(kind_) ? "Paid from *" : "Received into *",
        .searchHintText = "Search cash and bank accounts",
        .enabled = !saving_});
    if (!note.empty()) fields.push_back(Text{.text = note, .style = {.size = 12, .color = tones.muted}, .maxLines = 2});
  }
  fields.push_back(TextField{.key = "owner-tax-reference", .controller = &reference_, .label = "Reference (optional)",
                             .enabled = !saving_});
  // A failed post takes the place of the missing-input hint. The error stays while the user edits
  // and is cleared when the next save begins.
  if (error_) {
    fields.push_back(Text{.key = "owner-tax-error", .text = *error_, .style = {.color = kRed}});
  } else if (missing) {
    fields.push_back(Text{.key = "owner-tax-missing", .text = *missing, .style = {.size = 12, .color = tones.muted}});
  }
  // Cancel closes with false, which `record` treats as nothing posted. Post is disabled while
  // something is missing or a post is running.
  Nodes actions{Button{.key = "owner-tax-dialog-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                Button{.key = "owner-tax-post", .label = "Post adjustment",
                       .onPressed = [this] { spawnFor(*this, save(), "post adjustment"); },
                       .enabled = !saving_ && !missing, .loading = saving_}};
  // The last argument is a second way into `save` that does not pass through the Post button and
  // its disabled state, so `save` repeats both checks itself.
  Node body = SizedBox{.width = 520.0,
                       .child = formDialogBody(context, "", "Record finance adjustment",
                                               Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                                               std::move(actions), std::nullopt,
                                               [this] { spawnFor(*this, save(), "post adjustment"); })};
  // Escape cancels like "Cancel", and like it does nothing while the entry is being posted.
  return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context(), false); });
}

// Posts the entry once. The inputs are checked and turned into a draft, `key_` supplies the key
// for that content, the repository creates the entry, and the outcome is handed back to `key_`.
// Success closes the dialog; a failure leaves it open with its fields and a message.
async::Task<void> _RecordAdjustmentDialog::save() {
  // A local of the coroutine, so it lasts across the awaited create and ends on whichever path
  // returns.
  const ui::PopupHold heldOpen(context());
  // `saving_` is set before the first wait, so a second tap or submit during the post ends here.
  if (saving_) co_return;
  const AdjustmentInputs inputs{.kind = kind_, .outcome = outcome_, .account = account_, .date = date_,
                                .amountText = amount_.text(), .description = description_.text(),
                                .party = party_.text(), .reference = reference_.text()};
  if (adjustmentMissing(inputs)) co_return;
  const auto alive = lifetime();
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  auto repository = read(ownerTaxRepositoryProvider);
  // The draft comes first because the content is taken from its trimmed texts, and the content has
  // to be finished before the draft is moved into `create`.
  OwnerTaxDraft draft = adjustmentDraft(inputs);
  // The date goes in as a calendar day, not a moment. An entry opened today at 14:30 and then set
  // to today by the picker moves to midnight, yet its content is the same and does not count as
  // changed.
  const nlohmann::json content{{"kind", draft.kind}, {"date", formatIsoDate(localDateOf(draft.date))}, {"description", draft.description},
                               {"account", draft.moneyAccount ? nlohmann::json(*draft.moneyAccount) : nlohmann::json()},
                               {"offset", draft.offset}, {"amount", draft.amount}, {"party", draft.party}, {"reference", draft.reference}};
  const WriteKey::Attempt attempt = key_.attempt(content);
  if (attempt.readBackFirst) {
    // The earlier entry may have been posted: a changed one is not sent until that is known.
    invalidate(ownerTaxEntriesProvider);
    // Nothing has been sent on this path. `saving_` was already set, so it has to be cleared here
    // or the fields and buttons would stay disabled.
    setState([&] {
      saving_ = false;
      error_ = kCreateMayHaveBeenRecorded;
    });
    co_return;
  }
  state::Container& providers = container();
  std::exception_ptr failure;
  // The exception is kept instead of handled at once, so both results pass through the same steps
  // below; an empty pointer means the entry was created.
  try {
    co_await repository->create(std::move(draft), attempt.key);
  } catch (...) {
    failure = std::current_exception();
  }
  // `key_` belongs to the dialog, so it is touched only while the dialog lives. It is told the
  // outcome before the dialog can close, as the next attempt depends on it.
  if (alive) key_.settle(failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
  // A successful post has to leave here: the lines below read `failure` as a real exception.
  if (!alive || closedOnSuccess(context(), failure)) co_return;
  // Perhaps posted: the list behind the dialog shows whether it was, while the dialog keeps the entry.
  if (writeOutcomeOf(failure) == WriteOutcome::unknown) providers.invalidate(ownerTaxEntriesProvider);
  setState([&] {
    saving_ = false;
    error_ = _accountingWriteError(failure);
  });
}

// ---- page ----

Node OwnerTaxScreen::build(BuildContext& context) {
  // The pointer leads into the watched sign-in state and is used only within this call. Watching
  // that state rebuilds the page, and so its buttons, when the user changes.
  const OwnerTaxRights rights = ownerTaxRights([&]() -> const User* {
    const auto& auth = watch(authProvider);
    return auth.user ? &*auth.user : nullptr;
  }());
  Nodes actions;
  // Import and Record hang on the same right; Refresh is offered to everyone.
  if (rights.record) {
    actions.push_back(PageActionButton{.key = "owner-tax-import", .icon = "upload", .label = "Import",
                                       .tooltip = std::string("Import from Excel"),
                                       .onPressed = [this] { spawnFor(*this, openImport(), "owner tax import"); }});
  }
  actions.push_back(WorkspaceRefreshButton{.key = "owner-tax-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this] { invalidate(ownerTaxEntriesProvider); }});
  // Stays an empty node for users who may not record.
  Node floating;
  if (rights.record) {
    floating = FloatingActionButton{.key = "owner-tax-record", .icon = "add", .label = "Record",
                                    .onPressed = [this] { spawnFor(*this, record(), "record adjustment"); }};
  }
  return HeaderCardPage{.key = "owner-tax-page",
                        .title = "Owner, Grants & Tax Adjustments",
                        .actions = std::move(actions),
                        .body = body(context, rights.cancel),
                        .floatingButton = std::move(floating)};
}

// Builds the page content for the state of the load. Once there is a list it shows the help, the
// totals, the filter chips and the entries that pass the filter.
Node OwnerTaxScreen::body(BuildContext& context, bool mayCancel) {
  const auto& entries = watch(ownerTaxEntriesProvider);
  // The list is tested before the error, so entries that are available are shown even if an error
  // stands beside them. Without a list, an error shows its message and anything else shows the
  // skeleton.
  const std::vector<OwnerTaxEntry>* list = entries.valueOrNull();
  if (!list) {
    if (entries.hasError()) {
      return EmptyView{.key = "owner-tax-load-error", .icon = "error_outline", .title = "Could not load finance adjustments",
                       .message = _accountingError(entries.error())};
    }
    return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  }
  const KitTones tones = kitTones(context.theme());
  // The totals cover the whole list, not the filtered part, so the tiles keep their figures when
  // the filter changes.
  const auto totals = ownerTaxTotals(*list);
  std::vector<KpiTile> tiles;
  std::vector<std::pair<std::string, std::string>> chips{{"all", "All"}};
  // One index ties the kind, its total, its tile and its chip together, relying on
  // `ownerTaxTotals` using the same order. Tapping a tile sets the filter, and the "All" chip
  // lifts it again.
  for (std::size_t i = 0; i < kOwnerTaxKinds.size(); ++i) {
    const std::string kind(kOwnerTaxKinds[i].first);
    const OwnerTaxKindLook look = ownerTaxKindLook(kind);
    tiles.push_back({.label = std::string(kOwnerTaxKinds[i].second), .value = PriceFormatter::format(totals[i]),
                     .icon = look.icon, .color = look.color,
                     .onTap = [this, kind] { setState([&] { filter_ = kind; }); }});
    chips.emplace_back(kind, std::string(kOwnerTaxKinds[i].second));
  }
  Nodes children{
      ExpansionPanel{.key = "owner-tax-help",
                     .title = "Money in or out that is not a sale or an expense, so it does not change your profit.",
                     .subtitle = "What goes here?",
                     .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = {
                                         Text{.text = "• Owner drawing - the owner takes money for personal use (school fees, a family bill).",
                                              .style = {.color = tones.strong}},
                                         Text{.text = "• Owner contribution - the owner puts their own money in (to start up or cover a shortfall).",
                                              .style = {.color = tones.strong}},
                                         Text{.text = "• Grant received - funding from a donor or programme.", .style = {.color = tones.strong}},
                                         Text{.text = "• Withholding tax - a customer kept back part of your payment for tax; keep the "
                                                      "certificate, MRA owes it to you.",
                                              .style = {.color = tones.strong}}}}},
      KpiGrid{.key = "owner-tax-totals", .items = std::move(tiles), .columns = 4},
      ChoiceChipRow{.key = "owner-tax-filter", .options = std::move(chips), .selected = filter_,
                    .onChanged = [this](const std::string& value) { setState([&] { filter_ = value; }); }}};
  // Left empty without the cancel right; the tile tests this before it adds its button.
  std::function<void(const OwnerTaxEntry&)> onCancel;
  if (mayCancel) onCancel = [this](const OwnerTaxEntry& entry) { spawnFor(*this, cancelEntry(entry), "cancel adjustment"); };
  // Counts the entries that passed the filter, not the whole list. Three drawings under the grants
  // filter give 0, so the empty message appears there too.
  std::size_t shown = 0;
  for (const auto& entry : *list) {
    if (!ownerTaxPasses(entry, filter_)) continue;
    ++shown;
    children.push_back(_EntryTile{.key = "owner-tax-entry-" + std::to_string(entry.id), .entry = entry, .onCancel = onCancel});
  }
  if (shown == 0) {
    children.push_back(Center{.child = Box{.padding = EdgeInsets::all(24),
                                           .child = Text{.key = "owner-tax-nothing", .text = "Nothing recorded yet.",
                                                         .style = {.color = tones.muted}}}});
  }
  return WorkspaceRefreshIndicator{
      .key = "owner-tax-refresh-area",
      .onRefresh = [this] { invalidate(ownerTaxEntriesProvider); },
      .child = Scroll{.padding = EdgeInsets::only(16, 8, 16, 16),
                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
}

// Opens the import wizard and waits until it is left. Without a router there is nowhere to go and
// nothing happens.
async::Task<void> OwnerTaxScreen::openImport() {
  const auto alive = lifetime();
  auto* router = routerOf(context());
  if (!router) co_return;
  const std::any result = co_await router->push("/accounting/owner-tax/import");
  if (!alive) co_return;
  // The pointer form of `any_cast` gives null for an empty result or another type instead of
  // throwing, so leaving the wizard without a result is simply no import.
  const bool* imported = std::any_cast<bool>(&result);
  if (imported && *imported) invalidate(ownerTaxEntriesProvider);
}

// Opens the record dialog and, once it closes with true, reloads the list and confirms the
// posting. The dialog does the posting itself; the page only learns the result.
async::Task<void> OwnerTaxScreen::record() {
  // Keeps a second tap from stacking another dialog on the first. The flag is lowered as soon as
  // the dialog closes, whatever its result.
  if (recording_) co_return;
  recording_ = true;
  const auto alive = lifetime();
  // "all" is a filter and not a kind, so it is replaced by a drawing. With the filter on
  // "grant_received" the dialog opens on that kind.
  _RecordAdjustmentDialogProps props{.initialKind = filter_ == "all" ? std::string("owner_drawing") : filter_};
  auto builder = withOpenerScopes(context(), [props](BuildContext&) -> Node {
    return view<_RecordAdjustmentDialog>(props, "owner-tax-record-dialog");
  });
  // A tap beside the dialog does not close it, so a half-typed entry is not lost that way.
  ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 560.0};
  const std::optional<bool> posted = co_await showResponsiveDialog<bool>(context(), options, builder);
  if (!alive) co_return;
  recording_ = false;
  // A dialog closed without a result counts the same as one closed with false.
  if (!posted.value_or(false)) co_return;
  invalidate(ownerTaxEntriesProvider);
  AppSnackBar::showSuccess(context(), "Adjustment posted to the ledger");
}

// Asks for confirmation and then cancels one entry. The entry is taken by value because the list
// it came from may be replaced while the coroutine waits.
async::Task<void> OwnerTaxScreen::cancelEntry(OwnerTaxEntry entry) {
  // The guard is kept per entry: two different entries can be cancelled side by side, but the same
  // one cannot be started twice.
  if (cancelling_.contains(entry.id)) co_return;
  cancelling_.insert(entry.id);
  const auto alive = lifetime();
  const std::string title = "Cancel " + entry.entryNumber + "?";
  // The buttons close the popup through the context handed to the builder, the dialog's own, and
  // pass the answer back as the result.
  auto builder = [title](BuildContext& inside) -> Node {
    return AlertDialog{.title = title,
                       .content = Text{.text = "It is reversed in the books. Record it again if it was wrong."},
                       .actions = {Button{.key = "owner-tax-cancel-back", .label = "Back", .variant = ButtonVariant::text,
                                          .onPressed = [&inside] { closePopup(inside, false); }},
                                   Button{.key = "owner-tax-cancel-confirm", .label = "Cancel entry",
                                          .onPressed = [&inside] { closePopup(inside, true); }}}};
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440.0};
  const std::optional<bool> confirmed = co_await showResponsiveDialog<bool>(context(), options, builder);
  if (!alive) co_return;
  // Backing out has to remove the id, or this entry could not be cancelled again for as long as
  // the page lives.
  if (!confirmed.value_or(false)) {
    cancelling_.erase(entry.id);
    co_return;
  }
  // The entry's id as text names this decision; `attempt` and `settle` must get the same text so
  // that the outcome reaches the key that was used.
  const std::string decision = std::to_string(entry.id);
  const std::string key = cancelKeys_.attempt(decision);
  auto repository = read(ownerTaxRepositoryProvider);
  // Fetched before the wait because the reload below runs even when the page has been left, and
  // `this` may not be used then.
  auto& providers = container();
  std::exception_ptr failure;
  try {
    co_await repository->cancel(entry.id, key);
  } catch (...) {
    failure = std::current_exception();
  }
  // This comes before the lifetime test on purpose: other views of the entries need the new state
  // too. A failure reloads them only when it may have left the shown list out of date.
  if (!failure || failureLeavesPageStale(failure)) providers.invalidate(ownerTaxEntriesProvider);
  if (!alive) co_return;
  // From here on the page's own members are used, so it must still exist. The id is freed after
  // success and failure alike, which lets a failed cancel be tried again.
  cancelling_.erase(entry.id);
  cancelKeys_.settle(decision, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
  // Only a failure gets a message; after a success the reloaded list is the sign that it worked.
  if (failure) {
    AppSnackBar::showError(context(), _accountingWriteError(failure));
    co_return;
  }
}
