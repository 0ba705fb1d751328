/*
 * Works out wage amounts and runs two dialogs: one records a wage entry, the other takes the
 * details for marking a wage paid. In the first, the typed texts and choices go through
 * wagePreview, whose result is shown, enables the save button and becomes the amount sent. Both
 * views derive from SaveSheet, which supplies the saving and failure state, and send through a
 * callback while they stay open. The record dialog also keeps a draft that outlives it, so an
 * entry that failed to send can be opened again as typed.
 */
#include "screens/staff/payroll/wage_dialog.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/staff/components/active_staff.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_member_picker.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

// The order here is the order in the dropdown. The value goes into the entry as its wage type, and
// the unit label fills the unit field when the type is picked. The list is a function static, so
// references to it stay valid after the call.
const std::vector<WageType>& wageTypes() {
  static const std::vector<WageType> types{{"activity", "task"},        {"hourly", "hour"},
                                           {"daily", "day"},            {"piece_rate", "unit"},
                                           {"allowance", "allowance"}, {"adjustment", "adjustment"}};
  return types;
}

// An unknown type gets the same label as "activity".
std::string wageUnitLabel(std::string_view type) {
  for (const WageType& known : wageTypes()) {
    if (known.value == type) return known.unitLabel;
  }
  return "task";
}

// Words a unit for a quantity. "hour" is a known label and goes to countNoun with the quantity,
// "kg" comes back untouched whatever the quantity, and an empty label is counted as "unit". The
// match is exact, so "Hour" is treated as typed in.
std::string wageQuantityUnit(double quantity, const std::string& unitLabel) {
  if (unitLabel.empty()) return countNoun(quantity, "unit");
  // The units the types offer are counted; a unit typed in ("kg", "bags") is shown as typed.
  for (const WageType& known : wageTypes()) {
    if (known.unitLabel == unitLabel) return countNoun(quantity, unitLabel);
  }
  return unitLabel;
}

// Three types have a rate on the member's profile; for the others the rate stays 0 and nothing is
// returned. A profile rate of 0 also counts as no rate, so the dialog leaves the field empty
// instead of writing a zero into it.
std::optional<double> wageDefaultRate(const StaffProfileListItem& member, std::string_view type) {
  double rate = 0;
  if (type == "hourly") rate = member.hourlyRate;
  if (type == "daily") rate = member.dailyRate;
  if (type == "piece_rate") rate = member.pieceRate;
  if (rate > 0) return rate;
  return std::nullopt;
}

// Keeps blank apart from unreadable: a blank field is a valid 0, while text that payrollAmountOf
// cannot read gives nullopt, which the dialog shows as a field error.
std::optional<double> wageNumberOf(std::string_view typed) {
  if (trimText(typed).empty()) return 0.0;
  return payrollAmountOf(typed);
}

// Computes the amount in a fixed order: a manual amount above zero wins, otherwise it is rate
// times basis. The result is nullopt when a figure cannot be read and 0 when the figures read but
// are not enough for an amount.
std::optional<double> wagePreview(std::string_view type, const WageFigureTexts& typed) {
  const auto manual = wageNumberOf(typed.manual);
  const auto quantity = wageNumberOf(typed.quantity);
  const auto hours = wageNumberOf(typed.hours);
  const auto rate = wageNumberOf(typed.rate);
  // One unreadable figure stops the result even if it would not be used: a manual amount of 500
  // with unreadable hours still gives nullopt.
  if (!manual || !quantity || !hours || !rate) return std::nullopt;
  // Rounded to the cent as the money format shows it, so that what is sent is the amount the dialog shows.
  if (*manual > 0) return roundMoney(*manual);
  // Hourly pay prefers the hours and falls back to the quantity; the other types do the reverse.
  // With quantity 1, hours 8 and rate 50, "hourly" gives 400 and "daily" gives 50.
  double basis = 0;
  if (type == "hourly") {
    basis = *hours > 0 ? *hours : *quantity;
  } else {
    basis = *quantity > 0 ? *quantity : *hours;
  }
  // A piece rate of 2.5 with quantity 12 gives 30. Without a rate or a basis above zero the amount
  // is 0, which keeps saving disabled.
  return *rate > 0 && basis > 0 ? roundMoney(*rate * basis) : 0.0;
}

// The values are what a payment carries as its method; the dialog derives the visible labels from
// them with codeTitle.
const std::vector<std::string>& wagePaymentMethods() {
  static const std::vector<std::string> methods{"cash", "mobile_money", "bank_transfer", "card", "online"};
  return methods;
}

namespace {

// The dialog's width: the window less 48, at most 920.
double wageDialogWidth(ui::BuildContext& context) { return std::clamp(context.metrics().size.width - 48, 0.0, 920.0); }

std::string wageStaffDetail(const StaffProfileListItem& member) {
  std::vector<std::string> parts{member.employeeId, codeTitle(member.payType)};
  if (!member.departmentName.empty()) parts.push_back(member.departmentName);
  // Empty parts are dropped before joining, so no stray separator appears: "", "Daily" and "Farm"
  // become "Daily • Farm".
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return fmt::format("{}", fmt::join(parts, " • "));
}

// What "Save wage" answers: the entry, and what was typed for it.
struct WageChoice {
  // The entry holds the trimmed and parsed values for the server, while typed holds the raw texts
  // that refill the dialog if the send does not succeed.
  WageEntryInput entry;
  WageTyped typed;
};

struct WageDialogProps {
  std::vector<StaffProfileListItem> staff;
  Date today{};
  std::optional<WageTyped> draft = {};  // what was typed before and not recorded
  SaveOf<WageChoice> send = {};         // sent with the dialog open: a failure is said inside it
};


// The form of one wage entry. Texts live in the controllers and the other choices in chosen_; the
// amount is not stored but worked out again from both on every build and once more on saving, so
// it cannot lag behind the fields.
class WageDialogView final : public SaveSheet<WageDialogProps> {
 public:
  // Today is set first and then replaced with the rest of the choices if there is a draft. A draft
  // also overwrites the starting texts of the unit and quantity fields, even with an empty text.
  void initState() override {
    chosen_.workDate = props().today;
    if (const auto& draft = props().draft) {
      chosen_ = draft->chosen;
      activity_.setText(draft->activity);
      description_.setText(draft->description);
      notes_.setText(draft->notes);
      unit_.setText(draft->unit);
      quantity_.setText(draft->figures.quantity);
      hours_.setText(draft->figures.hours);
      rate_.setText(draft->figures.rate);
      manual_.setText(draft->figures.manual);
    }
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    // The texts are read once here, so the amount and the field errors of this build judge the
    // same input.
    const WageFigureTexts typed = figures();
    const std::optional<double> amount = wagePreview(chosen_.type, typed);
    Nodes content;
    content.push_back(helpPanel(context));
    std::vector<DropdownOption> people;
    for (const StaffProfileListItem& member : props().staff) people.push_back(staffPickerOption(member, wageStaffDetail(member)));
    content.push_back(SearchableDropdownField{.key = "wage-staff",
                                             .options = std::move(people),
                                             .value = chosen_.staffId,
                                             .onChanged = [this](const std::optional<std::string>& picked) { chooseStaff(picked); },
                                             .labelText = "Staff",
                                             .searchHintText = "Search staff"});
    content.push_back(staffDateRow(context, "wage-work-date", "wage-change-date", "Work date: " + formatIsoDate(chosen_.workDate),
                                   [this] { spawnFor(*this, pickDay(), "wage work date"); }));
    std::vector<DropdownOption> types;
    for (const WageType& type : wageTypes()) types.push_back({.value = type.value, .label = codeTitle(type.value)});
    content.push_back(Dropdown{.key = "wage-type", .value = chosen_.type, .options = std::move(types),
                               .onChanged = [this](const std::optional<std::string>& picked) { if (picked) chooseType(*picked); },
                               .label = "Wage type"});
    content.push_back(TextField{.key = "wage-activity", .controller = &activity_, .label = "Activity / work name",
                                .hint = "e.g. Harvesting, feeding, packaging"});
    // The controller already holds the new text; the empty setState is there for the rebuild,
    // which refreshes the amount, the errors and the save button. Activity, description and notes
    // affect none of these and need no handler.
    auto changed = [this](const std::string&) { setState([] {}); };
    auto figure = [&](const char* key, TextController* controller, const char* label, const std::string& text) -> Node {
      // An empty field shows no error, since a blank reads as 0.
      const bool reads = wageNumberOf(text).has_value();
      return TextField{.key = key, .controller = controller, .label = label, .error = reads ? "" : "Enter a number",
                       .onChanged = changed};
    };
    Node unit = TextField{.key = "wage-unit", .controller = &unit_, .label = "Unit label"};
    Node quantity = figure("wage-quantity", &quantity_, "Quantity / units", typed.quantity);
    Node hours = figure("wage-hours", &hours_, "Hours", typed.hours);
    Node rate = figure("wage-rate", &rate_, "Rate", typed.rate);
    // The width tested is the space inside the dialog, not the window. From 520 up the four fields
    // form two rows of two, below that one column.
    content.push_back(LayoutBuilder{.builder = [unit, quantity, hours, rate](BuildContext&, const Constraints& c) -> Node {
      if (c.maxWidth >= 520) {
        return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Row{.gap = 12, .children = {Expanded{.child = unit}, Expanded{.child = quantity}}},
                                   Row{.gap = 12, .children = {Expanded{.child = hours}, Expanded{.child = rate}}}}};
      }
      return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {unit, quantity, hours, rate}};
    }});
    const bool manualReads = wageNumberOf(typed.manual).has_value();
    content.push_back(TextField{.key = "wage-manual", .controller = &manual_, .label = "Manual amount",
                                .helper = "Optional. Used when rate × quantity/hours is not suitable.",
                                .error = manualReads ? "" : "Enter a number", .onChanged = changed});
    // An amount that cannot be worked out is shown as zero here; the error under the unreadable
    // field tells the reason.
    content.push_back(Box{.key = "wage-amount-box", .padding = EdgeInsets::all(12), .color = theme.colors.primary.withOpacity(0.06),
                          .radius = BorderRadius::all(8),
                          .child = Row{.gap = 10,
                                       .children = {Icon{.name = "calculate", .size = 20, .color = theme.colors.primary},
                                                    Expanded{.child = Text{.text = "Calculated wage amount"}},
                                                    Text{.key = "wage-amount", .text = hrMoney(amount.value_or(0)),
                                                         .style = {.size = 16, .weight = 700, .color = theme.colors.primary}}}}});
    content.push_back(TextField{.key = "wage-description", .controller = &description_, .label = "Description",
                                .multiline = true, .minLines = 2, .maxLines = 2});
    content.push_back(TextField{.key = "wage-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 2,
                                .maxLines = 2});
    content.push_back(Row{.gap = 12,
                          .children = {Expanded{.child = Column{
                                                    .gap = 2,
                                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = "Submit for approval immediately",
                                                                      .style = {.size = 14, .weight = 600}},
                                                                 Text{.text = "Turn off if this is still a draft.",
                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                       Switch{.key = "wage-submit", .value = chosen_.submit,
                                              .onChanged = [this](bool on) { setState([&] { chosen_.submit = on; }); }}}});
    // The local name hides the method of the same name from here on, hence the call through this.
    const bool ready = this->ready();
    Nodes actions{Button{.key = "wage-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "wage-save", .label = "Save wage", .icon = "save",
                         .onPressed = ready ? std::function<void()>([this] { save(); }) : std::function<void()>{},
                         .enabled = ready, .loading = saving_}};
    // The last argument hands save() to the dialog body as well, so it can be called by a way
    // other than the button and has to check its own conditions.
    return formDialogBody(context, "", "Record wage entry",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(content)},
                          std::move(actions), failureNotice(context, "wage-failure", failure_), [this] { save(); });
  }

 private:
  // What "Save wage" is enabled by: a staff member chosen and an amount above zero worked out of the figures.
  bool ready() const {
    // The same calculation as the one displayed. Both nullopt and 0 keep the button off, so an
    // entry with no amount cannot be sent.
    const std::optional<double> amount = wagePreview(chosen_.type, figures());
    return chosen() != nullptr && amount && *amount > 0;
  }

  ui::Node helpPanel(ui::BuildContext& context) const {
    using namespace ui;
    const Theme& theme = context.theme();
    return Box{.padding = EdgeInsets::all(12), .color = theme.colors.surfaceContainerHighest, .radius = BorderRadius::all(8),
               .child = Row{.gap = 12,
                            .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {tintedIconBubble(context, "agriculture", {}, 20, 38),
                                         Expanded{.child = Column{
                                                      .gap = 4,
                                                      .crossAxisAlignment = CrossAxisAlignment::start,
                                                      .mainAxisSize = MainAxisSize::min,
                                                      .children = {Text{.text = "Use wages for variable work", .style = {.weight = 700}},
                                                                   Text{.text = "Record hourly, daily, piece-rate, or activity pay here. "
                                                                                "Approved wage entries are included in payroll for the "
                                                                                "same staff member and period. If you pay one outside "
                                                                                "payroll, it posts directly to wages expense.",
                                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}}};
  }

  WageFigureTexts figures() const {
    return {.quantity = quantity_.text(), .hours = hours_.text(), .rate = rate_.text(), .manual = manual_.text()};
  }

  // Looked up from the chosen id on each call instead of being stored; null means there is no such
  // member, and callers check for it or rely on ready().
  const StaffProfileListItem* chosen() const { return staffPickerMember(props().staff, chosen_.staffId); }

  // The member's rate for the type, written only into an empty rate field.
  void applyDefaultRate() {
    const StaffProfileListItem* member = chosen();
    // A rate of nothing but spaces counts as empty and may be filled in.
    if (member == nullptr || !trimText(rate_.text()).empty()) return;
    if (const auto rate = wageDefaultRate(*member, chosen_.type)) rate_.setText(typedNumberText(*rate, 2));
  }

  // The rate is cleared first because applyDefaultRate leaves a filled field alone. Without that,
  // going from a member paid 50 an hour to one with no hourly rate would leave 50 in the field. A
  // rate typed by hand is dropped too.
  void chooseStaff(const std::optional<std::string>& picked) {
    setState([&] {
      chosen_.staffId = picked;
      rate_.clear();
      applyDefaultRate();
    });
  }

  // The type is stored before the default rate is applied, since the rate is looked up by it. The
  // unit text is replaced even if it was typed in: "kg" becomes "unit" on choosing "piece_rate".
  void chooseType(const std::string& type) {
    setState([&] {
      chosen_.type = type;
      rate_.clear();
      unit_.setText(wageUnitLabel(type));
      applyDefaultRate();
    });
  }

  async::Task<void> pickDay() {
    // Taken before the wait, because the dialog may be closed while the date picker is open and
    // setState must then not be called. An empty pick means no date was chosen, and the work date
    // stays.
    const auto alive = lifetime();
    const std::optional<Date> picked = co_await pickStaffDate(context(), chosen_.workDate, props().today, 1095, 730);
    if (!alive || !picked) co_return;
    setState([&] { chosen_.workDate = *picked; });
  }

  void save() {
    // Stops a second send while one is running. It also guarantees what the lines below rely on:
    // the member is not null and the amount has a value.
    if (saving_ || !ready()) return;
    const StaffProfileListItem* member = chosen();
    const WageFigureTexts typed = figures();
    const std::optional<double> amount = wagePreview(chosen_.type, typed);
    // Keeps the texts untrimmed, exactly as they stand in the fields, so a reopened draft looks
    // the way it was left.
    const WageTyped kept{.chosen = chosen_,
                         .activity = activity_.text(), .description = description_.text(), .notes = notes_.text(),
                         .unit = unit_.text(), .figures = typed};
    // A manual amount replaces only the amount: with quantity 12, rate 2.5 and manual 40, the
    // entry carries 40 along with the 12 and the 2.5. The fallbacks to 0 do not come into play,
    // because an amount exists only when all four figures were read.
    WageChoice choice{.entry = WageEntryInput{.staffId = member->id,
                                             .workDate = chosen_.workDate,
                                             .wageType = chosen_.type,
                                             .activityName = trimText(activity_.text()),
                                             .description = trimText(description_.text()),
                                             .unitLabel = trimText(unit_.text()),
                                             .quantity = wageNumberOf(typed.quantity).value_or(0),
                                             .hours = wageNumberOf(typed.hours).value_or(0),
                                             .rate = wageNumberOf(typed.rate).value_or(0),
                                             .amount = *amount,
                                             .status = chosen_.submit ? "submitted" : "draft",
                                             .notes = trimText(notes_.text())},
                                         .typed = kept};
    ui::spawnFor(*this, saveWhileOpen(props().send, std::move(choice), true), "recording a wage entry");
  }

  // The choices that have no text field: staff member, work date, wage type and whether to submit.
  // They are copied whole into the draft and back.
  WageChoices chosen_;
  ui::TextController activity_;
  ui::TextController description_;
  ui::TextController notes_;
  // The unit label that belongs to the "activity" type.
  ui::TextController unit_{"task"};
  // Starts at 1 so that a rate alone makes an amount: a daily rate of 200 gives 200 with nothing
  // else filled in.
  ui::TextController quantity_{"1"};
  ui::TextController hours_;
  ui::TextController rate_;
  ui::TextController manual_;
};

struct WagePaymentProps {
  std::string title;
  // Put in front of the key of each control, so that the keys differ between the places that open
  // this dialog.
  std::string keyPrefix;
  SaveOf<WagePayment> pay;
};

// Collects the method, reference and notes of a payment and passes them to the pay callback. No
// field is checked, and a blank reference or note is sent as an empty text; the one thing that
// disables the button is a save in progress.
class WagePaymentView final : public SaveSheet<WagePaymentProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const std::string& prefix = props().keyPrefix;
    std::vector<DropdownOption> methods;
    for (const std::string& method : wagePaymentMethods()) methods.push_back({.value = method, .label = codeTitle(method)});
    Nodes content{Dropdown{.key = prefix + "-method", .value = method_, .options = std::move(methods),
                           .onChanged = [this](const std::optional<std::string>& picked) {
                             if (picked) setState([&] { method_ = *picked; });
                           },
                           .label = "Payment method"},
                  TextField{.key = prefix + "-reference", .controller = &reference_, .label = "Payment reference"},
                  TextField{.key = prefix + "-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 2,
                            .maxLines = 2}};
    Nodes actions{Button{.key = prefix + "-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = prefix + "-confirm", .label = "Mark paid", .icon = "price_check",
                         .onPressed = saving_ ? std::function<void()>{} : std::function<void()>([this] { pay(); }),
                         .enabled = !saving_, .loading = saving_}};
    return formDialogBody(context, "", props().title,
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(content)},
                          std::move(actions), failureNotice(context, prefix + "-failure", failure_), [this] { pay(); });
  }

 private:
  void pay() {
    // Needed although the button is disabled while saving, because the dialog body also receives
    // pay() as a callback.
    if (saving_) return;
    WagePayment payment{.method = method_, .reference = trimText(reference_.text()), .notes = trimText(notes_.text())};
    ui::spawnFor(*this, saveWhileOpen(props().pay, std::move(payment), true), "marking paid");
  }

  // Has to be one of the values in wagePaymentMethods(), or the dropdown would start with a value
  // missing from its options.
  std::string method_ = "cash";
  ui::TextController reference_;
  ui::TextController notes_;
};

}  // namespace

// Answers true when the dialog closes with a true result; closing it in another way gives no
// result and counts as false. The texts and the callback are taken by value because the coroutine
// is suspended while the dialog is open.
async::Task<bool> showWagePaymentDialog(ui::BuildContext& context, std::string title, SaveOf<WagePayment> pay,
                                        std::string keyPrefix) {
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = wageDialogWidth(context)};
  const WagePaymentProps props{.title = std::move(title), .keyPrefix = std::move(keyPrefix), .pay = std::move(pay)};
  // The builder owns a copy of the props and copies them again for the view, so calling it more
  // than once does not use up the callback.
  auto builder = withOpenerScopes(context, [props](ui::BuildContext&) -> ui::Node { return ui::view<WagePaymentView>(props); });
  const std::optional<bool> paid = co_await ui::showResponsiveDialog<bool>(context, options, builder);
  co_return paid.value_or(false);
}

// Loads the active staff, opens the dialog with the draft's texts and reports a recorded entry.
// The draft is shared with the caller: the send callback updates it, and the next opening reads
// it.
async::Task<void> showRecordWageDialog(ui::StatefulView& opener, std::shared_ptr<WageDraft> draft) {
  // Taken before the first wait. The opener is a reference to a view that may be gone after any
  // co_await, so this is tested before the opener is used again once the staff list has arrived or
  // the dialog has closed.
  const auto alive = opener.lifetime();
  state::Container& providers = ui::containerOf(opener.context());
  auto repository = providers.read(staffRepositoryProvider);
  std::optional<std::vector<StaffProfileListItem>> staff = co_await activeStaffFor(opener);
  // No list is a different case from an empty one: without a list the function ends with no
  // message of its own, while an empty list gets the warning below.
  if (!staff || !alive) co_return;
  if (staff->empty()) {
    AppSnackBar::showWarning(opener.context(), "Create staff before recording wages");
    co_return;
  }
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = wageDialogWidth(opener.context())};
  // Sent with the dialog open, under the draft's key; recorded, or perhaps recorded, the lists show what the
  // server holds.
  state::Container* lists = &providers;
  SaveOf<WageChoice> send = [repository, draft, lists](WageChoice choice) -> async::Task<std::optional<std::string>> {
    // Stored before the request starts, so the texts are in the draft whatever becomes of the send
    // or the dialog.
    draft->typed = choice.typed;
    const WageEntryInput& entry = choice.entry;
    // Describes the same entry that the write below creates. A field added to the entry belongs in
    // both, otherwise the content passed along with the key no longer matches what is created.
    const nlohmann::json content{{"staff_id", entry.staffId}, {"work_date", formatIsoDate(entry.workDate)},
                                 {"wage_type", entry.wageType}, {"activity_name", entry.activityName},
                                 {"description", entry.description}, {"unit_label", entry.unitLabel},
                                 {"quantity", entry.quantity}, {"hours", entry.hours}, {"rate", entry.rate},
                                 {"amount", entry.amount}, {"status", entry.status}, {"notes", entry.notes}};
    // The key comes in as an argument from sendKeyedCreate, while the entry is a copy fixed at
    // this point; later typing in the dialog does not change what is written.
    std::function<async::Task<void>(std::string)> write = [repository, entry](std::string key) -> async::Task<void> {
      co_await repository->createWageEntry(entry, std::move(key));
    };
    const KeyedSend sent = co_await sendKeyedCreate(draft->key, content, "/api/staff/wage-entries/", std::move(write));
    // The texts are dropped only after a send that neither failed nor was held back. In the other
    // cases they stay in the draft and refill the form next time.
    if (!sent.failure && !sent.heldBack) draft->typed.reset();
    // An unknown outcome reloads the lists too, since the entry may exist on the server despite
    // the failure. A failure with a known outcome leaves them as they are.
    if (!sent.failure || sent.outcome == WriteOutcome::unknown) {
      lists->invalidate(wageEntriesProvider);
      lists->invalidate(staffDashboardProvider);
    }
    // An empty result means success to the dialog; a text is the failure it shows while staying
    // open.
    co_return keyedSendFailure(sent, "Could not record the wage entry");
  };
  // Today is read once for each opening and serves both as the starting work date and as the
  // reference day of the date picker.
  const WageDialogProps props{.staff = std::move(*staff), .today = localDateOf(wallClockNow()), .draft = draft->typed,
                              .send = std::move(send)};
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node { return ui::view<WageDialogView>(props); });
  const std::optional<bool> recorded = co_await ui::showResponsiveDialog<bool>(opener.context(), options, builder);
  // A dismissed dialog gives no result and therefore no message.
  if (alive && recorded && *recorded) AppSnackBar::showSuccess(opener.context(), "Wage entry recorded");
}
