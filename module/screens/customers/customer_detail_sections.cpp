// The content of a loaded customer on its details page: the profile, the section picker, and the contacts
// and addresses sections with their cards and form dialogs, the overview's panels and the activity lists.

#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/business_country.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_crm_card.hpp"
#include "screens/customers/customer_detail_rules.hpp"
#include "screens/customers/customer_details_screen.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using customer_provider::customerAddressesProvider;
using customer_provider::customerContactsProvider;
using customer_provider::customerDetailsProvider;
using customer_provider::customerInteractionsProvider;
using customer_provider::customerLoyaltyTransactionsProvider;
using customer_provider::customerNotesProvider;
using customer_provider::customerRepositoryProvider;
using customer_provider::customersProvider;
using customer_provider::CustomersNotifier;

using tones::kRed;
using tones::kDeepBlue;
using tones::kGrey;
using tones::kWhite;

// A write of a form dialog: none when it succeeded, else the message to show.
using SaveRecord = std::function<async::Task<std::optional<std::string>>(json body)>;

// Adds when there is no contact id, otherwise updates that id. The two paths report failure
// differently: the add gives back an empty optional and leaves its reason with the notifier, while
// the update throws. Both are turned into one result, where none means success and a text is the
// message for the dialog. The parameters are taken by value because the coroutine needs its own
// copies after it suspends.
async::Task<std::optional<std::string>> saveContact(std::shared_ptr<CustomersNotifier> notifier, std::shared_ptr<CustomerRepository> repository,
                                                    std::int64_t customerId, std::optional<std::int64_t> contactId, json body) {
  if (!contactId) {
    async::Task<std::optional<CustomerContact>> add = notifier->addContact(customerId, std::move(body));
    const std::optional<CustomerContact> added = co_await std::move(add);
    if (added) co_return std::nullopt;
    // Asked for after the add has ended, since the text comes from the notifier's last write. The
    // fallback is used when that write left no error text.
    co_return customerWriteFailure(*notifier, "Failed to add contact");
  }
  std::optional<std::string> failure;
  try {
    async::Task<CustomerContact> change = repository->updateCustomerContact(*contactId, std::move(body));
    co_await std::move(change);
  } catch (const std::exception& error) {
    // The exception ends here and becomes the returned message, so submit sees a failed update the
    // same way as a failed add.
    failure = writeFailureText(error);
  }
  co_return failure;
}

// Works as saveContact does: no id adds through the notifier under customerId, an id updates
// through the repository, where customerId plays no part. None means the address was written.
async::Task<std::optional<std::string>> saveAddress(std::shared_ptr<CustomersNotifier> notifier, std::shared_ptr<CustomerRepository> repository,
                                                    std::int64_t customerId, std::optional<std::int64_t> addressId, json body) {
  if (!addressId) {
    async::Task<std::optional<CustomerAddress>> add = notifier->addAddress(customerId, std::move(body));
    const std::optional<CustomerAddress> added = co_await std::move(add);
    if (added) co_return std::nullopt;
    // Reached when the add gave back no address. The notifier's last error is preferred over this
    // general sentence.
    co_return customerWriteFailure(*notifier, "Failed to add address");
  }
  std::optional<std::string> failure;
  try {
    async::Task<CustomerAddress> change = repository->updateCustomerAddress(*addressId, std::move(body));
    co_await std::move(change);
  } catch (const std::exception& error) {
    // Turns a thrown update failure into dialog text; failure stays empty when the await finishes
    // normally.
    failure = writeFailureText(error);
  }
  co_return failure;
}

// What a record form runs on its save button once its entries pass: the write, then closing on success or
// the failure's message said in the dialog (the page's messages lie under it) with the entries kept, and the
// records behind read again, for a create whose answer was lost may have been made.
struct RecordFormProps {
  // Called without a check for being empty, so whoever opens a form must supply it. It takes the
  // body by value and must give none for success, because any text, even an empty one, is treated
  // as a failure.
  SaveRecord save = {};
  // Run only after a failed write, and may be left empty. After a success the page does its own
  // reload once the dialog has closed with true.
  std::function<void()> reread = {};
};

// The saving state and the write sequence shared by the contact and address dialogs. Each dialog
// inherits it privately and passes itself to submit, which uses the dialog's props, lifetime and
// setState. The dialog checks its entries first; nothing is validated here.
class RecordForm {
 protected:
  // Runs one write from start to finish: mark as saving, await the save callback, then either show
  // the message and unlock the form or close the popup with true. The caller must have checked
  // saving_ already, because submit does not refuse a second run. The body is owned by the
  // coroutine, so it does not depend on the entries after the call.
  template <typename View>
  async::Task<void> submit(View* view, json body) {
    // Lives in the coroutine frame, so it spans the whole write and is still in place when
    // closePopup is called at the end.
    const ui::PopupHold heldOpen(view->context());
    const auto alive = view->lifetime();
    // Both callbacks are copied out before the await. Afterwards the view may be gone, and reading
    // its props then would touch a destroyed object.
    const SaveRecord save = view->props().form.save;
    const std::function<void()> reread = view->props().form.reread;
    // One state change locks the fields and buttons and takes away the message of the previous
    // attempt, so an old failure is not on show while the new write runs.
    view->setState([&] {
      saving_ = true;
      failure_.reset();
    });
    async::Task<std::optional<std::string>> write = save(std::move(body));
    const std::optional<std::string> failure = co_await std::move(write);
    // Must come before any further use of view, saving_ or failure_: they belong to the dialog,
    // which may have been destroyed during the await. The write itself has ended by then, and its
    // result is dropped.
    if (!alive.alive()) co_return;
    if (failure) {
      // Unlocks the form for another attempt. The entries and text boxes are not touched, so the
      // user goes on from what was typed.
      view->setState([&] {
        saving_ = false;
        failure_ = failure;
      });
      if (reread) reread();
      co_return;
    }
    // The true is the answer the page awaits from showResponsiveDialog and the sign for it to
    // reload and report success. saving_ is left set, so the buttons stay locked until the dialog
    // has gone.
    ui::closePopup(view->context(), true);
  }

  // A text entry with its message, shown once it was typed in or the form was saved.
  ui::Node entry(const std::string& key, ui::TextController& controller, const std::string& label,
                 const std::optional<std::string>& error, std::function<void()> touched, int lines = 1) {
    // The error is worked out on every build but held back until this field was typed in or a save
    // got as far as setting tried_. A new form with an empty required name therefore opens without
    // a message.
    const bool shown = tried_ || touched_.contains(key);
    return ui::TextField{.key = key, .controller = &controller, .label = label, .error = shown ? error.value_or("") : "",
                         .enabled = !saving_, .multiline = lines > 1, .minLines = lines, .maxLines = lines,
                         .onChanged = [this, key, touched](const std::string&) {
                           // The key is recorded before touched() asks for a rebuild, so that
                           // rebuild already finds the field in touched_ and shows its message.
                           // The new text is ignored here because the callback reads it from the
                           // controller.
                           touched_.insert(key);
                           touched();
                         }};
  }

  // True from the start of submit until a failed write. Fields and buttons are disabled by it, and
  // each dialog's save() returns early while it is set.
  bool saving_ = false;
  // Set by save() just before the field checks and not cleared again, so from then on every faulty
  // field shows its message, including those the user has not typed in.
  bool tried_ = false;
  // The widget keys of the text entries typed in so far, for example "customer-contact-phone".
  // These are not the field names that the rules functions take.
  std::set<std::string> touched_;
  // The text of the notice in the dialog: a failed write's message, or the contact form's demand
  // for a phone or an email. It is cleared when the next submit starts.
  std::optional<std::string> failure_;
};

// The prefix keeps the keys of the two forms apart, as in "customer-contact-save" and
// "customer-address-save". The Cancel callback holds the context by reference, so the context must
// outlive the returned node.
ui::Node formButtons(ui::BuildContext& context, const std::string& prefix, const std::string& label, bool saving,
                     std::function<void()> onSave) {
  // Cancel closes the popup without an answer, which the page reads as not saved. While a write
  // runs, Cancel is disabled and the save button shows its loading state.
  return ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min,
                 .children = {ui::Button{.key = prefix + "-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                                         .onPressed = [&context] { ui::closePopup(context); }, .enabled = !saving},
                              ui::Button{.key = prefix + "-save", .label = label, .onPressed = std::move(onSave), .loading = saving}}};
}

// ---- contact form ----

struct ContactFormProps {
  // None opens an empty form for adding. A contact fills the form and switches the title, icon and
  // button to editing; whether the write is an add or an update is decided by the save callback,
  // not by this field.
  std::optional<CustomerContact> contact = {};
  RecordFormProps form = {};
};

// The form for adding or editing a contact. entries_ holds the values that are checked and sent,
// while the controllers hold what the text boxes show. Typing copies the controllers into entries_
// and rebuilds, which works out the messages again; the dropdown and the switch write to entries_
// directly.
class ContactFormDialog final : public ui::StatefulViewOf<ContactFormProps>, RecordForm {
  // submit reaches this dialog through a View pointer from inside RecordForm, so RecordForm needs
  // access to members that are not public here.
  friend class RecordForm;

 public:
  // Without a contact the entries keep their defaults, which include the relationship "other" and
  // no emergency mark. The text boxes are filled last because they take their text from entries_;
  // filled earlier they would show blanks for a stored contact.
  void initState() override {
    if (props().contact) entries_ = customer_detail::ContactEntries::of(*props().contact);
    textFields_.fill(entries_);
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const bool editing = props().contact.has_value();
    std::vector<DropdownOption> relationships;
    // Becomes true when the current relationship equals one of the table's keys. The comparison is
    // by content and exact, so a stored text that differs in letter case counts as unknown and
    // gets an option of its own.
    bool known = false;
    for (const auto& r : customer_detail::kRelationships) {
      relationships.push_back({.value = std::string(r.key), .label = r.label});
      known = known || entries_.relationship == r.key;
    }
    // A stored text outside the table stays choosable as it is.
    if (!known) relationships.push_back({.value = entries_.relationship, .label = entries_.relationship});
    // One callback serves all four text boxes: it copies every controller into entries_, not just
    // the one that changed. Doing this inside setState makes the rebuild check the new values.
    auto sync = [this] {
      setState([&] {
        textFields_.readInto(entries_);
      });
    };
    Node content = Column{
        .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {entry("customer-contact-name", name_, "Contact Name *", customer_detail::contactFieldError(entries_, "name"), sync),
                     Dropdown{.key = "customer-contact-relationship", .value = entries_.relationship, .options = std::move(relationships),
                              .onChanged = [this](const std::optional<std::string>& v) {
                                // A dropdown that reports no choice falls back to "other", the
                                // same value a new contact starts with.
                                setState([&] { entries_.relationship = v.value_or("other"); });
                              },
                              .label = "Relationship", .enabled = !saving_},
                     entry("customer-contact-phone", phone_, "Phone", customer_detail::contactFieldError(entries_, "phone"), sync),
                     entry("customer-contact-email", email_, "Email", customer_detail::contactFieldError(entries_, "email"), sync),
                     Switch{.key = "customer-contact-emergency", .value = entries_.emergency,
                            .onChanged = [this](bool on) { setState([&] { entries_.emergency = on; }); }, .enabled = !saving_,
                            .label = "Emergency contact"},
                     entry("customer-contact-notes", notes_, "Notes", std::nullopt, sync, 2)}};
    // The save callback is handed over twice, on the button and as the last argument. Both lead to
    // save(), so its check of saving_ covers either way of triggering it.
    return formDialogBody(context, editing ? "edit" : "person_add", editing ? "Edit Contact" : "Add Contact", std::move(content),
                          {formButtons(context, "customer-contact", editing ? "Save Changes" : "Add Contact", saving_,
                                       [this] { save(); })},
                          failureNotice(context, "customer-contact-error", failure_), [this] { save(); });
  }

 private:
  // The order matters: refuse while saving, demand a phone or an email, turn on the field
  // messages, check the fields, then send. The phone or email rule comes before tried_, so a form
  // that fails it shows the notice without lighting up messages on fields not yet typed in.
  void save() {
    // Without this a second trigger during the write would start another submit and could add the
    // same contact twice.
    if (saving_) return;
    // This rule spans two fields, so it has no field to sit under and uses the notice instead.
    // Blanks do not count: a phone of two spaces with an empty email is refused, and a phone alone
    // is enough.
    if (trimText(entries_.phone).empty() && trimText(entries_.email).empty()) {
      setState([&] { failure_ = "Provide at least a phone number or an email."; });
      return;
    }
    setState([&] { tried_ = true; });
    // Decides whether to send and nothing else. The messages themselves come from build, which
    // makes the same checks, so the loop can stop at the first failure while all faulty fields are
    // marked. The names must be the ones contactFieldError knows.
    for (const char* field : {"name", "phone", "email"}) {
      if (customer_detail::contactFieldError(entries_, field)) return;
    }
    // The body is built from the entries at this moment and handed to the coroutine, which runs on
    // after save() returns.
    ui::spawnFor(*this, submit(this, customer_detail::contactBody(entries_)), "save contact");
  }

  // The source for checks and for the body sent. A text typed in a box counts only once the sync
  // callback has copied it here.
  customer_detail::ContactEntries entries_;
  // textFields_ below keeps the addresses of these controllers. A new text box needs a pair there
  // as well, or its text would neither be filled from the entries nor be copied back into them.
  ui::TextController name_, phone_, email_, notes_;
  // The text boxes and the members of the entries they edit.
  const FormTextFields<customer_detail::ContactEntries> textFields_{
      {&name_, &customer_detail::ContactEntries::name}, {&phone_, &customer_detail::ContactEntries::phone},
      {&email_, &customer_detail::ContactEntries::email}, {&notes_, &customer_detail::ContactEntries::notes}};
};

// ---- address form ----

struct AddressFormProps {
  std::optional<CustomerAddress> address = {};
  // Read once, in initState, to give the form its starting country. A later change of this value
  // does not alter a form that is already open.
  std::string businessCountry = {};
  RecordFormProps form = {};
};

// The address counterpart of the contact form, with the same split between entries_ and
// controllers. What differs is that the chosen country decides whether the region and postal boxes
// appear and how they are labelled, so a change of country rebuilds the layout as well as the
// messages.
class AddressFormDialog final : public ui::StatefulViewOf<AddressFormProps>, RecordForm {
  // Needed for the same reason as in the contact form: submit works on the dialog from within
  // RecordForm.
  friend class RecordForm;

 public:
  // Both ways of starting take the business's country: an existing address as well as a new one.
  // The text boxes are filled afterwards, from the finished entries.
  void initState() override {
    entries_ = props().address ? customer_detail::AddressEntries::of(*props().address, props().businessCountry)
                               : customer_detail::AddressEntries::forNew(props().businessCountry);
    textFields_.fill(entries_);
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const bool editing = props().address.has_value();
    // Copies all six text boxes into entries_, including a region or postal box that is not on
    // show, since their controllers exist regardless of the layout.
    auto sync = [this] {
      setState([&] {
        textFields_.readInto(entries_);
      });
    };
    // Gives the current message of one field by its name in the body, such as "postal_code", which
    // is not the widget key. It is called while this build runs and is not kept.
    auto error = [this](const char* field) { return customer_detail::addressFieldError(entries_, field); };
    Nodes place{Expanded{.child = entry("customer-address-city", city_, "City *", error("city"), sync)}};
    // Asked again on every build, so the region box can come and go with the country or with its
    // own text. Without it the city takes the whole row.
    if (entries_.showsRegion()) {
      place.push_back(Expanded{.child = entry("customer-address-state", state_, entries_.regionLabel(), error("state"), sync)});
    }
    // The country is not a text box, so it is missing from textFields_ and writes to entries_
    // itself. The setState is what lets the region and postal boxes follow the new choice.
    Nodes country{Expanded{.child = CountryDropdownField{.key = "customer-address-country", .value = entries_.country,
                                                         .onChanged = [this](const std::string& code) { setState([&] { entries_.country = code; }); },
                                                         .labelText = "Country *"}}};
    // Hiding the postal box does not clear it: the text stays in postal_ and entries_, so
    // switching the country and back brings the earlier code up again.
    if (entries_.showsPostal()) {
      country.push_back(Expanded{.child = entry("customer-address-postal", postal_, entries_.postalLabel(), error("postal_code"), sync)});
    }
    std::vector<DropdownOption> types;
    // The wire text serves as the option value because the change handler below turns it back into
    // a type with fromWire. The label is for display.
    for (const auto& t : addressTypeTable.entries()) types.push_back({.value = std::string(t.wire), .label = std::string(t.label)});
    Node content = Column{
        .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {entry("customer-address-line1", line1_, "Address Line 1 *", error("address_line1"), sync),
                     entry("customer-address-line2", line2_, "Address Line 2", error("address_line2"), sync),
                     Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(place)},
                     Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(country)},
                     Dropdown{.key = "customer-address-type", .value = std::string(addressTypeTable.wire(entries_.type)),
                              .options = std::move(types),
                              .onChanged = [this](const std::optional<std::string>& v) {
                                // No choice falls back to "both", which is also the type a new
                                // address starts with.
                                setState([&] { entries_.type = addressTypeTable.fromWire(v.value_or("both")); });
                              },
                              .label = "Address Type", .enabled = !saving_},
                     Switch{.key = "customer-address-default", .value = entries_.isDefault,
                            .onChanged = [this](bool on) { setState([&] { entries_.isDefault = on; }); }, .enabled = !saving_,
                            .label = "Default address"},
                     entry("customer-address-notes", notes_, "Notes", std::nullopt, sync, 2)}};
    // As in the contact form, the button and the last argument both lead to save(), and the notice
    // shows what a failed write left in failure_.
    return formDialogBody(context, editing ? "edit_location" : "add_location", editing ? "Edit Address" : "Add Address",
                          std::move(content),
                          {formButtons(context, "customer-address", editing ? "Save Changes" : "Add Address", saving_,
                                       [this] { save(); })},
                          failureNotice(context, "customer-address-error", failure_), [this] { save(); });
  }

  const customer_detail::AddressEntries& entries() const { return entries_; }

 private:
  // Unlike the contact form there is no rule across fields here, so the field messages are turned
  // on at once and the checks follow.
  void save() {
    // Keeps a second trigger during the write from sending the address again.
    if (saving_) return;
    setState([&] { tried_ = true; });
    // The names must match those addressFieldError knows. A field that is not on show is meant to
    // pass there, so a country without a region or postal code does not block the save. Country,
    // type, default mark and notes have no check in this loop.
    for (const char* field : {"address_line1", "address_line2", "city", "state", "postal_code"}) {
      if (customer_detail::addressFieldError(entries_, field)) return;
    }
    ui::spawnFor(*this, submit(this, customer_detail::addressBody(entries_)), "save address");
  }

  // Holds the values that are checked and sent. The country, the type and the default mark live
  // here alone, without a controller.
  customer_detail::AddressEntries entries_;
  // These controllers live as long as the dialog rather than as long as a build, so a box that
  // disappears with a change of country keeps its text. Each needs its pair in textFields_ below.
  ui::TextController line1_, line2_, city_, state_, postal_, notes_;
  // The text boxes and the members of the entries they edit.
  const FormTextFields<customer_detail::AddressEntries> textFields_{
      {&line1_, &customer_detail::AddressEntries::line1}, {&line2_, &customer_detail::AddressEntries::line2},
      {&city_, &customer_detail::AddressEntries::city}, {&state_, &customer_detail::AddressEntries::state},
      {&postal_, &customer_detail::AddressEntries::postalCode}, {&notes_, &customer_detail::AddressEntries::notes}};
};

// A yes/no question before a removal; closing it any other way answers no.
async::Task<bool> confirmRemoval(ui::BuildContext& context, std::string title, std::string text, std::string prefix) {
  // The texts are copied into the builder because the dialog calls it to make its content,
  // independently of the locals here. The buttons close through the context given to the builder,
  // the one inside the dialog, and not through the page's.
  ui::OverlayBuilder builder = [title, text, prefix](ui::BuildContext& c) -> ui::Node {
    using namespace ui;
    return AlertDialog{.title = title,
                       .content = Text{.text = text},
                       .actions = {Button{.key = prefix + "-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = prefix + "-confirm", .label = "Delete", .onPressed = [&c] { closePopup(c, true); },
                                          .background = kRed, .foreground = kWhite}}};
  };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  // The type must be bool to match the false and true the two buttons close with. The optional is
  // empty when the dialog went away without an answer.
  const std::optional<bool> answer = co_await ui::showResponsiveDialog<bool>(context, options, builder);
  co_return answer.value_or(false);
}

// A small pill: the tone at full strength for the text and at 12 percent for the background. The
// radius of 999 exceeds half the height of such a label, which is what rounds the ends fully.
ui::Node badge(const std::string& text, ui::Color tone) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(8, 2), .color = tone.withOpacity(0.12), .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = text, .style = {.size = 11, .weight = 600, .color = tone}, .maxLines = 1}};
}

ui::Node meta(ui::BuildContext& context, const char* icon, const std::string& text) {
  const ui::Color muted = context.theme().colors.onSurfaceVariant;
  return ui::Row{.gap = 4, .mainAxisSize = ui::MainAxisSize::min,
                 .children = {ui::Icon{.name = icon, .size = 14, .color = muted},
                              ui::Text{.text = text, .style = {.size = 12, .color = muted}, .maxLines = 1}}};
}

// The shared frame of contact and address cards. The lines take the width left between the leading
// icon and the menu. strong gives a deep blue border of width 2 instead of the faint outline of
// width 1; the address cards use it for the default address, while the contact cards pass false.
ui::Node recordCard(ui::BuildContext& context, const std::string& key, ui::Node leading, ui::Nodes lines, ui::Node menu, bool strong) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Box{.key = key, .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = Border{.color = strong ? kDeepBlue : theme.colors.outline.withOpacity(0.4), .width = strong ? 2.0 : 1.0},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {std::move(leading),
                                       Expanded{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                                       std::move(menu)}}};
}

// The callbacks are moved into the menu's entries, so they must own what they need and not refer
// to locals of the build that made the card.
ui::Node cardMenu(const std::string& key, std::function<void()> onEdit, std::function<void()> onDelete) {
  return ui::view<RowMenuButton>(RowMenuProps{
      .actions = {{.value = "edit", .label = "Edit", .icon = "edit", .onSelected = std::move(onEdit)},
                  {.value = "delete", .label = "Delete", .icon = "delete_outline", .destructive = true, .onSelected = std::move(onDelete)}},
      .tooltip = "Actions",
      .key = key});
}

ui::Node centred(ui::Node child) {
  return ui::Box{.padding = ui::EdgeInsets::all(32), .child = ui::Center{.child = std::move(child)}};
}

// How a section names its list ("contacts") and shows it empty.
struct ListFaces {
  // Goes into both the widget keys and the sentences, so it is a lower-case plural: "contacts"
  // gives "customer-contacts-error" and "Error loading contacts: ". Each section needs its own
  // name to keep the keys apart.
  std::string name;
  std::string emptyIcon;
  std::string emptyTitle;
  std::string emptyMessage = {};  // "No <name> have been added for this customer" when empty
};

// What a section shows while its list is not there to show: progress, the failure with a retry, or the
// empty state; none once there are records.
template <typename Value>
std::optional<ui::Node> listStateOf(const Value& value, const ListFaces& faces, std::function<void()> retry) {
  using namespace ui;
  // An error counts only while there is no value. When a reload fails but earlier records are
  // still held, the checks go on and the records stay on screen instead of giving way to the
  // error.
  if (value.hasError() && !value.hasValue()) {
    return centred(Column{
        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
        .children = {Text{.key = "customer-" + faces.name + "-error",
                          .text = "Error loading " + faces.name + ": " + withoutExceptionPrefix(value.errorMessage()), .align = TextAlign::center},
                     Button{.key = "customer-" + faces.name + "-retry", .label = "Retry", .icon = "refresh", .variant = ButtonVariant::outlined,
                            .onPressed = std::move(retry)}}});
  }
  // Neither an error nor a value at this point, so the list is still on its way. This also guards
  // the next line, which reads the value.
  if (!value.hasValue()) return centred(CircularProgress{.key = "customer-" + faces.name + "-loading"});
  // An empty result promises the caller that a value exists and holds at least one record. The
  // sections rely on it when they loop over value.value() without checks of their own.
  if (!value.value().empty()) return std::nullopt;
  // The default sentence is built from the name: "notes" gives "No notes have been added for this
  // customer". Sections whose records are not added by hand set their own message.
  return Node(EmptyStateWidget{.key = "customer-" + faces.name + "-empty", .icon = faces.emptyIcon, .title = faces.emptyTitle,
                               .message = faces.emptyMessage.empty() ? "No " + faces.name + " have been added for this customer"
                                                                     : faces.emptyMessage});
}

}  // namespace

// Picks the message for a write that the notifier reported as failed. An error text of nothing but
// blanks counts as none and gives the fallback; any other text is shown trimmed and without its
// exception prefix. It stands outside the unnamed namespace, so other source files can call it
// too.
std::string customerWriteFailure(const CustomersNotifier& notifier, const std::string& fallback) {
  const std::string error = trimText(notifier.lastWrite().errorOr(""));
  return error.empty() ? fallback : withoutExceptionPrefix(error);
}

// ---- snack bars and reloads ----

void _CustomerDetailContentState::_showError(const std::string& message) {
  // Used once no dialog of this page is open, as after a failed deletion. A form that is still
  // open shows its failure inside the dialog instead.
  ui::windowSnackBars(context()).show(AppSnackBar::error(message));
}

void _CustomerDetailContentState::_showSuccess(const std::string& message) {
  ui::windowSnackBars(context()).show(AppSnackBar::success(message));
}

// Makes the page read its data again after a write: true invalidates the contacts, false the
// addresses, and the customer's details are invalidated in both cases. It uses context() and
// props(), so a coroutine must check that the page is still alive before calling it.
void _CustomerDetailContentState::reloadAfterWrite(bool contacts) {
  auto& container = ui::containerOf(context());
  const std::int64_t id = props().customerId;
  if (contacts) {
    container.invalidate(customerContactsProvider(id));
  } else {
    container.invalidate(customerAddressesProvider(id));
  }
  container.invalidate(customerDetailsProvider(id));
}

// ---- contacts ----

async::Task<void> _CustomerDetailContentState::_showContactForm(std::optional<CustomerContact> contact) {
  // Taken before the dialog is awaited, because the page may be gone when the dialog closes. The
  // reread callback keeps its own copy for the same reason.
  const auto alive = lifetime();
  const bool editing = contact.has_value();
  // The save callback shares ownership of the notifier and holds the repository, so a write
  // started in the dialog does not depend on this page still existing. shared_from_this gives a
  // pointer to the base type, which is why it is cast.
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  auto repository = read(customerRepositoryProvider);
  const std::int64_t customerId = props().customerId;
  // Must be read before the contact is moved into the form's props below. It stays empty for a new
  // contact and for one that carries no id, and saveContact then adds.
  const std::optional<std::int64_t> contactId = contact ? contact->id : std::nullopt;
  ContactFormProps form{.contact = std::move(contact),
                        .form = {.save = [notifier, repository, customerId, contactId](json body) {
                                   return saveContact(notifier, repository, customerId, contactId, std::move(body));
                                 },
                                 .reread = [this, alive] {
                                   // The callback refers to the page through this, so the lifetime
                                   // is checked each time it runs. It reloads after a failed write
                                   // while the dialog is still open.
                                   if (alive.alive()) reloadAfterWrite(true);
                                 }}};
  // The builder keeps its own copy of the props, so each call can make the dialog from the same
  // starting values.
  ui::OverlayBuilder builder = [form](ui::BuildContext&) -> ui::Node { return ui::view<ContactFormDialog>(form); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  const std::optional<bool> saved = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // Cancelling gives no answer and leads to the same quiet end as a page that has gone. Nothing is
  // missed by skipping the reload here, because a failed write has already reloaded through
  // reread.
  if (!alive.alive() || !saved.value_or(false)) co_return;
  reloadAfterWrite(true);
  _showSuccess(editing ? "Contact updated successfully" : "Contact added successfully");
}

async::Task<void> _CustomerDetailContentState::_deleteContact(CustomerContact contact) {
  // The contact is a parameter by value, so the coroutine keeps its own copy while it waits. The
  // list it came from may be read again and replaced in the meantime.
  const auto alive = lifetime();
  async::Task<bool> ask = confirmRemoval(context(), "Delete Contact", "Remove this contact from the customer profile?", "customer-contact-delete");
  const bool yes = co_await std::move(ask);
  // Three conditions end the deletion without a message: the page has gone, the answer was not
  // yes, or the contact has no id to delete by. The lifetime is tested first because the next line
  // uses the page.
  if (!alive.alive() || !yes || !contact.id) co_return;
  auto repository = read(customerRepositoryProvider);
  bool deleted = false;
  // Covers the case where the repository answers false without throwing. An exception replaces it
  // with its own text.
  std::string failure = "Failed to delete contact";
  try {
    async::Task<bool> remove = repository->deleteCustomerContact(*contact.id);
    deleted = co_await std::move(remove);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
  }
  // The deletion was a second wait, so the earlier check no longer holds. Everything below uses
  // the page.
  if (!alive.alive()) co_return;
  // Read again either way: a deletion whose answer was lost may have been made.
  reloadAfterWrite(true);
  if (!deleted) {
    _showError(failure);
    co_return;
  }
  _showSuccess("Contact deleted");
}

ui::Node _CustomerDetailContentState::_buildTabActionHeader(ui::BuildContext&, const std::string& title, const std::string& label,
                                                            const std::string& icon, std::function<void()> onPressed) {
  using namespace ui;
  // The title also makes the button's key: "Contacts" gives "customer-contacts-add". Renaming a
  // section's title therefore changes the key.
  return Row{.gap = 12,
             .children = {Expanded{.child = Text{.text = title, .style = {.size = 17, .weight = 700}, .maxLines = 1}},
                          Button{.key = "customer-" + lowerText(title) + "-add", .label = label, .icon = icon, .onPressed = std::move(onPressed)}}};
}

ui::Node _CustomerDetailContentState::_buildContactsTab(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  // Watched and not just read, so the section is built again when the contacts are reloaded after
  // a write or a retry.
  const auto& value = watch(customerContactsProvider(id));
  // The header goes in before the state of the list is known, so a contact can be added while the
  // list is loading, empty or failed.
  Nodes column{_buildTabActionHeader(context, "Contacts", "Add Contact", "person_add",
                                     [this] { ui::spawnFor(*this, _showContactForm(std::nullopt), "add contact"); })};
  // Invalidates the contacts alone; the customer's details are not part of a failed list.
  auto retry = [this, id] { ui::containerOf(this->context()).invalidate(customerContactsProvider(id)); };
  // Once this gives nothing, the other branch may use value.value() directly: it is there and not
  // empty.
  if (auto shown = listStateOf(value, {.name = "contacts", .emptyIcon = "contact_phone", .emptyTitle = "No Contacts"}, retry)) {
    column.push_back(std::move(*shown));
  } else {
    const Theme& theme = context.theme();
    for (const CustomerContact& contact : value.value()) {
      const bool emergency = contact.isEmergencyContact;
      const Color tone = emergency ? kRed : kDeepBlue;
      Nodes details;
      // The test runs on the trimmed text, with a missing phone counted as empty, so the
      // dereference happens only when there is a phone. What is shown is the stored text, not the
      // trimmed one.
      if (!trimText(contact.phone.value_or("")).empty()) details.push_back(meta(context, "phone", *contact.phone));
      if (!trimText(contact.email.value_or("")).empty()) details.push_back(meta(context, "mail_outline", *contact.email));
      if (emergency) details.push_back(badge("Emergency", kRed));
      Nodes lines{Text{.text = contact.name, .style = {.size = 15, .weight = 700}, .maxLines = 1},
                  Text{.text = customer_detail::relationshipLabel(contact.relationship),
                       .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
      // Left out when there is neither a phone, an email nor an emergency mark; an empty Wrap
      // would still cost the card one gap of the column.
      if (!details.empty()) lines.push_back(Wrap{.spacing = 12, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center,
                                                 .children = std::move(details)});
      // A contact without an id gets "0", so ids are what keep the cards' keys distinct.
      const std::string key = std::to_string(contact.id.value_or(0));
      // The menu's callbacks copy the contact, because the loop variable refers into the
      // provider's list, which a reload can replace before a menu entry is chosen.
      column.push_back(recordCard(
          context, "customer-contact-" + key,
          Box{.width = 40.0, .height = 40.0, .color = tone.withOpacity(0.12), .circle = true,
              .child = Center{.child = Icon{.name = emergency ? "emergency" : "person", .size = 20, .color = tone}}},
          std::move(lines),
          cardMenu("customer-contact-menu-" + key,
                   [this, contact] { ui::spawnFor(*this, _showContactForm(contact), "edit contact"); },
                   [this, contact] { ui::spawnFor(*this, _deleteContact(contact), "delete contact"); }),
          false));
    }
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
}

// ---- addresses ----

async::Task<void> _CustomerDetailContentState::_showAddressForm(std::optional<CustomerAddress> address) {
  // Follows the same course as _showContactForm; what it adds is the business's country, and its
  // reloads concern the addresses.
  const auto alive = lifetime();
  const bool editing = address.has_value();
  // Held as a shared pointer for the save callback, which may outlast this page.
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  auto repository = read(customerRepositoryProvider);
  const std::int64_t customerId = props().customerId;
  // Read before the address is moved into the props. Empty means that saveAddress adds instead of
  // updating.
  const std::optional<std::int64_t> addressId = address ? address->id : std::nullopt;
  // The business's country is read from the current tenant at the moment the form opens and handed
  // over as a plain value.
  AddressFormProps form{.address = std::move(address),
                        .businessCountry = businessCountryCodeOf(read(authProvider).currentTenant),
                        .form = {.save = [notifier, repository, customerId, addressId](json body) {
                                   return saveAddress(notifier, repository, customerId, addressId, std::move(body));
                                 },
                                 .reread = [this, alive] {
                                   if (alive.alive()) reloadAfterWrite(false);
                                 }}};
  ui::OverlayBuilder builder = [form](ui::BuildContext&) -> ui::Node { return ui::view<AddressFormDialog>(form); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 560};
  const std::optional<bool> saved = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // Only an answer of true, on a page that still exists, goes on to the reload and the success
  // message.
  if (!alive.alive() || !saved.value_or(false)) co_return;
  reloadAfterWrite(false);
  _showSuccess(editing ? "Address updated successfully" : "Address added successfully");
}

async::Task<void> _CustomerDetailContentState::_deleteAddress(CustomerAddress address) {
  // The address is owned by this coroutine, so its id remains readable after both waits, whatever
  // happens to the list.
  const auto alive = lifetime();
  async::Task<bool> ask = confirmRemoval(context(), "Delete Address", "Remove this address from the customer profile?", "customer-address-delete");
  const bool yes = co_await std::move(ask);
  // Ends quietly when the page has gone, when the question was not answered with yes, or when
  // there is no id to delete by.
  if (!alive.alive() || !yes || !address.id) co_return;
  // Addresses are deleted through the notifier, while contacts go straight to the repository. The
  // notifier answers with a bool and keeps the reason, so no exception is caught here. Its shared
  // pointer is still needed after the wait, to ask for that reason.
  auto notifier = std::static_pointer_cast<CustomersNotifier>(read(customersProvider.notifier()).shared_from_this());
  async::Task<bool> remove = notifier->deleteAddress(*address.id);
  const bool deleted = co_await std::move(remove);
  // A fresh check after the second wait, needed before the reload and the snack bars.
  if (!alive.alive()) co_return;
  // Read again either way: a deletion whose answer was lost may have been made.
  reloadAfterWrite(false);
  if (!deleted) {
    _showError(customerWriteFailure(*notifier, "Failed to delete address"));
    co_return;
  }
  _showSuccess("Address deleted");
}

ui::Node _CustomerDetailContentState::_buildAddressesTab(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  // Watching ties the section to the customer's addresses, so the reload after a write shows up
  // without further steps.
  const auto& value = watch(customerAddressesProvider(id));
  Nodes column{_buildTabActionHeader(context, "Addresses", "Add Address", "add_location",
                                     [this] { ui::spawnFor(*this, _showAddressForm(std::nullopt), "add address"); })};
  // Reads the id captured when the section was built and invalidates that customer's addresses
  // only.
  auto retry = [this, id] { ui::containerOf(this->context()).invalidate(customerAddressesProvider(id)); };
  if (auto shown = listStateOf(value, {.name = "addresses", .emptyIcon = "location_off", .emptyTitle = "No Addresses"}, retry)) {
    column.push_back(std::move(*shown));
  } else {
    for (const CustomerAddress& address : value.value()) {
      // The type's badge is added for every address and the default one before it when it applies,
      // so a default address shows two badges and the row of badges is never empty.
      Nodes badges;
      if (address.isDefault) badges.push_back(badge("Default", kDeepBlue));
      badges.push_back(badge(std::string(addressTypeTable.label(address.addressType)), kGrey));
      const std::string key = std::to_string(address.id.value_or(0));
      // A default address stands out in three ways: the badge, the blue home icon and the strong
      // border. As with contacts, the menu's callbacks copy the address because the loop variable
      // refers into the provider's list.
      column.push_back(recordCard(
          context, "customer-address-" + key,
          Icon{.name = address.isDefault ? "home" : "location_on", .size = 24, .color = address.isDefault ? kDeepBlue : kGrey},
          {Text{.text = address.fullAddress(), .style = {.size = 14}},
           Wrap{.spacing = 6, .runSpacing = 4, .children = std::move(badges)}},
          cardMenu("customer-address-menu-" + key,
                   [this, address] { ui::spawnFor(*this, _showAddressForm(address), "edit address"); },
                   [this, address] { ui::spawnFor(*this, _deleteAddress(address), "delete address"); }),
          address.isDefault));
    }
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
}

// ---- the overview ----

namespace {

using tones::kAmber;
using tones::kGreen;

// The list is made on the first call and then reused, so the reference returned stays valid and
// every build passes the same list to the permission provider.
const std::vector<std::string>& crmViewRights() {
  static const std::vector<std::string> value{"customers.view_customersegmentation", "customers.view_customergroup"};
  return value;
}

// The key comes from the title in lower case, "Tags" giving "customer-info-tags", so titles within
// the overview have to differ.
ui::Node infoSection(ui::BuildContext& context, const std::string& title, ui::Node content) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = title, .style = {.size = 13, .weight = 600, .color = theme.colors.onSurface}},
                             Box{.key = "customer-info-" + lowerText(title), .padding = EdgeInsets::all(12),
                                 .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(10),
                                 .child = std::move(content)}}};
}

ui::Node infoRows(ui::BuildContext& context, const std::vector<customer_detail::InfoRow>& rows) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes lines;
  for (const auto& row : rows) {
    // The label's fixed width of 120 lines the values up across rows and panels. The value has no
    // line limit, so a long one wraps and the label stays at the top.
    lines.push_back(Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Box{.width = 120.0, .child = Text{.text = row.label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}},
                                     Expanded{.child = Text{.text = row.value, .style = {.size = 13}}}}});
  }
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)};
}

// ---- the activity cards ----

struct NoteFace {
  ui::Color tone;
  const char* icon;
};
// The switch has no default on purpose of coverage: each kind is named, and general leaves it to
// reach the plain blue note below. A value outside the named kinds would end there as well.
NoteFace noteFace(NoteType type) {
  switch (type) {
    case NoteType::alert: return {kRed, "warning"};
    case NoteType::preference: return {kDeepBlue, "favorite"};
    case NoteType::allergy: return {kDeepBlue, "medical_information"};
    case NoteType::special: return {kDeepBlue, "star"};
    case NoteType::complaint: return {kAmber, "feedback"};
    case NoteType::praise: return {kGreen, "thumb_up"};
    case NoteType::general: break;
  }
  return {kDeepBlue, "note"};
}

// Returns string literals, so the pointer stays valid for good. "other", like any value not named
// in the switch, ends at "info".
const char* interactionIcon(InteractionType type) {
  switch (type) {
    case InteractionType::visit: return "storefront";
    case InteractionType::purchase: return "shopping_bag";
    case InteractionType::call: return "phone";
    case InteractionType::email: return "email";
    case InteractionType::sms: return "sms";
    case InteractionType::chat: return "chat";
    case InteractionType::support: return "support_agent";
    case InteractionType::review: return "star";
    case InteractionType::other: break;
  }
  return "info";
}

// Everything that is neither positive nor negative is amber. The interactions list uses this one
// tone for a card's border, icon and badge.
ui::Color sentimentTone(Sentiment sentiment) {
  if (sentiment == Sentiment::positive) return kGreen;
  if (sentiment == Sentiment::negative) return kRed;
  return kAmber;
}

// The tone at half strength is used for the border alone; the fill stays the theme's surface so
// that the text keeps its contrast in every kind of card.
ui::Node activityCard(ui::BuildContext& context, const std::string& key, ui::Color tone, ui::Node child) {
  return ui::Box{.key = key, .padding = ui::EdgeInsets::all(14), .color = context.theme().colors.surface,
                 .border = ui::Border{.color = tone.withOpacity(0.5), .width = 1}, .radius = ui::BorderRadius::all(12),
                 .child = std::move(child)};
}

ui::Node cardColumn(ui::Nodes cards) {
  return ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(cards)};
}

}  // namespace

ui::Node _CustomerDetailContentState::_buildOverviewTab(ui::BuildContext& context) {
  using namespace ui;
  const Customer& customer = props().customer;
  // Watched on every build, even when the customer has no id, so a change of rights brings the CRM
  // card in or takes it away.
  const bool mayViewCrm = watch(hasAnyPermissionProvider(crmViewRights()));
  // The current time is passed in, and with it the customer's age is worked out anew on each
  // build.
  const auto panels = customer_detail::overviewPanels(customer, wallClockNow());
  Nodes column;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    column.push_back(infoSection(context, panels[i].title, infoRows(context, panels[i].rows)));
    // The CRM card sits directly after the first panel. It needs one of the viewing rights and a
    // customer id, and it would not appear if the list of panels were empty, because it is added
    // from within this loop.
    if (i == 0 && mayViewCrm && customer.id) {
      column.push_back(view<CustomerCrmCard>(CustomerCrmCardProps{.customerId = *customer.id}, "customer-crm"));
    }
  }
  // Without tags the section is dropped altogether, title included. The notes below follow the
  // same rule.
  if (!customer.tags.empty()) {
    Nodes chips;
    for (const std::string& tag : customer.tags) chips.push_back(badge(tag, kGrey));
    column.push_back(infoSection(context, "Tags", Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)}));
  }
  if (!customer.notes.value_or("").empty()) {
    column.push_back(infoSection(context, "Notes", Text{.text = *customer.notes, .style = {.size = 13}}));
  }
  return Column{.key = "customer-overview", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
}

ui::Node _CustomerDetailContentState::_buildNotesTab(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  const auto& value = watch(customerNotesProvider(id));
  auto retry = [this, id] { ui::containerOf(this->context()).invalidate(customerNotesProvider(id)); };
  // The list state takes the place of the whole section, since this section has no header with an
  // add button. The node is moved out of the optional because shown is not needed afterwards.
  if (auto shown = listStateOf(value, {.name = "notes", .emptyIcon = "note", .emptyTitle = "No Notes"}, retry)) return std::move(*shown);
  const Color muted = context.theme().colors.onSurfaceVariant;
  Nodes cards;
  for (const CustomerNote& note : value.value()) {
    // One face colours the icon, the kind's label and the card's border, so a kind of note reads
    // the same in all three places.
    const NoteFace face = noteFace(note.noteType);
    Nodes header{Icon{.name = face.icon, .size = 18, .color = face.tone},
                 Expanded{.child = Text{.text = std::string(noteTypeTable.label(note.noteType)), .style = {.size = 13, .weight = 600, .color = face.tone}}}};
    // Placed between the label and the time. The label is expanded, so the lock and the time sit
    // together at the right edge with or without it.
    if (note.isPrivate) header.push_back(Icon{.key = "customer-note-private-" + std::to_string(note.id), .name = "lock", .size = 14, .color = muted});
    header.push_back(Text{.text = customer_detail::dateTimeText(note.createdAt), .style = {.size = 12, .color = muted}});
    Nodes lines{Row{.gap = 6, .children = std::move(header)}, Text{.text = note.content, .style = {.size = 14}}};
    // A missing and an empty author name are treated alike, and the test makes the dereference
    // valid.
    if (!note.createdByName.value_or("").empty()) {
      lines.push_back(Text{.key = "customer-note-author-" + std::to_string(note.id), .text = "By: " + *note.createdByName,
                           .style = {.size = 11, .color = muted}});
    }
    cards.push_back(activityCard(context, "customer-note-" + std::to_string(note.id), face.tone,
                                 Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(lines)}));
  }
  return cardColumn(std::move(cards));
}

ui::Node _CustomerDetailContentState::_buildInteractionsTab(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  const auto& value = watch(customerInteractionsProvider(id));
  auto retry = [this, id] { ui::containerOf(this->context()).invalidate(customerInteractionsProvider(id)); };
  // Sets its own message, because the default says "added" and interactions are recorded rather
  // than added here.
  if (auto shown = listStateOf(value, {.name = "interactions", .emptyIcon = "chat", .emptyTitle = "No Interactions",
                                       .emptyMessage = "No interactions have been recorded for this customer"},
                               retry)) {
    return std::move(*shown);
  }
  const Color muted = context.theme().colors.onSurfaceVariant;
  Nodes cards;
  for (const CustomerInteraction& interaction : value.value()) {
    const Color tone = sentimentTone(interaction.sentiment);
    Nodes lines{Text{.text = std::string(interactionTypeTable.label(interaction.interactionType)), .style = {.size = 14, .weight = 600}}};
    if (!interaction.notes.value_or("").empty()) {
      // Long notes are cut to two lines to keep the cards short; the kind and the time stay on
      // lines of their own.
      lines.push_back(Text{.text = *interaction.notes, .style = {.size = 13}, .maxLines = 2});
    }
    lines.push_back(Text{.text = customer_detail::dateTimeText(interaction.createdAt), .style = {.size = 12, .color = muted}});
    cards.push_back(activityCard(
        context, "customer-interaction-" + std::to_string(interaction.id), tone,
        Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Box{.width = 32.0, .height = 32.0, .color = tone.withOpacity(0.15), .circle = true,
                             .child = Center{.child = Icon{.name = interactionIcon(interaction.interactionType), .size = 16, .color = tone}}},
                         Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                  .children = std::move(lines)}},
                         badge(std::string(sentimentTable.label(interaction.sentiment)), tone)}}));
  }
  return cardColumn(std::move(cards));
}

ui::Node _CustomerDetailContentState::_buildLoyaltyTab(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().customerId;
  const auto& value = watch(customerLoyaltyTransactionsProvider(id));
  auto retry = [this, id] { ui::containerOf(this->context()).invalidate(customerLoyaltyTransactionsProvider(id)); };
  // The name "transactions" goes into the keys and the error text, while the empty state speaks of
  // loyalty activity.
  if (auto shown = listStateOf(value, {.name = "transactions", .emptyIcon = "card_giftcard", .emptyTitle = "No Loyalty Activity",
                                       .emptyMessage = "No loyalty transactions for this customer yet"},
                               retry)) {
    return std::move(*shown);
  }
  const Color muted = context.theme().colors.onSurfaceVariant;
  Nodes cards;
  for (const LoyaltyTransaction& transaction : value.value()) {
    // The sign is decided by the kind of transaction together with its points, not by the points
    // alone. Earning 50 points reads "+50 pts" in green with the add icon; a deduction is amber
    // with the remove icon.
    const auto figure = customer_detail::loyaltyFigure(transaction.transactionType, transaction.points);
    const Color tone = figure.gain ? kGreen : kAmber;
    const std::string key = std::to_string(transaction.id);
    cards.push_back(activityCard(
        context, "customer-transaction-" + key, tone,
        Row{.gap = 12,
            .children = {Icon{.name = figure.gain ? "add_circle" : "remove_circle", .size = 24, .color = tone},
                         Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                  .children = {Text{.text = transaction.description, .style = {.size = 14}},
                                                               Text{.text = customer_detail::dateTimeText(transaction.createdAt),
                                                                    .style = {.size = 12, .color = muted}}}}},
                         Text{.key = "customer-transaction-points-" + key, .text = figure.text, .style = {.size = 14, .weight = 700, .color = tone}}}}));
  }
  return cardColumn(std::move(cards));
}

// ---- the content ----

ui::Node _CustomerDetailContentState::_profile(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const Customer& customer = props().customer;
  // A preferred name of nothing but blanks counts as missing, and the full name is used. The
  // initials in the circle come from the customer itself and do not depend on this choice.
  const std::string name = trimText(customer.preferredName).empty() ? customer.fullName() : customer.preferredName;
  std::string type(customerTypeTable.label(customer.customerType));
  if (!customer.isActive) type += " / Inactive";
  const std::string id = std::to_string(props().customerId);
  Nodes links;
  for (const auto& [route, label, icon] : {std::tuple{"orders", "Orders", "shopping_bag"}, std::tuple{"invoices", "Invoices", "receipt"},
                                           std::tuple{"quotations", "Quotations", "request_quote"}}) {
    // For customer 42 the first link leads to "/customers/42/orders". The path is copied into the
    // callback because it is a local of the loop.
    const std::string path = "/customers/" + id + "/" + route;
    links.push_back(Button{.key = std::string("customer-link-") + route, .label = label, .icon = icon, .variant = ButtonVariant::text,
                           .onPressed = [this, path] {
                             // The page is looked up when the link is pressed, not when it is
                             // built. Outside a routed page, or without a router, the press does
                             // nothing.
                             if (auto* page = this->context().find<RoutePageInfo>(); page && page->router) {
                               async::spawn(page->router->push(path), "customer link");
                             }
                           }});
  }
  return Box{.key = "customer-profile", .padding = EdgeInsets::all(16), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(14),
             .child = Column{
                 .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                 .children = {Row{.gap = 12,
                                  .children = {Box{.width = 52.0, .height = 52.0, .color = theme.colors.primary.withOpacity(0.12), .circle = true,
                                                   .child = Center{.child = Text{.text = customer.initials(),
                                                                                 .style = {.size = 18, .weight = 700, .color = theme.colors.primary}}}},
                                               Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = name, .style = theme.text.titleLarge.merge({.weight = 700}),
                                                                                          .maxLines = 2},
                                                                                     Text{.text = type, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}}},
                              Wrap{.spacing = 4, .runSpacing = 4, .children = std::move(links)}}}};
}

// The keys must match those in kCustomerDetailSections. A key that matches none of the five, an
// empty one included, shows the overview and is not treated as an error.
ui::Node _CustomerDetailContentState::_buildTabContent(ui::BuildContext& context) {
  using namespace ui;
  const std::string& key = props().selectedTab;
  if (key == "addresses") return _buildAddressesTab(context);
  if (key == "contacts") return _buildContactsTab(context);
  if (key == "notes") return _buildNotesTab(context);
  if (key == "interactions") return _buildInteractionsTab(context);
  if (key == "loyalty") return _buildLoyaltyTab(context);
  return _buildOverviewTab(context);
}

ui::Node _CustomerDetailContentState::build(ui::BuildContext&) {
  using namespace ui;
  // The layout depends on the width this content is given and is worked out again when that
  // changes. The section's body is built once, before the choice, and then moved into whichever
  // layout is used.
  return LayoutBuilder{.builder = [this](BuildContext& c, const Constraints& constraints) -> Node {
    const std::string& selected = props().selectedTab;
    // Copied so that the tap and picker callbacks own it. It may be empty, which is why each of
    // them tests it before the call.
    const auto onTabChanged = props().onTabChanged;
    // Keyed by the section, so a newly chosen one starts afresh.
    Node body = Box{.key = "customer-tab-" + selected, .child = _buildTabContent(c)};
    // A width equal to the limit already gets two columns: the profile and the section list on the
    // left, the section on the right. Below it everything goes into one column with a dropdown in
    // place of the list.
    if (constraints.maxWidth >= kCustomerDetailTwoColumns) {
      const Theme& theme = c.theme();
      Nodes side{_profile(c), Box{.height = 12.0}};
      for (const auto& section : kCustomerDetailSections) {
        // The highlight follows the selected section in the props. A tap only reports the key
        // through onTabChanged, so the highlight moves when the parent passes the new selection
        // back.
        const bool chosen = selected == section.key;
        const Color tone = chosen ? theme.colors.primary : theme.colors.onSurface;
        const std::string key = section.key;
        side.push_back(Tappable{.key = std::string("customer-section-tab-") + section.key,
                                .onTap = [onTabChanged, key] { if (onTabChanged) onTabChanged(key); },
                                .label = section.label,
                                .child = Box{.padding = EdgeInsets::symmetric(12, 10),
                                             .color = chosen ? theme.colors.primary.withOpacity(0.1) : Color{},
                                             .radius = BorderRadius::all(8),
                                             .child = Row{.gap = 10, .children = {Icon{.name = section.icon, .size = 20, .color = tone},
                                                                                  Text{.text = section.label,
                                                                                       .style = {.size = 14, .weight = chosen ? 700 : 500, .color = tone}}}}}});
      }
      // Each side scrolls on its own, so the section list stays in reach while a long list of
      // records is scrolled.
      return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {Box{.width = 300.0,
                                  .child = Scroll{.padding = EdgeInsets::all(16),
                                                  .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = MainAxisSize::min, .children = std::move(side)}}},
                              Divider{.axis = Axis::vertical, .space = 1},
                              Expanded{.child = Scroll{.padding = EdgeInsets::all(20), .child = std::move(body)}}}};
    }
    std::vector<DropdownOption> options;
    for (const auto& section : kCustomerDetailSections) options.push_back({.value = std::string(section.key), .label = section.label});
    // One scroll holds the profile, the picker and the section, so on a narrow width the picker
    // moves away with the content.
    return Scroll{.padding = EdgeInsets::all(16),
                  .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {_profile(c),
                                               Dropdown{.key = "customer-section-picker", .value = selected, .options = std::move(options),
                                                        .onChanged = [onTabChanged](const std::optional<std::string>& v) {
                                                          // A cleared choice is ignored, so the present
                                                          // section stays selected.
                                                          if (v && onTabChanged) onTabChanged(*v);
                                                        },
                                                        .label = "Section"},
                                               std::move(body)}}};
  }};
}
