/*
 * Draws the page of one customer and carries out its edit, delete, points, note, interaction and
 * blacklist actions. The page watches the customer's provider and shows content, an error with a
 * retry, or a skeleton; the header actions depend on permissions. An action opens a dialog, sends
 * its write through the shared customers notifier, and then invalidates the provider whose data
 * changed, which makes the page read again. The points, note and interaction dialogs send while
 * they are open and close once the write went through, whereas the delete and blacklist dialogs
 * only return an answer that the page sends afterwards. Since the page can go away during an
 * await, each action takes a lifetime token first and checks it before touching the page again.
 */
#include "screens/customers/customer_details_screen.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_detail_rules.hpp"
#include "screens/customers/customer_form_dialog.hpp"
#include "screens/customers/customer_form_screen.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

// The bound is fixed at 6: a seventh entry does not compile until it is raised, and fewer entries
// would leave blank sections at the end.
const CustomerDetailSection kCustomerDetailSections[6] = {
    {"overview", "Overview", "info_outline"}, {"addresses", "Addresses", "location_on"},
    {"contacts", "Contacts", "contact_phone"}, {"loyalty", "Loyalty", "card_giftcard"},
    {"interactions", "Interactions", "chat"},  {"notes", "Notes", "note"},
};

namespace {

// Whether the notifier's last write failed with its answer lost, so that it may have been made.
bool writeMayHaveBeenRecorded(const customer_provider::CustomersNotifier& notifier) {
  // The match is on the exact text, so a write with no error, or with another error, counts as
  // surely not made. The callers use this to choose the message and to decide whether the customer
  // must be read again.
  return notifier.lastWrite().error() == std::optional<std::string>(kMayHaveBeenRecorded);
}

using json = nlohmann::json;
using customer_provider::customerDetailsProvider;
using customer_provider::customerInteractionsProvider;
using customer_provider::customerNotesProvider;
using customer_provider::customersProvider;
using customer_provider::CustomersNotifier;

using tones::kRed;
using tones::kGreen;
using tones::kWhite;

// Built when the program starts, as a constant at namespace scope. A request without a customerId
// opens the page with id 0 instead of failing here.
const ScreenRegistration<CustomerDetailsScreen> kCustomerDetailsScreen{
    ScreenModule::customers,
    [](const ScreenRequest& r) { return ui::view<CustomerDetailsScreen>(CustomerDetailsScreenProps{.customerId = r.id("customerId").value_or(0)}); }};

// Turns a table of wire names and labels into dropdown options, in the table's order. The option's
// value is the wire name, so what the dropdown reports can go into the JSON unchanged. Both texts
// are copied, so the options do not depend on the table's storage.
template <typename Table>
std::vector<ui::DropdownOption> optionsOf(const Table& table) {
  std::vector<ui::DropdownOption> options;
  for (const auto& entry : table.entries()) options.push_back({.value = std::string(entry.wire), .label = std::string(entry.label)});
  return options;
}

// Closes the popup without a value, which the page's actions take as cancelled. The handler keeps
// a reference to the context, so the context has to outlive the button.
ui::Node cancelButton(ui::BuildContext& context, const std::string& key) {
  return ui::Button{.key = key, .label = "Cancel", .variant = ui::ButtonVariant::text, .onPressed = [&context] { ui::closePopup(context); }};
}

// A text entry of a dialog whose message shows once it was typed in or its dialog was confirmed.
struct DialogText {
  // The controller holds the text itself, so the dialogs read the entry from here when they check
  // and when they send.
  ui::TextController text;
  bool touched = false;

  explicit DialogText(std::string initial = {}) : text(std::move(initial)) {}
  // An error that exists is held back until the entry was touched or a confirm was tried. With
  // touched and tried both false, an error "x" gives "", and with either of them true it gives
  // "x". An entry without an error gives "" in every case.
  std::string shown(const std::optional<std::string>& error, bool tried) const { return touched || tried ? error.value_or("") : ""; }
};

// The dialogs that add to the customer (points, a note, an interaction) send while they stay open: a
// failure is said inside the dialog above its buttons (the page's messages lie under it), what was entered
// stays, and the dialog closes with true once the write went through.
struct AddDialogProps {
  // Takes the entered values as JSON and answers with no text on success, or with the failure to
  // show inside the dialog.
  SheetSave save = {};
};

// A write of the customer list state: none once it went through, else the state's failure (after a lost
// answer, that it may have been recorded), and `reread` runs, for a write whose answer was lost may have
// been made.
template <typename Written>
async::Task<std::optional<std::string>> writtenOrFailure(std::shared_ptr<CustomersNotifier> notifier, async::Task<Written> write,
                                                         std::function<void()> reread, std::string fallback) {
  // The parameters are taken by value, so the coroutine's own shared pointer keeps the notifier
  // alive during this wait, even if the page and its dialog are gone by then. Only the truth of
  // the result counts, which lets writes with different result types share this function.
  const Written written = co_await std::move(write);
  if (static_cast<bool>(written)) co_return std::nullopt;
  // Runs after each failure, not just after a lost answer, so callers must pass a function that
  // copes with being called when nothing changed and when the page has gone.
  reread();
  // The notifier is asked only now, after the write has finished, because the reason for the
  // failure is kept there and not in the result.
  co_return customerWriteFailure(*notifier, fallback);
}

// The actions of an add dialog: Cancel, then `label` that runs `onAdd` unless a save is on its way.
ui::Node addActions(ui::BuildContext& context, const std::string& prefix, const std::string& label, bool saving,
                    std::function<void()> onAdd) {
  // The prefix keeps the button keys apart between dialogs: "customer-note" gives
  // "customer-note-cancel" and "customer-note-add". Cancel is disabled during a save, so this
  // button cannot close the dialog while its write is under way.
  return ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min,
                 .children = {ui::Button{.key = prefix + "-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                                         .onPressed = [&context] { ui::closePopup(context); }, .enabled = !saving},
                              ui::Button{.key = prefix + "-add", .label = label, .onPressed = [saving, onAdd = std::move(onAdd)] {
                                           // The flag is a copy from the build that made this
                                           // button, so the dialog must rebuild when a save starts
                                           // or ends for it to be right.
                                           if (!saving) onAdd();
                                         },
                                         .loading = saving}}};
}

// ---- add points ----

struct PointsDialogProps {
  std::string name = {};
  // A figure from the moment the dialog was opened. It is only displayed; the new total is not
  // worked out here.
  std::int64_t currentPoints = 0;
  SheetSave save = {};  // sends {"points", "description"}
};

// Closes with the number of points added instead of true, so that the page can name the amount in
// its message. The state of the save and its failure text come from the base class.
class PointsDialog final : public SaveSheet<PointsDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // Both messages are worked out again from the current text at each build, so there is no
    // stored error that could fall behind what was typed. The change handlers need only mark the
    // field as touched and cause a rebuild.
    const auto pointsError = this->pointsError();
    const auto descriptionError = this->descriptionError();
    Node content = Column{
        .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Text{.spans = {{.text = "Current points: "},
                                    {.text = std::to_string(props().currentPoints), .style = {.weight = 700}}}},
                     TextField{.key = "customer-points-field", .controller = &points_.text, .label = "Points to add *",
                               .error = points_.shown(pointsError, tried_), .prefixIcon = "card_giftcard", .autofocus = true,
                               .onChanged = [this](const std::string&) { setState([&] { points_.touched = true; }); }},
                     TextField{.key = "customer-points-description", .controller = &description_.text, .label = "Description",
                               .error = description_.shown(descriptionError, tried_),
                               .onChanged = [this](const std::string&) { setState([&] { description_.touched = true; }); }}}};
    // The add action is passed twice, once for the button and once for Enter in a field. The note
    // and interaction dialogs, whose text fields take several lines, pass no Enter action.
    return formDialogBody(context, "card_giftcard", "Add Points for " + props().name, std::move(content),
                          {addActions(context, "customer-points", "Add Points", saving_, [this] { add(); })},
                          failureNotice(context, "customer-points-error", failure_), [this] { add(); });
  }

 private:
  // Uses the same parser as add(), so an entry without an error here is one that can be sent.
  std::optional<std::string> pointsError() const {
    if (customer_detail::pointsOf(points_.text.text())) return std::nullopt;
    return std::string(customer_detail::kPointsMessage);
  }
  std::optional<std::string> descriptionError() const {
    return customer_detail::optionalText(description_.text.text(), "Description", 255);
  }
  // "Add Points", and Enter in a field: nothing while the points are being added, or with an entry amiss.
  void add() {
    // Enter reaches this method without going through the button, so the button's own check is not
    // enough to stop a second grant while the first is on its way.
    if (saving_) return;
    // Set before the check so that a confirm with an untouched field shows its message; otherwise
    // the dialog would refuse without saying why.
    setState([&] { tried_ = true; });
    if (pointsError() || descriptionError()) return;
    // pointsError() has just parsed the same text successfully, so the optional holds a value
    // here.
    const std::int64_t points = *customer_detail::pointsOf(points_.text.text());
    const json grant{{"points", points}, {"description", trimText(description_.text.text())}};
    // The number goes along twice: inside the JSON for the write, and as the value the dialog
    // closes with. For an entry of 50 the notifier is asked to add 50 and the page then receives
    // 50.
    ui::spawnFor(*this, saveWhileOpen(props().save, grant, points), "add points");
  }

  DialogText points_;
  // Prefilled, so a grant carries this description unless the user changes it.
  DialogText description_{"Points added"};
  bool tried_ = false;
};

// ---- add note ----

class NoteDialog final : public SaveSheet<AddDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // The confirm handler below captures this result by copy. It still fits the text when pressed
    // because each keystroke calls setState and so builds a new handler; without that rebuild the
    // handler would judge an earlier text.
    const auto error = customer_detail::requiredText(content_.text.text(), "Note content", 4000);
    Node content = Column{
        .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Dropdown{.key = "customer-note-type", .value = type_, .options = optionsOf(noteTypeTable),
                              .onChanged = [this](const std::optional<std::string>& v) { setState([&] { type_ = v.value_or("general"); }); },
                              .label = "Note Type"},
                     TextField{.key = "customer-note-content", .controller = &content_.text, .label = "Note Content *",
                               .error = content_.shown(error, tried_), .autofocus = true, .multiline = true, .minLines = 3, .maxLines = 3,
                               .onChanged = [this](const std::string&) { setState([&] { content_.touched = true; }); }},
                     Switch{.key = "customer-note-private", .value = private_,
                            .onChanged = [this](bool on) { setState([&] { private_ = on; }); }, .label = "Private"}}};
    return formDialogBody(context, "note_add", "Add Note", std::move(content),
                          {addActions(context, "customer-note", "Add Note", saving_, [this, error] {
                            // Marked first so that the message appears even if the field was never
                            // touched. The return below then keeps the dialog open with the entry
                            // in place.
                            setState([&] { tried_ = true; });
                            if (error) return;
                            // The text is trimmed only in what is sent; the field keeps what was
                            // typed. The type is the wire name the dropdown reported.
                            const json note{{"note_type", type_}, {"content", trimText(content_.text.text())}, {"is_private", private_}};
                            ui::spawnFor(*this, saveAndClose(props().save, note), "add note");
                          })},
                          failureNotice(context, "customer-note-error", failure_));
  }

 private:
  // Also the value the dropdown handler falls back to when it reports no choice, so a note is
  // never sent without a type. Change both together.
  std::string type_ = "general";
  DialogText content_;
  bool private_ = false;
  bool tried_ = false;
};

// ---- add interaction ----

class InteractionDialog final : public SaveSheet<AddDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // Captured by the confirm handler in the same way as in the note dialog, so it too relies on
    // the notes field rebuilding at every change.
    const auto error = customer_detail::optionalText(notes_.text.text(), "Notes", 4000);
    Node content = Column{
        .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Dropdown{.key = "customer-interaction-type", .value = type_, .options = optionsOf(interactionTypeTable),
                              .onChanged = [this](const std::optional<std::string>& v) { setState([&] { type_ = v.value_or("visit"); }); },
                              .label = "Interaction Type"},
                     Dropdown{.key = "customer-interaction-sentiment", .value = sentiment_, .options = optionsOf(sentimentTable),
                              .onChanged = [this](const std::optional<std::string>& v) { setState([&] { sentiment_ = v.value_or("neutral"); }); },
                              .label = "Sentiment"},
                     TextField{.key = "customer-interaction-notes", .controller = &notes_.text, .label = "Notes",
                               .error = notes_.shown(error, tried_), .multiline = true, .minLines = 2, .maxLines = 2,
                               .onChanged = [this](const std::string&) { setState([&] { notes_.touched = true; }); }}}};
    return formDialogBody(context, "chat", "Add Interaction", std::move(content),
                          {addActions(context, "customer-interaction", "Add Interaction", saving_, [this, error] {
                            setState([&] { tried_ = true; });
                            if (error) return;
                            // Both choices go out as wire names, and their defaults are sent when
                            // the user leaves the dropdowns alone.
                            const json interaction{{"interaction_type", type_}, {"sentiment", sentiment_},
                                                   {"notes", trimText(notes_.text.text())}};
                            ui::spawnFor(*this, saveAndClose(props().save, interaction), "add interaction");
                          })},
                          failureNotice(context, "customer-interaction-error", failure_));
  }

 private:
  // These two starting values are repeated as fallbacks in the dropdown handlers, so a changed
  // default has to be changed there as well.
  std::string type_ = "visit";
  std::string sentiment_ = "neutral";
  DialogText notes_;
  bool tried_ = false;
};

// ---- blacklist ----

struct BlacklistAnswer {
  // True asks to take the customer off the blacklist, and the reason is then left empty and not
  // read. False asks to blacklist, and the dialog then supplies a reason that is not blank. A
  // cancelled dialog gives no answer at all, which is different from false.
  bool lift = false;
  std::string reason = {};
};

// The customer's state when the dialog was opened. It decides which of the two forms is shown and
// does not follow later changes.
struct BlacklistDialogProps {
  bool blacklisted = false;
  std::optional<std::string> reason = {};
};

// Two dialogs in one: a plain confirmation for a blacklisted customer, and a form with a required
// reason for the others. It sends nothing itself, so a failed write is reported by the page after
// the dialog has closed.
class BlacklistDialog final : public ui::StatefulViewOf<BlacklistDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const TextStyle small{.size = 13, .color = theme.colors.onSurfaceVariant};
    if (props().blacklisted) {
      Nodes lines{Text{.text = "Are you sure you want to unblacklist this customer?"}};
      // A missing or blank reason adds no line, so the dialog does not show "Reason:" with nothing
      // behind it.
      if (props().reason && !trimText(*props().reason).empty()) lines.push_back(Text{.text = "Reason: " + *props().reason, .style = small});
      return formDialogBody(context, "how_to_reg", "Unblacklist Customer",
                            Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                   .children = std::move(lines)},
                            {cancelButton(context, "customer-blacklist-cancel"),
                             Button{.key = "customer-blacklist-confirm", .label = "Unblacklist",
                                    .onPressed = [this] { closePopup(this->context(), BlacklistAnswer{.lift = true}); },
                                    .background = kGreen, .foreground = kWhite}});
    }
    Node content = Column{
        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Text{.text = "Blacklisting will prevent this customer from making purchases.", .style = small},
                     TextField{.key = "customer-blacklist-reason", .controller = &reason_, .label = "Reason for blacklisting *",
                               .error = tried_ && trimText(reason_.text()).empty() ? "Please provide a reason" : "",
                               .autofocus = true, .multiline = true, .minLines = 2, .maxLines = 2,
                               .onChanged = [this](const std::string&) { setState(); }}}};
    return formDialogBody(context, "block", "Blacklist Customer", std::move(content),
                          {cancelButton(context, "customer-blacklist-cancel"),
                           Button{.key = "customer-blacklist-confirm", .label = "Blacklist", .onPressed = [this] {
                                    // Trimmed once, then both tested and returned, so the check
                                    // and the answer agree. An entry of three spaces becomes empty
                                    // and keeps the dialog open, while " late payer " is returned
                                    // as "late payer".
                                    const std::string reason = trimText(reason_.text());
                                    if (reason.empty()) {
                                      // Said under the field: the page's messages lie under the dialog.
                                      setState([&] { tried_ = true; });
                                      return;
                                    }
                                    closePopup(this->context(), BlacklistAnswer{.reason = reason});
                                  },
                                  .background = kRed, .foreground = kWhite}});
  }

 private:
  ui::TextController reason_;
  // Set only by a confirm without a reason. After that the message follows the text, since each
  // change rebuilds: it goes away with the first character that is not blank and returns if the
  // field is emptied.
  bool tried_ = false;
};

}  // namespace

// ---- the page ----

std::optional<Customer> CustomerDetailsScreen::loadedCustomer() {
  // Empty both when the provider has no value, as while loading or after an error, and when it has
  // answered that there is no such customer. The result is a copy, so a caller can keep it across
  // an await while the provider reloads.
  const auto& value = read(customerDetailsProvider(props().customerId));
  if (!value.hasValue()) return std::nullopt;
  return value.value();
}

void CustomerDetailsScreen::refreshCustomer() {
  // The customer list reloads itself after each of the notifier's writes.
  ui::containerOf(context()).invalidate(customerDetailsProvider(props().customerId));
}

void CustomerDetailsScreen::leave() { leaveCustomerPage(context()); }

void CustomerDetailsScreen::_editCustomer() {
  auto customer = loadedCustomer();
  if (!customer) return;
  const std::int64_t id = props().customerId;
  // The form may report a save after this page has gone, so the token is checked before anything
  // is reached through this. The id is a copy, so the customer that was edited is the one read
  // again.
  auto onSaved = [this, alive = lifetime(), id] {
    if (alive.alive()) ui::containerOf(context()).invalidate(customerDetailsProvider(id));
  };
  ui::spawnFor(*this, showCustomerFormDialog(context(), onSaved, std::move(customer)), "edit customer");
}

async::Task<void> CustomerDetailsScreen::_confirmDelete() {
  // Taken before the first await, while the page surely exists. The code after each await asks it
  // first, since context() and read() belong to the page.
  const auto alive = lifetime();
  // Copied before the dialog opens, so the customer deleted is the one the question was asked
  // about.
  const std::int64_t id = props().customerId;
  ui::OverlayBuilder builder = [](ui::BuildContext& c) -> ui::Node {
    using namespace ui;
    return AlertDialog{.title = "Delete Customer",
                       .content = Text{.text = "Are you sure you want to delete this customer? This action can be undone by reactivating the customer."},
                       .actions = {Button{.key = "customer-delete-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "customer-delete-confirm", .label = "Delete", .onPressed = [&c] { closePopup(c, true); },
                                          .background = kRed, .foreground = kWhite}}};
  };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  const std::optional<bool> answer = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // A dialog dismissed without an answer counts as a no, the same as Cancel.
  if (!alive.alive() || !answer.value_or(false)) co_return;
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  // Shared ownership keeps the notifier in place during the write even if the page goes away. The
  // cast is not checked at run time, so this provider's notifier has to be a CustomersNotifier.
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  async::Task<bool> remove = notifier->deleteCustomer(id);
  const bool deleted = co_await std::move(remove);
  // If the page was left during the write, neither a message nor a navigation follows, whatever
  // the outcome.
  if (!alive.alive()) co_return;
  if (!deleted) {
    // Only an unknown outcome calls for reading again, because the customer may in fact be
    // deleted. After a definite failure the page stays as it is, with its data still valid.
    const bool unknown = writeMayHaveBeenRecorded(*notifier);
    messages.show(AppSnackBar::error(writeFailureText(unknown, "Failed to delete customer")));
    if (unknown) refreshCustomer();
    co_return;
  }
  messages.show(AppSnackBar::success("Customer deleted successfully"));
  // Comes last, after the message, because the page this code runs in is being left.
  leave();
}

async::Task<void> CustomerDetailsScreen::_showAddPointsDialog() {
  const auto alive = lifetime();
  // The dialog needs the name and the current points, so without a loaded customer nothing opens.
  const auto customer = loadedCustomer();
  if (!customer) co_return;
  const std::int64_t id = props().customerId;
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  // Handed to the write, which can finish after the page has gone, hence its own check of the
  // token.
  std::function<void()> reread = [this, alive] {
    if (alive.alive()) refreshCustomer();
  };
  PointsDialogProps dialog{.name = customer->displayName(), .currentPoints = customer->loyaltyPoints,
                           .save = [notifier, id, reread](json grant) {
                             // Unpacks the JSON the dialog built, since the notifier takes the
                             // amount and the description separately. The keys must match those in
                             // PointsDialog::add(), or the defaults 0 and "" would be sent without
                             // an error.
                             async::Task<bool> add = notifier->addLoyaltyPoints(id, grant.value("points", std::int64_t{0}),
                                                                                grant.value("description", ""));
                             return writtenOrFailure(notifier, std::move(add), reread, "Failed to add points");
                           }};
  // The builder owns a copy of the properties, so it can be called again for as long as the dialog
  // needs it.
  ui::OverlayBuilder builder = [dialog](ui::BuildContext&) -> ui::Node { return ui::view<PointsDialog>(dialog); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  const std::optional<std::int64_t> points = co_await ui::showResponsiveDialog<std::int64_t>(context(), options, builder);
  // No number means the dialog was closed without a successful grant. A failed write does not
  // bring its own message here: it was already shown in the dialog.
  if (!alive.alive() || !points) co_return;
  ui::windowSnackBars(context()).show(AppSnackBar::success("Added " + countText(static_cast<double>(*points), "point")));
  refreshCustomer();
}

// Needs only the id, so unlike adding points it does not require the customer to be loaded.
async::Task<void> CustomerDetailsScreen::_showAddNoteDialog() {
  const auto alive = lifetime();
  const std::int64_t id = props().customerId;
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  // Only the notes are read again, as a note changes nothing else this page refreshes. It serves
  // both outcomes: the write calls it after a failure, and the end of this method after a success.
  std::function<void()> reread = [this, alive, id] {
    if (alive.alive()) ui::containerOf(context()).invalidate(customerNotesProvider(id));
  };
  const AddDialogProps dialog{.save = [notifier, id, reread](json note) {
    return writtenOrFailure(notifier, notifier->addNote(id, std::move(note)), reread, "Failed to add note");
  }};
  ui::OverlayBuilder builder = [dialog](ui::BuildContext&) -> ui::Node { return ui::view<NoteDialog>(dialog); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  const std::optional<bool> added = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  if (!alive.alive() || !added.value_or(false)) co_return;
  ui::windowSnackBars(context()).show(AppSnackBar::success("Note added"));
  reread();
}

async::Task<void> CustomerDetailsScreen::_showAddInteractionDialog() {
  const auto alive = lifetime();
  const std::int64_t id = props().customerId;
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  // The counterpart for interactions: it invalidates their provider alone and leaves the customer
  // and the notes as they are.
  std::function<void()> reread = [this, alive, id] {
    if (alive.alive()) ui::containerOf(context()).invalidate(customerInteractionsProvider(id));
  };
  const AddDialogProps dialog{.save = [notifier, id, reread](json interaction) {
    return writtenOrFailure(notifier, notifier->addInteraction(id, std::move(interaction)), reread, "Failed to add interaction");
  }};
  ui::OverlayBuilder builder = [dialog](ui::BuildContext&) -> ui::Node { return ui::view<InteractionDialog>(dialog); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  const std::optional<bool> added = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // Reached with true only after the write went through, so the message and the reread below need
  // no further check of the result.
  if (!alive.alive() || !added.value_or(false)) co_return;
  ui::windowSnackBars(context()).show(AppSnackBar::success("Interaction added"));
  reread();
}

async::Task<void> CustomerDetailsScreen::_showBlacklistDialog() {
  const auto alive = lifetime();
  const auto customer = loadedCustomer();
  if (!customer) co_return;
  const std::int64_t id = props().customerId;
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  // Fixes the direction for the whole action: a customer blacklisted at this moment gets the form
  // that lifts it, even if the state changes while the dialog is open.
  BlacklistDialogProps dialog{.blacklisted = customer->isBlacklisted, .reason = customer->blacklistReason};
  ui::OverlayBuilder builder = [dialog](ui::BuildContext&) -> ui::Node { return ui::view<BlacklistDialog>(dialog); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  const std::optional<BlacklistAnswer> answer = co_await ui::showResponsiveDialog<BlacklistAnswer>(context(), options, builder);
  if (!alive.alive() || !answer) co_return;
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  bool done = false;
  // The direction comes from the answer and not from the customer's state now, so what is sent is
  // what the user agreed to.
  if (answer->lift) {
    async::Task<bool> lift = notifier->unblacklistCustomer(id);
    done = co_await std::move(lift);
  } else {
    async::Task<bool> blacklist = notifier->blacklistCustomer(id, answer->reason);
    done = co_await std::move(blacklist);
  }
  if (!alive.alive()) co_return;
  if (!done) {
    // As with deleting, the customer is read again after a failure only if the write may have been
    // made, since the flag shown could then be wrong.
    const bool unknown = writeMayHaveBeenRecorded(*notifier);
    messages.show(AppSnackBar::error(writeFailureText(unknown, "Operation failed")));
    if (unknown) refreshCustomer();
    co_return;
  }
  messages.show(AppSnackBar::success(answer->lift ? "Customer unblacklisted" : "Customer blacklisted"));
  // Brings in the new blacklist state, which the next opening of the dialog uses to choose its
  // form.
  refreshCustomer();
}

ui::Node CustomerDetailsScreen::_buildErrorWidget(ui::BuildContext& context, const std::string& message) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  return Center{.key = "customer-details-error",
                .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 440,
                             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 48, .color = kRed},
                                                          Text{.text = "Failed to load customer", .style = {.size = 17, .weight = 700}},
                                                          Text{.text = message, .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant},
                                                               .align = TextAlign::center},
                                                          Button{.key = "customer-details-retry", .label = "Retry", .icon = "refresh",
                                                                 .onPressed = [this, id] {
                                                                   // Invalidating is enough to retry: the body watches
                                                                   // this provider, so the page rebuilds by itself as
                                                                   // the new load proceeds.
                                                                   ui::containerOf(this->context()).invalidate(customerDetailsProvider(id));
                                                                 }}}}}};
}

ui::Node CustomerDetailsScreen::_buildBody(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  // Watched and not just read, so each invalidation made by the actions above ends in a rebuild of
  // the body.
  const auto& value = watch(customerDetailsProvider(id));
  // Tested before the error, so a state that has both a value and an error keeps showing the
  // customer instead of the error page.
  if (value.hasValue()) {
    // The load succeeded but found no customer. That is not an error, so no retry is offered.
    if (!value.value()) return Center{.key = "customer-details-missing", .child = Text{.text = "Customer not found"}};
    // The chosen tab is kept by the page and passed down, so it survives when the content is
    // replaced by the skeleton or the error and then built again.
    return view<_CustomerDetailContentState>(
        _CustomerDetailContent{.customer = *value.value(), .selectedTab = selectedTab_, .customerId = id,
                               .onTabChanged = [this](const std::string& key) { setState([&] { selectedTab_ = key; }); }},
        "customer-detail-content");
  }
  if (value.hasError()) return _buildErrorWidget(context, withoutExceptionPrefix(value.errorMessage()));
  // Left for the case with neither a value nor an error, which is the first load.
  return Box{.key = "customer-details-loading", .padding = EdgeInsets::all(16), .child = SkeletonScreen{.statCount = 3, .rowCount = 4}};
}

ui::Node CustomerDetailsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // All four permissions are watched at the top, outside any condition, so a change in one of them
  // rebuilds the page and its actions at once.
  const bool mayEdit = watch(canProvider(AppAction::customerEdit));
  const bool mayDelete = watch(canProvider(AppAction::customerDelete));
  const bool mayAdjustPoints = watch(canProvider(AppAction::loyaltyPointsAdjust));
  const bool mayBlacklist = watch(canProvider(AppAction::customerBlacklist));
  Nodes actions;
  if (mayEdit) {
    actions.push_back(PageActionButton{.key = "customer-details-edit", .icon = "edit", .label = "Edit", .onPressed = [this] { _editCustomer(); }});
  }
  if (mayDelete) {
    // The action is a coroutine, so the handler starts it for this view and returns immediately.
    actions.push_back(PageActionButton{.key = "customer-details-delete", .icon = "delete_outline", .label = "Delete",
                                       .onPressed = [this] { ui::spawnFor(*this, _confirmDelete(), "delete customer"); },
                                       .destructive = true});
  }
  std::vector<RowMenuAction> menu;
  if (mayAdjustPoints) {
    menu.push_back({.value = "add_points", .label = "Add Points", .icon = "card_giftcard",
                    .onSelected = [this] { ui::spawnFor(*this, _showAddPointsDialog(), "add points"); }});
  }
  // This entry and the next are added without a condition, so the menu always has something in it,
  // whatever the permissions are.
  menu.push_back({.value = "add_note", .label = "Add Note", .icon = "note_add",
                  .onSelected = [this] { ui::spawnFor(*this, _showAddNoteDialog(), "add note"); }});
  menu.push_back({.value = "add_interaction", .label = "Add Interaction", .icon = "chat",
                  .onSelected = [this] { ui::spawnFor(*this, _showAddInteractionDialog(), "add interaction"); }});
  if (mayBlacklist) {
    // One entry serves both directions: the dialog it opens offers to lift the blacklist if the
    // customer is already on it.
    menu.push_back({.value = "blacklist", .label = "Blacklist", .icon = "block", .destructive = true,
                    .onSelected = [this] { ui::spawnFor(*this, _showBlacklistDialog(), "blacklist"); }});
  }
  actions.push_back(view<RowMenuButton>(RowMenuProps{.actions = std::move(menu), .tooltip = "More actions", .key = "customer-details-menu"}));
  // The bar is built outside the body, so Back and the actions stay available while the customer
  // loads or after a failed load.
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Customer Details",
                                                 .leading = IconButton{.key = "customer-details-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { leave(); }, .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = _buildBody(context)}}}};
}
