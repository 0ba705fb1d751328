/*
 * Shows a four-step customer form, as a dialog or a bottom sheet, that creates a customer or edits
 * an existing one. One working copy of the values backs every step: field callbacks write into it
 * under setState, and the rebuild reads labels, visibility and errors back from it. Text fields
 * also have controllers, made on first use and seeded from that copy, so typed text survives a
 * change of step. Moving forward validates the step being left, while saving checks the whole form
 * first and jumps to the step with the first issue. The save then holds the popup open, awaits the
 * notifier, and either closes with a message or leaves the form open with the failure shown above
 * its buttons.
 */
#include "screens/customers/customer_form_dialog.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include "core/utils/countries.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "providers/modules/customer_provider.hpp"
#include "core/widgets/opener_scope.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/field_pair.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

// The index is the step number held in step_, so the order must match the switch in stepFields. A
// fifth entry would also need changes to the loop bound in stepper, the "/4" in the header counter
// and kLastStep.
const CustomerFormStep kCustomerFormSteps[4] = {
    {"Essentials", "Name, contact and portal access", "person_outline"},
    {"Identity", "Optional personal and ID details", "badge"},
    {"Address & business", "Where they are and billing identity", "location_city"},
    {"Preferences", "Communication, status and notes", "tune"},
};

namespace {

using json = nlohmann::json;
namespace field = customer_form::field;

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
using tones::kDeepBlue;

// The two dates are kept as text but come from a picker instead of typing, which is why setText
// and dateField treat these keys apart from the others.
constexpr const char* kDateOfBirth = "date_of_birth";
constexpr const char* kIdExpiry = "id_expiry_date";

// The working value behind each text field.
std::string* textOf(CustomerFormValues& v, const std::string& key) {
  // The table holds member pointers, not addresses, so a single static copy serves any
  // CustomerFormValues. A new text field needs a row here; without one its controller starts empty
  // and setText stores nothing for it.
  static const std::vector<std::pair<const char*, std::string CustomerFormValues::*>> kTexts{
      {field::firstName, &CustomerFormValues::firstName},
      {field::lastName, &CustomerFormValues::lastName},
      {field::middleName, &CustomerFormValues::middleName},
      {field::email, &CustomerFormValues::email},
      {field::phone, &CustomerFormValues::phone},
      {field::preferredName, &CustomerFormValues::preferredName},
      {field::temporaryPassword, &CustomerFormValues::temporaryPassword},
      {kDateOfBirth, &CustomerFormValues::dateOfBirth},
      {field::nationality, &CustomerFormValues::nationality},
      {field::identificationNumber, &CustomerFormValues::identificationNumber},
      {kIdExpiry, &CustomerFormValues::idExpiryDate},
      {field::addressLine1, &CustomerFormValues::addressLine1},
      {field::addressLine2, &CustomerFormValues::addressLine2},
      {field::city, &CustomerFormValues::city},
      {field::state, &CustomerFormValues::state},
      {field::postalCode, &CustomerFormValues::postalCode},
      {field::companyName, &CustomerFormValues::companyName},
      {field::taxId, &CustomerFormValues::taxId},
      {field::businessRegistration, &CustomerFormValues::businessRegistration},
      {field::employerId, &CustomerFormValues::employerId},
      {field::employeeId, &CustomerFormValues::employeeId},
      {field::department, &CustomerFormValues::department},
      {field::notes, &CustomerFormValues::notes},
  };
  for (const auto& [name, member] : kTexts) {
    // The pointer leads into v itself, so a write through it changes the form's value. Use it at
    // once and don't keep it beyond the life of v.
    if (key == name) return &(v.*member);
  }
  // An unknown key gives null, and both callers test for that.
  return nullptr;
}

ui::Node sectionTitle(ui::BuildContext& context, const std::string& title) {
  return ui::Text{.text = upperAscii(title),
                  .style = {.size = 12, .weight = 700, .color = context.theme().colors.onSurfaceVariant}};
}

// One tone colours the icon, the 10% fill and the 35% border, while the text keeps the theme's
// onSurface colour so that it doesn't fade with the tone.
ui::Node noteBox(ui::BuildContext& context, const std::string& icon, const std::string& text, ui::Color tone) {
  using namespace ui;
  return Box{.padding = EdgeInsets::all(12), .color = tone.withOpacity(0.1),
             .border = Border{.color = tone.withOpacity(0.35), .width = 1}, .radius = BorderRadius::all(10),
             .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 18, .color = tone},
                                       Expanded{.child = Text{.text = text, .style = {.size = 13, .color = context.theme().colors.onSurface}}}}}};
}

// Works with any table whose entries() yield items with wire and label. The wire text becomes the
// option's value, which the change callbacks later look up in the same table, and the label is
// what the user reads.
template <typename Table>
std::vector<ui::DropdownOption> enumOptions(const Table& table) {
  std::vector<ui::DropdownOption> options;
  for (const auto& entry : table.entries()) options.push_back({.value = std::string(entry.wire), .label = std::string(entry.label)});
  return options;
}

// Taken in local time, so the limits of the date pickers turn over at the user's midnight.
Date today() { return localDateOf(currentTimestamp()); }
// Counting goes through sys_days, so month ends and leap years come out right: 28 February plus 2
// days is 1 March in a leap year and 2 March otherwise. A negative count goes back in time.
Date shifted(Date date, int days) { return Date{std::chrono::sys_days(date) + std::chrono::days(days)}; }

// The text typed in the tag dialog, closed with on "Add".
class TagDialog final : public ui::StatefulViewOf<int> {
 public:
  // Add and the submit key both close the popup with the trimmed text, while Cancel closes it
  // without a value, which addTag sees as an empty optional. The closing value must stay a
  // std::string to match the showDialog<std::string> call in addTag.
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // The callbacks run after build has returned, so they ask the state for its context instead of
    // capturing the one passed in.
    auto add = [this] { closePopup(this->context(), trimText(name_.text())); };
    return Box{.padding = EdgeInsets::all(20), .width = 360.0,
               .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {Text{.text = "Add Tag", .style = context.theme().text.titleMedium.merge({.weight = 700})},
                                            TextField{.key = "customer-tag-name", .controller = &name_, .label = "Tag name",
                                                      .autofocus = true, .onSubmitted = [add](const std::string&) { add(); }},
                                            Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                                                .children = {Button{.key = "customer-tag-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                                                    .onPressed = [this] { closePopup(this->context()); }},
                                                             Button{.key = "customer-tag-add", .label = "Add", .onPressed = add}}}}}};
  }

 private:
  // Belongs to the dialog's state, so the text survives rebuilds while the dialog is open.
  ui::TextController name_;
};

}  // namespace

// ---- state ----

void CustomerFormDialog::initState() {
  // The business's own country goes into both ways of filling the form, for a new customer and for
  // an existing one.
  const std::string country = businessCountryCodeOf(read(authProvider).currentTenant);
  values_ = props().customer ? CustomerFormValues::of(*props().customer, country) : CustomerFormValues::forNew(country);
  // Copied before any edit, so that an update can be built from the opening values next to the
  // current ones. It must not change while the form is open.
  initial_ = values_;
}

// Returns the controller for a key, creating it on first use. Because it is seeded from values_,
// it must not be called before initState has filled them. After that the controller doesn't follow
// values_: code that changes a text value by itself must also set the controller, as setText does
// for dates.
ui::TextController& CustomerFormDialog::controller(const std::string& key) {
  auto& slot = controllers_[key];
  // Seeding happens once. Doing it on each build would overwrite the text being typed, and keeping
  // the object is what brings the text back when the user returns to an earlier step.
  if (!slot) {
    const std::string* text = textOf(values_, key);
    slot = std::make_unique<ui::TextController>(text ? *text : std::string());
  }
  return *slot;
}

// The single path by which text reaches values_, used by typed fields and the date picker alike.
// It also marks the key as touched, so that its error may show from now on.
void CustomerFormDialog::setText(const std::string& key, const std::string& text) {
  // A typed field's controller already has the new text when onChanged calls this. A picked date
  // comes from outside the field, so its controller has to be updated here or the old date would
  // stay on screen.
  if (key == kDateOfBirth || key == kIdExpiry) controller(key).setText(text);
  setState([&] {
    if (std::string* target = textOf(values_, key)) *target = text;
    touched_.insert(key);
  });
}

// Holds an error back until the user has edited that field or tried to leave the current step. A
// fresh form therefore opens without red fields, even though its required ones are still empty.
std::optional<std::string> CustomerFormDialog::shownError(const std::string& key) const {
  if (!touched_.contains(key) && !validatedSteps_.contains(step_)) return std::nullopt;
  return customer_form::fieldError(values_, key);
}

// Marks the step as validated before checking it, so the errors become visible even though the
// loop stops at the first one. The loop only decides the result; shownError finds each field's
// message during the rebuild.
bool CustomerFormDialog::validateStep() {
  setState([&] { validatedSteps_.insert(step_); });
  // stepFields here is the customer_form function and takes the values, so the list of keys to
  // check can depend on what has been entered. It is not the method of the same name that builds
  // the widgets.
  for (const auto& key : customer_form::stepFields(values_, step_)) {
    if (customer_form::fieldError(values_, key)) return false;
  }
  return true;
}

// Changes the step without validating, so callers that move forward must call validateStep first.
// The clamp keeps step_ a valid index for kCustomerFormSteps.
void CustomerFormDialog::showStep(int step) {
  setState([&] { step_ = std::clamp(step, 0, customer_form::kLastStep); });
  // The steps share one scroll view, so without this a new step would open at the offset where the
  // last one was left. The check skips the animation when no scroll view is using the controller.
  if (scroll_.attached()) scroll_.animateTo(0, std::chrono::milliseconds(220));
}

// Runs from the Continue button. A failed check leaves the user on the step with its errors
// showing.
void CustomerFormDialog::_nextCustomerStep() {
  if (!validateStep()) return;
  if (step_ < customer_form::kLastStep) showStep(step_ + 1);
}

// Going back needs no validation, so an unfinished step never traps the user.
void CustomerFormDialog::_previousCustomerStep() {
  if (step_ > 0) showStep(step_ - 1);
}

// Handles taps on the step pills. A forward jump checks only the step being left: going from step
// 0 straight to step 3 validates step 0, and steps 1 and 2 are covered by the whole-form check in
// _saveCustomer.
void CustomerFormDialog::_goToStep(int step) {
  if (step == step_) return;
  if (step > step_ && !validateStep()) return;
  showStep(step);
}

// An error goes into failure_, which build shows above the buttons, where it stays until a later
// save gets past validation. Other messages go to the window's snack bar.
void CustomerFormDialog::tell(const std::string& message, bool error) {
  if (error) {
    setState([&] { failure_ = message; });
    return;
  }
  props().messages.show(AppSnackBar::build(AppSnackBarType::success, message));
}

// Validates, sends and reports one save. Everything needed after the await is either copied into
// locals first or used only once the form is known to be alive, because the form can go away while
// the write is running.
async::Task<void> CustomerFormDialog::_saveCustomer() {
  // The button is disabled only after a rebuild, so this stops a second tap in between from
  // sending the customer twice.
  if (saving_) co_return;
  // Covers every step, including those skipped by a pill jump. With an issue on step 1 while step
  // 3 is open, the form moves to step 1, marks it as validated so that the field shows its error,
  // and puts the message above the buttons.
  if (auto issue = customer_form::firstCustomerValidationIssue(values_)) {
    if (issue->step != step_) showStep(issue->step);
    setState([&] { validatedSteps_.insert(issue->step); });
    tell(issue->message, true);
    co_return;
  }
  // Runs the current step's own field checks as well, which also makes their errors visible.
  if (!validateStep()) co_return;
  const auto alive = lifetime();
  // A copy, because it is called after the popup has been closed, when props() may no longer be
  // there to read.
  const auto onSaved = props().onSaved;
  const std::optional<std::int64_t> id = props().customer ? props().customer->id : std::nullopt;
  const bool editing = isEditing();
  // Noted before the await, so the success message describes the values that were actually sent.
  const bool withLogin = values_.creatingPortalLogin();
  // Disables the fields and buttons that follow saving_, shows the progress bar and clears the
  // failure of an earlier attempt in the same rebuild.
  setState([&] {
    saving_ = true;
    failure_.reset();
  });
  // Held while the write is on its way (a tap beside the sheet, Escape or a drag would leave its outcome unsaid).
  ui::holdPopup(context(), true);
  const std::string currency = PriceFormatter::currencyCode();
  // An update is built from the opening values together with the current ones, a create from the
  // current ones alone. Wrapping both in json gives the two branches of the conditional one type.
  json body = editing ? json(customer_form::customerUpdateBody(initial_, values_, currency))
                      : json(customer_form::customerPayload(values_, currency));
  auto& notifier = read(customer_provider::customersProvider.notifier());
  // Shares ownership of the notifier for the rest of the coroutine. The reference above doesn't
  // keep it alive, and it is used again after the await to read lastWrite.
  const auto keep = notifier.shared_from_this();
  std::optional<Customer> saved;
  std::string failure;
  try {
    if (editing && id) {
      async::Task<std::optional<Customer>> update = notifier.updateCustomer(*id, std::move(body));
      saved = co_await std::move(update);
    } else {
      async::Task<std::optional<Customer>> create = notifier.createCustomer(std::move(body));
      saved = co_await std::move(create);
    }
    // A write can fail in two ways: it returns no customer, with the reason in lastWrite, or it
    // throws. Both end up as text in failure. A blank reason is replaced by a general sentence, so
    // the error box never appears empty.
    if (!saved) {
      const std::string error = trimText(notifier.lastWrite().errorOr(""));
      failure = error.empty() ? "Please check the highlighted fields and try again." : error;
    }
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  // The form may have been removed during the await. Up to this point only locals and the kept
  // notifier have been used; everything below touches the form and must stay behind this check.
  if (!alive.alive()) co_return;
  // Lifted for success and failure alike, so that a failed save leaves a form the user can still
  // close.
  ui::holdPopup(context(), false);
  if (saved) {
    std::string message = "Customer updated successfully";
    if (!editing) message = withLogin ? "Customer created. They will verify their email during first login." : "Customer created successfully";
    // Made while the server was out of reach, the customer is kept on the device under a temporary id.
    props().messages.show(savedOrKeptBar(saved->id && OfflineWrites::isTemporaryId(*saved->id), message));
    // The message is shown first because it is reached through props(). onSaved runs last, from
    // its local copy, once the popup has been told to close. saving_ stays true on this path,
    // which keeps the buttons disabled while the form goes away.
    ui::closePopup(context());
    if (onSaved) onSaved();
    co_return;
  }
  tell(failure, true);
  // Only the failure path turns the fields back on. The entered values are still in place, so the
  // user can correct them and save again.
  setState([&] { saving_ = false; });
}

// ---- fields ----

ui::Node CustomerFormDialog::textField(const std::string& key, const std::string& label, std::string helper) {
  // Asked on each build, so a message appears or disappears as the value changes. An empty string
  // stands for no error.
  const auto error = shownError(key);
  return ui::TextField{.key = "customer-field-" + key,
                       .controller = &controller(key),
                       .label = label,
                       .helper = std::move(helper),
                       .error = error.value_or(""),
                       .enabled = !saving_,
                       .onChanged = [this, key](const std::string& text) { setText(key, text); }};
}

// Binds a dropdown to one enum member of the values through its table: wire text for the widget,
// enum in values_. The callback captures the table by reference, so pass only tables that outlive
// the form, not a local one.
template <typename Table, typename E>
ui::Node CustomerFormDialog::enumField(const std::string& key, const std::string& label, const Table& table,
                                       E CustomerFormValues::*member) {
  return ui::Dropdown{.key = "customer-field-" + key,
                      .value = std::string(table.wire(values_.*member)),
                      .options = enumOptions(table),
                      .onChanged = [this, &table, member](const std::optional<std::string>& value) {
                        // A cleared dropdown is turned into an empty string, so fromWire decides
                        // which enum value stands for no choice or unknown text.
                        setState([&] { values_.*member = table.fromWire(value.value_or("")); });
                      },
                      .label = label,
                      .enabled = !saving_};
}

ui::Node CustomerFormDialog::dateField(const std::string& key, const std::string& label, bool birth) {
  using namespace ui;
  // The text field is read-only and only displays the date; the Tappable around it opens the
  // picker. That way no free text can get into a date value.
  return Tappable{.key = "customer-field-" + key,
                  .onTap = [this, birth] { pickDate(birth); },
                  .label = label,
                  .enabled = !saving_,
                  .child = TextField{.controller = &controller(key), .label = label, .prefixIcon = "calendar_today",
                                     .readOnly = true}};
}

// Opens the picker for one of the two dates and stores the result through setText, which updates
// both the value and the visible field.
void CustomerFormDialog::pickDate(bool birth) {
  // The coroutine lambda captures nothing and takes its inputs as parameters. Parameters are
  // copied into the coroutine's frame, while captures would live in the lambda object, which is
  // gone once pickDate returns and the picker is still open.
  auto pick = [](CustomerFormDialog* self, bool birth) -> async::Task<void> {
    const auto alive = self->lifetime();
    const Date now = today();
    // Offsets are in days. A birth date opens 6570 days back, 18 times 365, and may run from 1900
    // to today. An expiry opens 1825 days ahead, 5 times 365, and may run from today to 7300 days
    // ahead, so a past expiry can't be picked. Leap days make these fall slightly short of whole
    // calendar years.
    ui::DatePickerOptions options = birth ? ui::DatePickerOptions{.initial = shifted(now, -6570),
                                                                   .first = Date{std::chrono::year{1900}, std::chrono::January, std::chrono::day{1}},
                                                                   .last = now}
                                          : ui::DatePickerOptions{.initial = shifted(now, 1825), .first = now, .last = shifted(now, 7300)};
    const auto picked = co_await ui::showDatePicker(self->context(), options);
    // Nothing is stored when the user dismissed the picker, or when the form went away while it
    // was open.
    if (!alive.alive() || !picked) co_return;
    const std::string key = birth ? kDateOfBirth : kIdExpiry;
    self->setText(key, formatIsoDate(*picked));
  };
  ui::spawnFor(*this, pick(this, birth), "customer date");
}

void CustomerFormDialog::addTag() {
  // Takes the form as a parameter instead of capturing it, for the same lifetime reason as in
  // pickDate.
  auto ask = [](CustomerFormDialog* self) -> async::Task<void> {
    const auto alive = self->lifetime();
    ui::DialogOptions options{.maxWidth = 400};
    auto builder = [](ui::BuildContext&) -> ui::Node { return ui::view<TagDialog>(0); };
    const auto tag = co_await ui::showDialog<std::string>(self->context(), options, builder);
    // An empty optional means the dialog was closed without Add, so the tags stay as they are.
    if (!alive.alive() || !tag) co_return;
    self->setState([&] { self->values_.addTag(*tag); });
  };
  ui::spawnFor(*this, ask(this), "customer tag");
}

ui::Node CustomerFormDialog::essentials(ui::BuildContext& context) {
  using namespace ui;
  // Decides whether the email label has a star. It is read on each build, so the star follows the
  // portal switch.
  const bool login = values_.creatingPortalLogin();
  Nodes children{
      fieldRow({{textField(field::firstName, "First Name *"), 2},
                {textField(field::lastName, "Last Name *"), 2},
                {textField(field::middleName, "Middle Name"), 1}}),
      fieldRow({{textField(field::email, login ? "Email *" : "Email", "Required only when creating a portal login"), 2},
                {textField(field::phone, "Phone *"), 2},
                {textField(field::preferredName, "Preferred Name"), 1}}),
      fieldRow({{enumField("customer_type", "Customer type", customerTypeTable, &CustomerFormValues::customerType), 1},
                {noteBox(context, "info_outline",
                         "Use customer type for pricing, discounts, statements and reporting. You can update it later from the customer profile.",
                         kDeepBlue),
                 1}}),
  };
  // A customer who already has an account gets no account section at all, so the portal login
  // can't be requested again for them.
  if (!values_.hasUserAccount) {
    Nodes account{Switch{.key = "customer-portal-login",
                         .value = values_.createPortalLogin,
                         .onChanged = [this](bool on) { setState([&] { values_.createPortalLogin = on; }); },
                         .enabled = !saving_,
                         .label = "Create customer portal login"},
                  Text{.text = "The customer will verify their own email the first time they log in.",
                       .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}}};
    // Switching the login off only hides the password field. Its text stays in values_ and in its
    // controller, and is there again when the switch goes back on.
    if (values_.createPortalLogin) {
      const auto error = shownError(field::temporaryPassword);
      // Built by hand instead of through textField because it needs an icon and obscured input.
      // The widget key says account_password, but the value, controller and error all use
      // field::temporaryPassword.
      account.push_back(TextField{.key = "customer-field-account_password",
                                  .controller = &controller(field::temporaryPassword),
                                  .label = "Temporary password",
                                  .helper = "Share this privately. They can change it after login.",
                                  .error = error.value_or(""),
                                  .prefixIcon = "lock_outline",
                                  .obscured = true,
                                  .enabled = !saving_,
                                  .onChanged = [this](const std::string& text) { setText(field::temporaryPassword, text); }});
      account.push_back(noteBox(context, "verified_user",
                                "Customer portal access includes profile details, purchase history, invoices/statements, loyalty activity and account balances where enabled.",
                                kGreen));
    }
    children.push_back(sectionTitle(context, "User Account"));
    children.push_back(Box{.padding = EdgeInsets::all(14), .border = Border{.color = context.theme().colors.outline, .width = 1},
                           .radius = BorderRadius::all(12),
                           .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = std::move(account)}});
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

ui::Node CustomerFormDialog::identity(ui::BuildContext& context) {
  using namespace ui;
  // ID type and marital status are optional members, and a dropdown needs a value for the unset
  // state, so each list gets an extra "none" entry ahead of those from its table.
  std::vector<DropdownOption> idTypes{{.value = std::string("none"), .label = "None"}};
  for (auto& option : enumOptions(identificationTypeTable)) idTypes.push_back(std::move(option));
  const std::string idType = values_.identificationType ? identificationTypeValue(*values_.identificationType) : "none";
  std::vector<DropdownOption> maritalStatuses{{.value = std::string("none"), .label = "Not specified"}};
  for (auto& option : enumOptions(maritalStatusTable)) maritalStatuses.push_back(std::move(option));
  const std::string maritalStatus = values_.maritalStatus ? std::string(maritalStatusTable.wire(*values_.maritalStatus)) : "none";
  return Column{
      .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {
          fieldRow({{dateField(kDateOfBirth, "Date of Birth", true), 1},
                    {enumField("gender", "Gender", genderTable, &CustomerFormValues::gender), 1},
                    {Dropdown{.key = "customer-field-marital_status", .value = maritalStatus, .options = std::move(maritalStatuses),
                              .onChanged = [this](const std::optional<std::string>& v) {
                                setState([&] { values_.maritalStatus = maritalStatusTable.find(v.value_or("")); });
                              },
                              .label = "Marital Status", .enabled = !saving_},
                     1},
                    {textField(field::nationality, "Nationality"), 1}}),
          sectionTitle(context, "Identification"),
          fieldRow({{Dropdown{.key = "customer-field-identification_type", .value = idType, .options = std::move(idTypes),
                              .onChanged = [this](const std::optional<std::string>& v) {
                                // Picking "none" clears the optional, and any other value is
                                // looked up in the table.
                                setState([&] {
                                  const std::string wire = v.value_or("none");
                                  if (wire == "none") {
                                    values_.identificationType.reset();
                                  } else {
                                    values_.identificationType = identificationTypeTable.find(wire);
                                  }
                                  // Marks the number as touched although only the type changed, so
                                  // that an error caused by the new type shows straight away on
                                  // the neighbouring field.
                                  touched_.insert(field::identificationNumber);
                                });
                              },
                              .label = "ID Type", .enabled = !saving_},
                     2},
                    {textField(field::identificationNumber, "ID Number"), 2},
                    {dateField(kIdExpiry, "ID Expiry", false), 1}}),
      }};
}

ui::Node CustomerFormDialog::addressAndBusiness(ui::BuildContext& context) {
  using namespace ui;
  // The row is put together at run time because region and postal code appear only for countries
  // that use them, with labels to match. City and country are always there, so the row has two to
  // four fields.
  std::vector<std::pair<Node, int>> place{{textField(field::city, "City"), 1}};
  if (values_.showsRegion()) place.push_back({textField(field::state, values_.regionLabel()), 1});
  // A new country only replaces the code, and the rebuild then re-evaluates which fields and
  // labels apply. Text in a field that disappears is kept and returns with it.
  place.push_back({CountryDropdownField{.key = "customer-field-country", .value = values_.country,
                                        .onChanged = [this](const std::string& code) { setState([&] { values_.country = code; }); },
                                        .labelText = "Country"},
                   1});
  if (values_.showsPostal()) place.push_back({textField(field::postalCode, values_.postalLabel()), 1});
  // The customer type here edits the same member as the one on the first step, so a change in
  // either shows in both. They need different keys only because they are separate widgets.
  return Column{
      .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {
          fieldRow({{textField(field::addressLine1, "Address Line 1"), 3}, {textField(field::addressLine2, "Address Line 2"), 2}}),
          fieldRow(std::move(place)),
          sectionTitle(context, "Business billing details"),
          fieldRow({{textField(field::companyName, "Company Name"), 2},
                    {textField(field::taxId, values_.taxLabel()), 1},
                    {textField(field::businessRegistration, "Registration No."), 1},
                    {enumField("customer_type_billing", "Customer Type", customerTypeTable, &CustomerFormValues::customerType), 1}}),
          sectionTitle(context, "Employer link"),
          fieldRow({{textField(field::employerId, "Employer ID", "Optional. Use an existing employer ID."), 2},
                    {textField(field::employeeId, "Employee ID"), 1},
                    {textField(field::department, "Department"), 1}}),
      }};
}

ui::Node CustomerFormDialog::preferences(ui::BuildContext& context) {
  using namespace ui;
  // The first item of each pair is the value stored in preferredCommunication, the second is the
  // label on the chip.
  static const std::vector<std::pair<const char*, const char*>> kChannels{
      {"email", "Email"}, {"sms", "SMS"}, {"phone", "Phone"}, {"whatsapp", "WhatsApp"}};
  Nodes channels;
  for (const auto& [value, label] : kChannels) {
    // An own string for each chip, since the callback captures it by value and runs long after the
    // loop has ended.
    const std::string channel = value;
    const bool on = std::find(values_.preferredCommunication.begin(), values_.preferredCommunication.end(), channel) !=
                    values_.preferredCommunication.end();
    channels.push_back(Chip{.key = "customer-channel-" + channel, .label = label, .selected = on,
                            .onPressed = [this, channel] { setState([&] { values_.togglePreference(channel); }); }});
  }
  // The callback captures the form and the member pointer, not this helper, so it stays valid
  // after preferences returns.
  auto box = [this](const char* key, const char* label, bool CustomerFormValues::*member) -> Node {
    return Checkbox{.key = key, .value = values_.*member,
                    .onChanged = [this, member](bool on) { setState([&] { values_.*member = on; }); },
                    .enabled = !saving_, .label = label};
  };
  Nodes status{Switch{.key = "customer-active", .value = values_.isActive,
                      .onChanged = [this](bool on) { setState([&] { values_.isActive = on; }); },
                      .enabled = !saving_, .label = "Active"}};
  // The blacklist is only reported here. The form offers no control for it, and the note points to
  // where it can be lifted.
  if (values_.isBlacklisted) {
    status.push_back(noteBox(context, "block", "This customer is blacklisted. Use the customer detail actions to remove the blacklist.", kAmber));
  }
  Nodes tags;
  for (const auto& tag : values_.tags) {
    // The tag is captured by value because removeTag changes the very list the loop variable
    // refers to.
    tags.push_back(Chip{.label = tag, .onRemove = [this, tag] { setState([&] { values_.removeTag(tag); }); }});
  }
  tags.push_back(Chip{.key = "customer-add-tag", .label = "Add Tag", .icon = "add", .onPressed = [this] { addTag(); }});
  const auto notesError = shownError(field::notes);
  return Column{
      .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {
          Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(channels)},
          Wrap{.spacing = 16, .runSpacing = 8,
               .children = {box("customer-marketing", "Marketing Opt-in", &CustomerFormValues::marketingOptIn),
                            box("customer-sms", "SMS Opt-in", &CustomerFormValues::smsOptIn),
                            box("customer-email-opt-in", "Email Opt-in", &CustomerFormValues::emailOptIn)}},
          sectionTitle(context, "Status"),
          Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(status)},
          sectionTitle(context, "Notes & tags"),
          TextField{.key = "customer-field-notes", .controller = &controller(field::notes), .label = "Notes",
                    .error = notesError.value_or(""), .enabled = !saving_, .multiline = true, .minLines = 3, .maxLines = 3,
                    .action = TextInputAction::newline,
                    .onChanged = [this](const std::string& text) { setText(field::notes, text); }},
          Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(tags)},
      }};
}

ui::Node CustomerFormDialog::stepFields(ui::BuildContext& context) {
  // showStep keeps step_ in range, so the default branch stands for the last step.
  switch (step_) {
    case 0:
      return essentials(context);
    case 1:
      return identity(context);
    case 2:
      return addressAndBusiness(context);
    default:
      return preferences(context);
  }
}

// ---- frame ----

ui::Node CustomerFormDialog::header(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // The counter turns the zero-based step into a one-based one, so step 0 reads "1/4". The close
  // button is disabled during a save, in line with the hold on the popup.
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {
                 Box{.width = 40.0, .height = 40.0, .color = theme.colors.primary.withOpacity(0.12), .radius = BorderRadius::all(12),
                     .child = Center{.child = Icon{.name = "person_add", .size = 22, .color = theme.colors.primary}}},
                 Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = isEditing() ? "Edit customer" : "Add customer",
                                                            .style = theme.text.titleLarge.merge({.weight = 700})},
                                                       Text{.text = isEditing() ? "Keep customer records clean and useful."
                                                                                : "Start with the basics. The rest can be completed later.",
                                                            .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}},
                 Box{.key = "customer-step-counter", .padding = EdgeInsets::symmetric(10, 4), .color = theme.colors.surfaceContainerHighest,
                     .radius = BorderRadius::all(12),
                     .child = Text{.text = std::to_string(step_ + 1) + "/4", .style = {.size = 13, .weight = 700}}},
                 IconButton{.key = "customer-form-close", .icon = "close",
                            .onPressed = [this] { ui::closePopup(this->context()); }, .enabled = !saving_, .tooltip = "Close"},
             }};
}

ui::Node CustomerFormDialog::stepper(ui::BuildContext& context, double width) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Measured against the space inside the scroll padding, not the window: a 920 wide dialog with
  // 24 on each side leaves 872 and gets the full row. Below 720 the pills scroll sideways.
  const bool wide = width >= 720;
  Nodes pills;
  for (int i = 0; i < 4; ++i) {
    const CustomerFormStep& s = kCustomerFormSteps[i];
    const bool active = i == step_;
    // Done means only that the pill lies before the current step. After going back from step 2 to
    // step 1, the pill of step 2 loses its check mark.
    const bool done = i < step_;
    const Color tone = active ? theme.colors.primary : done ? kGreen : theme.colors.onSurfaceVariant;
    const Color fill = active ? theme.colors.primary.withOpacity(0.12) : done ? kGreen.withOpacity(0.1) : theme.colors.surface;
    Node pill = Tappable{
        .key = "customer-step-" + std::to_string(i),
        .onTap = [this, i] { _goToStep(i); },
        .label = s.title,
        .radius = BorderRadius::all(12),
        .enabled = !saving_,
        .child = AnimatedBox{
            .duration = std::chrono::milliseconds(180),
            .color = fill,
            .radius = BorderRadius::all(12),
            .padding = EdgeInsets::symmetric(10, 8),
            .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                         .children = {Box{.width = 28.0, .height = 28.0, .color = tone.withOpacity(0.16), .circle = true,
                                          .child = Center{.child = Icon{.name = done ? "check" : s.icon, .size = 16, .color = tone}}},
                                      Flexible{.child = Box{.maxWidth = 170,
                                                            .child = Column{.gap = 1, .mainAxisSize = MainAxisSize::min,
                                                                            .children = {Text{.text = s.title, .style = {.size = 13, .weight = 700, .color = active ? tone : theme.colors.onSurface}, .maxLines = 1},
                                                                                         Text{.text = s.subtitle, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}, .maxLines = 1}}}}}}}}};
    // In the wide row the pills share the width evenly. In the sideways scroll they keep their own
    // width, with the text capped at 170.
    pills.push_back(wide ? Node(Expanded{.child = std::move(pill)}) : std::move(pill));
  }
  if (wide) {
    return Box{.padding = EdgeInsets::all(6), .color = theme.colors.primary.withOpacity(0.04), .radius = BorderRadius::all(16),
               .child = Row{.gap = 6, .children = std::move(pills)}};
  }
  return SidewaysScroll{.child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(pills)}};
}

ui::Node CustomerFormDialog::stepCard(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const CustomerFormStep& s = kCustomerFormSteps[step_];
  // The key contains the step number, so each step has a card of its own. Text is not lost when
  // the card changes, because the controllers belong to the form.
  return Box{.key = "customer-step-card-" + std::to_string(step_), .padding = EdgeInsets::all(16),
             .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(16),
             .child = Column{
                 .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                 .children = {Row{.gap = 10,
                                  .children = {Icon{.name = s.icon, .size = 22, .color = theme.colors.primary},
                                               Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = s.title, .style = {.size = 16, .weight = 700}},
                                                                                     Text{.text = s.subtitle, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}}},
                              stepFields(context)}}};
}

ui::Node CustomerFormDialog::actions(ui::BuildContext&, double width) {
  using namespace ui;
  // The first step has nothing to go back to, so its secondary button cancels the form instead.
  Node secondary = step_ == 0 ? Node(Button{.key = "customer-form-cancel", .label = "Cancel", .icon = "close", .variant = ButtonVariant::outlined,
                                            .onPressed = [this] { ui::closePopup(this->context()); }, .enabled = !saving_, .expand = true})
                              : Node(Button{.key = "customer-form-back", .label = "Back", .icon = "arrow_back", .variant = ButtonVariant::outlined,
                                            .onPressed = [this] { _previousCustomerStep(); }, .enabled = !saving_, .expand = true});
  std::string label = "Continue";
  std::string icon = "arrow_forward";
  // Continue is the default. The last step replaces it with the save, and during a save the button
  // is disabled, so the action left in press can't run.
  std::function<void()> press = [this] { _nextCustomerStep(); };
  if (saving_) {
    label = "Saving...";
    icon.clear();
  } else if (step_ == customer_form::kLastStep) {
    label = isEditing() ? "Update customer" : "Create customer";
    icon = "check";
    // The save is a coroutine, so the button starts it through spawnFor, tied to this form, and
    // returns at once.
    press = [this] { ui::spawnFor(*this, _saveCustomer(), "saving customer"); };
  }
  Node primary = Button{.key = "customer-form-primary", .label = label, .icon = icon, .onPressed = press, .enabled = !saving_,
                        .loading = saving_, .expand = true};
  // Side by side, the buttons share the width 1 to 2: at 612, less the gap of 12, they get 200 and
  // 400. When narrow they are stacked with the primary button on top.
  if (width >= 520) {
    return Row{.gap = 12, .children = {Expanded{.flex = 1, .child = std::move(secondary)}, Expanded{.flex = 2, .child = std::move(primary)}}};
  }
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(primary), std::move(secondary)}};
}

ui::Node CustomerFormDialog::build(ui::BuildContext& context) {
  using namespace ui;
  const Size window = context.metrics().size;
  // asBottomSheet is fixed at opening, while the window width is read on each build. A dialog
  // whose window is later narrowed to 600 takes the tighter padding but keeps its dialog height.
  const bool compact = props().asBottomSheet || window.width < 640;
  // Uses the same factors as the popup options in showCustomerFormDialog, so change them together.
  // A window 800 high gives 736 for the sheet and 720 for the dialog.
  const double height = window.height * (props().asBottomSheet ? 0.92 : 0.9);
  const EdgeInsets padding = compact ? EdgeInsets::only(16, 12, 16, 16) : EdgeInsets::all(24);
  const EdgeInsets sides = compact ? EdgeInsets::only(16, 0, 16, 0) : EdgeInsets::only(24, 0, 24, 0);
  Nodes column;
  if (saving_) column.push_back(LinearProgress{.key = "customer-form-progress"});
  // Only the header, stepper and card scroll. The progress bar, failure box and buttons are
  // siblings of this Expanded, so they stay in view however long a step is.
  column.push_back(Expanded{.child = Scroll{.controller = &scroll_, .padding = padding,
                                            .child = LayoutBuilder{.builder = [this](BuildContext& c, const Constraints& constraints) {
                                              return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min,
                                                            .children = {header(c), stepper(c, constraints.maxWidth), stepCard(c)}};
                                            }}}});
  if (failure_) {
    column.push_back(Box{.padding = EdgeInsets::only(sides.left, 8, sides.right, 0),
                         .child = dialogFailure(context.theme(), "customer-form-error", *failure_)});
  }
  // Laid out by the width actually available, which actions uses to choose between a row and a
  // stack.
  column.push_back(Box{.padding = EdgeInsets::only(sides.left, 8, sides.right, compact ? 16 : 20),
                       .child = LayoutBuilder{.builder = [this](BuildContext& c, const Constraints& constraints) {
                         return actions(c, constraints.maxWidth);
                       }}});
  // A tap outside the wide dialog does not close it; Escape does what Cancel does.
  return escapeCancels(Box{.key = "customer-form", .height = height,
                           .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}},
                       saving_, [this] { ui::closePopup(this->context()); });
}

// ---- opening ----

async::Task<void> showCustomerFormDialog(ui::BuildContext& context, std::function<void()> onSaved,
                                         std::optional<Customer> customer) {
  // Read once, so the choice between dialog and sheet holds for as long as the form is open. The
  // limit of 640 matches the compact test in build.
  const double width = context.metrics().size.width;
  // The form reads the customer list state of the page that opens it.
  const auto withProviders = openerProviders(context);
  // Fetched from the opener, so the success message belongs to the window and can remain visible
  // after the form has closed.
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context);
  // Without a customer the form creates one; with a customer it edits that one. In both layouts
  // the call finishes when the popup closes and ignores its result, so callers learn of a
  // successful save through onSaved.
  if (width >= 640) {
    CustomerFormDialogProps props{.customer = std::move(customer), .onSaved = std::move(onSaved), .asBottomSheet = false,
                                  .messages = messages};
    ui::DialogOptions options{.barrierDismissible = false, .width = 920.0, .maxWidth = 920, .heightFactor = 0.9, .margin = 24, .radius = 20};
    // The builder holds its own copies of the props and the provider wrapper, so it doesn't depend
    // on the locals of this function.
    auto builder = [props, withProviders](ui::BuildContext&) -> ui::Node { return withProviders(ui::view<CustomerFormDialog>(props)); };
    co_await ui::showDialog<bool>(context, options, builder);
    co_return;
  }
  CustomerFormDialogProps props{.customer = std::move(customer), .onSaved = std::move(onSaved), .asBottomSheet = true,
                                .messages = messages};
  // Unlike the dialog, the sheet can be dismissed by a tap beside it, which drops the entries.
  // While a write is running, holdPopup in _saveCustomer suspends that.
  ui::SheetOptions options{.barrierDismissible = true, .showHandle = true, .initialHeightFactor = 0.92, .maxHeightFactor = 0.92, .radius = 24};
  auto builder = [props, withProviders](ui::BuildContext&) -> ui::Node { return withProviders(ui::view<CustomerFormDialog>(props)); };
  co_await ui::showBottomSheet<bool>(context, options, builder);
}
