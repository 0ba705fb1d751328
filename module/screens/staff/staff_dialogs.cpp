/*
 * Runs the edit and status dialogs of a staff member and works out what an edit sends.
 * openStaffDialog shows a dialog built on StaffChangeDialog; the dialog gathers its inputs, starts
 * a repository call and passes it to finish(), which closes the dialog with true or shows the
 * failure. A true result leads on to staffChanged, which rereads the member and the list before
 * the success message. The edit dialog and staffEditSave share two field tables, so a field's
 * text, JSON key and error stay tied together. A change is found by comparing texts with those
 * staffEditInputsOf gives.
 */
#include "screens/staff/staff_dialogs.hpp"

#include <functional>
#include <utility>
#include <vector>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

// One number field of the edit dialog: its key, where its text lives, its starting value and what an
// empty field sends.
struct StaffRateField {
  // Serves as the JSON key of the request, the key into controllers_ and errors_, and the end of
  // the input's widget key, so the literals passed to field() in build() must match it.
  const char* key;
  std::string StaffEditInputs::*text;
  // What clearing the input puts in the body. nullptr becomes a JSON null, so a cleared salary is
  // sent as no value while a cleared hourly rate is sent as 0.
  json whenEmpty;
};

// Drives initState(), typed() and staffEditSave. An entry added here also needs an input in
// build(), which lists its fields by hand; without one the controller just keeps its starting text
// and the value is not sent.
const std::vector<StaffRateField>& staffRateFields() {
  static const std::vector<StaffRateField> fields{
      {"hourly_rate", &StaffEditInputs::hourlyRate, 0},
      {"salary", &StaffEditInputs::salary, nullptr},
      {"daily_rate", &StaffEditInputs::dailyRate, 0},
      {"piece_rate", &StaffEditInputs::pieceRate, 0},
      {"overtime_multiplier", &StaffEditInputs::overtimeMultiplier, 1.5},
      {"commission_rate", &StaffEditInputs::commissionRate, 0},
  };
  return fields;
}

// A field sent as trimmed text, with no check and no special value for empty: clearing the phone
// sends "".
struct StaffTextField {
  const char* key;
  std::string StaffEditInputs::*text;
};

// pay_type and pay_frequency stand here so that staffEditSave compares them like the texts, but
// their values come from dropdowns. initState() and typed() therefore skip them by member pointer
// and use payType_ and payFrequency_.
const std::vector<StaffTextField>& staffTextFields() {
  static const std::vector<StaffTextField> fields{
      {"name", &StaffEditInputs::name},
      {"phone", &StaffEditInputs::phone},
      {"pay_type", &StaffEditInputs::payType},
      {"pay_frequency", &StaffEditInputs::payFrequency},
      {"tax_identifier", &StaffEditInputs::taxIdentifier},
      {"bank_name", &StaffEditInputs::bankName},
      {"bank_account_name", &StaffEditInputs::bankAccountName},
      {"bank_account_number", &StaffEditInputs::bankAccountNumber},
      {"mobile_money_provider", &StaffEditInputs::mobileMoneyProvider},
      {"mobile_money_number", &StaffEditInputs::mobileMoneyNumber},
      {"notes", &StaffEditInputs::notes},
  };
  return fields;
}

std::vector<ui::DropdownOption> staffChoiceOptions(const std::vector<StaffCodeLabel>& codes) {
  std::vector<ui::DropdownOption> options;
  for (const auto& [code, label] : codes) options.push_back({.value = code, .label = label});
  return options;
}

// The member's profile and the staff list read again.
async::Task<void> staffReread(state::Container& providers, std::int64_t id) {
  providers.invalidate(staffDetailProvider(id));
  // shared_from_this() gives a pointer to a base type, hence the cast; holding it in the coroutine
  // keeps the notifier alive until refresh() has finished, even if its container lets go of it
  // meanwhile.
  auto notifier = std::static_pointer_cast<StaffNotifier>(providers.read(staffProvider.notifier()).shared_from_this());
  co_await notifier->refresh();
}

// The profile and the staff list after a change the server took, then the opener's message.
async::Task<void> staffChanged(ui::StatefulView& opener, std::int64_t id, std::string message) {
  // Taken before the wait, because the opener may be gone when the reread ends; its context is
  // used for the message only after the check.
  const auto alive = opener.lifetime();
  co_await staffReread(ui::containerOf(opener.context()), id);
  if (alive) AppSnackBar::showSuccess(opener.context(), message);
}

// A dialog that changes the member: its request runs with the inputs disabled; the server's answer closes
// it with true, a refusal leaves it open with the message on top. A change whose outcome is not known (a
// lost answer, a 5xx) or refused as made stale meanwhile says so and reads the member again, so the page
// behind shows what the server holds.
class StaffChangeDialog : public ui::ConsumerStatefulViewOf<StaffProfile> {
 protected:
  ui::Node failureBox(ui::BuildContext& context, const char* key) const {
    if (!failure_) return {};
    const ui::Color tone = context.theme().colors.error;
    return ui::Box{.key = key, .padding = ui::EdgeInsets::all(12), .color = tone.withOpacity(0.1),
                   .radius = ui::BorderRadius::all(8),
                   .child = ui::Text{.text = *failure_, .style = {.size = 13, .color = tone}}};
  }

  // Awaits a request already started.
  template <typename T>
  async::Task<void> finish(async::Task<T> call) {
    // A local of the coroutine, so the hold lasts until finish() ends, which includes the reread
    // after a stale failure.
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    // C++ allows no co_await inside a catch handler, so the handler just records the text and the
    // stale flag, and the reread waits until after it. std::current_exception() has to be called
    // in the handler, where the exception is still current.
    std::optional<std::string> failure;
    bool stale = false;
    try {
      co_await call;
    } catch (const std::exception& error) {
      failure = writeFailureText(error);
      stale = failureLeavesPageStale(std::current_exception());
    }
    // From here on setState, context() and props() are used, and they need a living view; the
    // request itself has already been answered or has failed.
    if (!alive) co_return;
    if (failure) {
      setState([&] {
        saving_ = false;
        failure_ = failure;
      });
      if (stale) co_await staffReread(ui::containerOf(context()), props().id);
      co_return;
    }
    // The true is the value openStaffDialog receives; closing without it, as Cancel does, means no
    // reread and no success message.
    ui::closePopup(context(), true);
  }

  std::optional<std::string> failure_;
  bool saving_ = false;
};

// ---- edit ----

class StaffEditDialogView final : public StaffChangeDialog {
 public:
  void initState() override {
    const StaffEditInputs start = staffEditInputsOf(props());
    for (const auto& field : staffTextFields()) {
      if (field.text != &StaffEditInputs::payType && field.text != &StaffEditInputs::payFrequency) {
        controllers_[field.key].setText(start.*field.text);
      }
    }
    for (const auto& field : staffRateFields()) controllers_[field.key].setText(start.*field.text);
    payType_ = start.payType;
    payFrequency_ = start.payFrequency;
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // &controllers_[key] may be handed out because std::map does not move its elements. operator[]
    // would also quietly create a controller for a key missing from the tables, and typed() would
    // not read that one.
    auto field = [this](const char* key, const char* label, bool multiline = false) -> Node {
      const auto error = errors_.find(key);
      return TextField{.key = std::string("staff-edit-") + key, .controller = &controllers_[key], .label = label,
                       .error = error == errors_.end() ? std::string() : error->second, .enabled = !saving_,
                       .multiline = multiline, .minLines = multiline ? 3 : 1, .maxLines = multiline ? 3 : 1};
    };
    auto grid = [](Nodes cells) -> Node {
      // cells is captured by value since the builder runs later, at layout, when the parameter is
      // gone. At a width of 560 the cells are (560 - 12) / 2 = 274 wide, and 274 + 12 + 274 fills
      // the row exactly; at 559 each cell takes the full width.
      return LayoutBuilder{.builder = [cells](BuildContext&, const Constraints& constraints) -> Node {
        const bool two = constraints.maxWidth >= 560;
        const double width = two ? (constraints.maxWidth - 12) / 2 : constraints.maxWidth;
        Nodes sized;
        for (const Node& cell : cells) sized.push_back(SizedBox{.width = width, .child = cell});
        return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(sized)};
      }};
    };
    Nodes fields;
    if (failure_) fields.push_back(failureBox(context, "staff-edit-failure"));
    fields.push_back(field("name", "Full name"));
    fields.push_back(field("phone", "Phone"));
    fields.push_back(Dropdown{.key = "staff-edit-pay-type", .value = payType_, .options = staffChoiceOptions(payTypeOptions()),
                              .onChanged = [this](const std::optional<std::string>& v) { setState([&] { payType_ = v.value_or("hourly"); }); },
                              .label = "Pay type", .enabled = !saving_});
    fields.push_back(Dropdown{.key = "staff-edit-pay-frequency", .value = payFrequency_,
                              .options = staffChoiceOptions(payFrequencyOptions()),
                              .onChanged = [this](const std::optional<std::string>& v) { setState([&] { payFrequency_ = v.value_or("monthly"); }); },
                              .label = "Pay frequency", .enabled = !saving_});
    fields.push_back(grid({field("salary", "Monthly salary"), field("hourly_rate", "Hourly rate"), field("daily_rate", "Daily rate"),
                           field("piece_rate", "Piece rate"), field("overtime_multiplier", "Overtime multiplier"),
                           field("commission_rate", "Commission %")}));
    fields.push_back(field("tax_identifier", "Tax / payroll identifier"));
    fields.push_back(grid({field("bank_name", "Bank name"), field("bank_account_name", "Bank account name"),
                           field("bank_account_number", "Bank account number"),
                           field("mobile_money_provider", "Mobile money provider"),
                           field("mobile_money_number", "Mobile money number")}));
    fields.push_back(field("notes", "Notes", true));
    Nodes actions{
        Button{.key = "staff-edit-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
        Button{.key = "staff-edit-save", .label = "Save", .onPressed = [this] { save(); }, .enabled = !saving_, .loading = saving_},
    };
    return formDialogBody(context, "edit", "Edit staff profile",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                          std::move(actions), std::nullopt, [this] { save(); });
  }

 private:
  StaffEditInputs typed() {
    StaffEditInputs inputs;
    for (const auto& field : staffTextFields()) {
      if (field.text != &StaffEditInputs::payType && field.text != &StaffEditInputs::payFrequency) {
        inputs.*field.text = controllers_[field.key].text();
      }
    }
    for (const auto& field : staffRateFields()) inputs.*field.text = controllers_[field.key].text();
    inputs.payType = payType_;
    inputs.payFrequency = payFrequency_;
    return inputs;
  }

  void save() {
    // save() is also the submit callback given to formDialogBody, so a disabled button alone would
    // not stop a second request.
    if (saving_) return;
    StaffEditSave edit = staffEditSave(props(), typed());
    setState([&] {
      errors_ = edit.errors;
      failure_.reset();
    });
    // Has to come before the empty-body check: staffEditSave empties the body when a number does
    // not read, and the dialog would otherwise close as if nothing had changed.
    if (!edit.errors.empty()) return;
    if (edit.body.empty()) {  // nothing changed: nothing to send
      ui::closePopup(context());
      return;
    }
    setState([&] { saving_ = true; });
    auto repository = read(staffRepositoryProvider);
    ui::spawnFor(*this, finish(repository->updateStaff(props().id, std::move(edit.body))));
  }

  std::map<std::string, ui::TextController> controllers_;
  std::string payType_, payFrequency_;
  std::map<std::string, std::string> errors_;
};

// ---- status ----

class StaffStatusDialogView final : public StaffChangeDialog {
 public:
  void initState() override { status_ = props().status; }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    Nodes content;
    if (failure_) content.push_back(failureBox(context, "staff-status-failure"));
    content.push_back(Dropdown{.key = "staff-status-choice", .value = status_, .options = staffChoiceOptions(staffStatusOptions()),
                               .onChanged = [this](const std::optional<std::string>& v) { setState([&] { status_ = v.value_or(status_); }); },
                               .label = "Status", .enabled = !saving_});
    // The reason's controller is a member, so its text survives a switch to another status and
    // back; staffStatusReason keeps it out of the request meanwhile.
    if (status_ == "terminated") {
      content.push_back(TextField{.key = "staff-status-reason", .controller = &reason_, .label = "Termination reason",
                                  .enabled = !saving_, .multiline = true, .minLines = 3, .maxLines = 3});
    }
    Nodes actions{
        Button{.key = "staff-status-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
        Button{.key = "staff-status-update", .label = "Update", .onPressed = [this] { update(); }, .enabled = !saving_,
               .loading = saving_},
    };
    return formDialogBody(context, "manage_accounts", "Change staff status",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                          std::move(actions), std::nullopt, [this] { update(); });
  }

 private:
  void update() {
    if (saving_) return;
    setState([&] {
      saving_ = true;
      failure_.reset();
    });
    auto repository = read(staffRepositoryProvider);
    ui::spawnFor(*this, finish(repository->updateStaffStatus(props().id, status_, staffStatusReason(status_, reason_.text()))));
  }

  std::string status_;
  ui::TextController reason_;
};

// View is the dialog class, built from a copy of the profile. The opener must be alive for the
// reread and the message; if it has gone after a save, both are skipped and the result is still
// true.
template <typename View>
async::Task<bool> openStaffDialog(ui::StatefulView& opener, StaffProfile profile, double width, std::string message) {
  const auto alive = opener.lifetime();
  const std::int64_t id = profile.id;
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = width};
  auto builder = withOpenerScopes(opener.context(), [profile](ui::BuildContext&) -> ui::Node { return ui::view<View>(profile); });
  const std::optional<bool> saved = co_await ui::showResponsiveDialog<bool>(opener.context(), options, builder);
  if (!saved || !*saved || !alive) co_return saved && *saved;
  co_await staffChanged(opener, id, std::move(message));
  co_return true;
}

}  // namespace

// An empty pay type or frequency is replaced by a default here, and staffEditSave uses the same
// start values, so leaving it untouched sends nothing and the profile keeps its empty code.
StaffEditInputs staffEditInputsOf(const StaffProfile& profile, const NumberConvention& convention) {
  auto rate = [&convention](double value) { return typedNumberText(value, 2, convention); };
  return {.name = profile.displayName(),
          .phone = profile.phone,
          .payType = profile.payType.empty() ? "hourly" : profile.payType,
          .payFrequency = profile.payFrequency.empty() ? "monthly" : profile.payFrequency,
          .salary = profile.salary == 0 ? std::string() : rate(profile.salary),
          .hourlyRate = rate(profile.hourlyRate),
          .dailyRate = rate(profile.dailyRate),
          .pieceRate = rate(profile.pieceRate),
          .overtimeMultiplier = rate(profile.overtimeMultiplier),
          .commissionRate = rate(profile.commissionRate),
          .taxIdentifier = profile.taxIdentifier,
          .bankName = profile.bankName,
          .bankAccountName = profile.bankAccountName,
          .bankAccountNumber = profile.bankAccountNumber,
          .mobileMoneyProvider = profile.mobileMoneyProvider,
          .mobileMoneyNumber = profile.mobileMoneyNumber,
          .notes = profile.notes};
}

// Compares texts, not numbers. A rate of 12.345 starts with two decimals, and if left alone it
// equals its start text and is not sent, so the rounding does not reach the server. With a decimal
// point, 12.5 starts as "12.50"; retyping it as "12.5" differs and sends 12.5, while "abc" gives
// an error.
StaffEditSave staffEditSave(const StaffProfile& profile, const StaffEditInputs& typed, const NumberConvention& convention) {
  const StaffEditInputs start = staffEditInputsOf(profile, convention);
  StaffEditSave save;
  for (const auto& field : staffTextFields()) {
    const std::string text = trimText(typed.*field.text);
    if (text != trimText(start.*field.text)) save.body[field.key] = text;
  }
  for (const auto& field : staffRateFields()) {
    const std::string text = trimText(typed.*field.text);
    if (text == trimText(start.*field.text)) continue;
    if (text.empty()) {
      save.body[field.key] = field.whenEmpty;
      continue;
    }
    const std::optional<double> value = readTypedNumber(text, convention);
    if (!value) {
      save.errors[field.key] = "Enter a number";
    } else {
      save.body[field.key] = *value;
    }
  }
  // One unreadable number holds back the other changes too: with the phone changed and the salary
  // "abc", the body ends up empty.
  if (!save.errors.empty()) save.body = json::object();
  return save;
}

// ("terminated", " left ") gives "left"; ("active", " left ") gives an empty string.
std::string staffStatusReason(const std::string& status, const std::string& typed) {
  return status == "terminated" ? trimText(typed) : std::string();
}

async::Task<bool> showStaffEditDialog(ui::StatefulView& opener, StaffProfile profile) {
  co_return co_await openStaffDialog<StaffEditDialogView>(opener, std::move(profile), 920, "Staff profile updated");
}

async::Task<bool> showStaffStatusDialog(ui::StatefulView& opener, StaffProfile profile) {
  co_return co_await openStaffDialog<StaffStatusDialogView>(opener, std::move(profile), 420, "Staff status updated");
}
