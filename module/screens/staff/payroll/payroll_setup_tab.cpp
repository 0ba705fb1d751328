/*
 * Turns the business's payroll settings into an editable form and back, and shows it beside the
 * allowances and deductions under one switcher. Settings become field texts in fill, texts()
 * gathers what is typed, and readSetupForm turns that into settings plus errors keyed by field.
 * The form reads itself strictly on each build to mark its fields, while the PAYE preview reads
 * the same band texts leniently so that a figure shows during typing. Saving repeats the strict
 * reading, sends the result only when no error is left, then fills the form from the answer. The
 * text controllers hold what is typed, so a change of text needs no more than a rebuild.
 */
#include "screens/staff/payroll/payroll_setup_tab.hpp"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/payroll/pay_components_view.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

// A value equal to its own floor is written without decimals, so 5.0 gives "5"; 7.5 is not, and
// goes to typedNumberText with two decimals.
std::string setupNumberText(double value) {
  if (std::floor(value) == value) return fmt::format("{:.0f}", value);
  return typedNumberText(value, 2);
}

// The blank check has to come first: a field left empty, or holding only spaces, means 0 here
// rather than an error. Anything else goes to payrollAmountOf, which gives none for text such as
// "abc" and for numbers below 0, so a caller that gets a value can rely on it being 0 or more.
std::optional<double> setupDecimalOf(std::string_view typed) {
  if (trimText(typed).empty()) return 0.0;
  return payrollAmountOf(typed);
}

// The open-ended band has no limit and gets an empty text. Rounding before formatting sends halves
// away from zero: 2.5 becomes "3", where "{:.0f}" alone would give "2". Limits are thus shown in
// whole units, while rates may keep two decimals.
BandRowText bandRowText(const PayeBand& band) {
  return {.upto = band.upto ? fmt::format("{:.0f}", std::round(*band.upto)) : std::string(), .rate = setupNumberText(band.rate)};
}

// With three rows the answer is 2, which puts the new row between the second and the open-ended
// one. The test for 0 is needed because the count is unsigned and 0 - 1 would wrap to a huge
// position.
std::size_t addedBandPosition(std::size_t rows) { return rows == 0 ? 0 : rows - 1; }

// Gives one band for each row, whatever was typed, so the preview can be worked out while
// readSetupForm still reports errors for the same texts.
std::vector<PayeBand> previewBands(const std::vector<BandRowText>& rows) {
  std::vector<PayeBand> bands;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    PayeBand band;
    band.rate = setupDecimalOf(rows[i].rate).value_or(0);
    // Writing i + 1 < size rather than i < size - 1 keeps the comparison right for unsigned
    // numbers. A blank limit on an earlier row leaves that band without a limit, while "abc" there
    // gives a limit of 0.
    if (i + 1 < rows.size() && !trimText(rows[i].upto).empty()) band.upto = setupDecimalOf(rows[i].upto).value_or(0);
    bands.push_back(band);
  }
  return bands;
}

// Reads the whole form in one pass and does not stop at the first problem, so that each wrong
// field is marked at once. The settings are filled in even when there are errors, with fallback
// values in place of what did not read; use them only when the error map is empty.
SetupReading readSetupForm(const SetupFormTexts& form) {
  SetupReading reading;
  PayrollSettings& s = reading.settings;
  auto& errors = reading.errors;
  // Records the error and carries on with 0. The 0 is only a placeholder, since the recorded error
  // stops the save.
  auto decimal = [&](const std::string& key, const std::string& text) -> double {
    const std::optional<double> value = setupDecimalOf(text);
    if (!value) errors[key] = "Enter a number";
    return value.value_or(0);
  };
  // Only the upper bound needs a test, because negative numbers already fail in decimal. A text
  // that does not read comes back as 0, so its "Enter a number" message is not replaced. 100 is
  // accepted and 100.5 is refused.
  auto rate = [&](const std::string& key, const std::string& text) -> double {
    const double value = decimal(key, text);
    if (value > 100) errors[key] = "Enter a rate from 0 to 100";
    return value;
  };
  // Unlike the decimal fields, an empty text here means the given default and not 0: clearing the
  // working days saves 22. A typed "0" is kept as 0, and a negative or fractional entry is an
  // error.
  auto whole = [&](const std::string& key, const std::string& text, std::int64_t whenEmpty) -> std::int64_t {
    const std::string trimmed = trimText(text);
    if (trimmed.empty()) return whenEmpty;
    const std::optional<std::int64_t> value = readTypedWholeNumber(trimmed);
    if (!value || *value < 0) {
      errors[key] = "Enter a whole number";
      return whenEmpty;
    }
    return *value;
  };
  s.payeEnabled = form.payeEnabled;
  s.pensionEnabled = form.pensionEnabled;
  // The last limit that was accepted, none before the first. A refused limit does not replace it:
  // with 300000, 200000 and 250000, the second is refused and the third is still compared with
  // 300000, so it is marked too.
  std::optional<double> previous;
  for (std::size_t i = 0; i < form.bands.size(); ++i) {
    // The row number in the key counts from 0 and must match the one payeSection gives the same
    // row, or the message would appear on another row or nowhere.
    const std::string prefix = "band-" + std::to_string(i);
    PayeBand band;
    band.rate = rate(prefix + "-rate", form.bands[i].rate);
    // The last row skips the limit checks altogether and its band keeps no limit, so text left in
    // its hidden limit field can neither cause an error nor be saved.
    if (i + 1 < form.bands.size()) {
      const std::string key = prefix + "-upto";
      // Blank has to be caught before setupDecimalOf is asked, because that would read it as 0 and
      // the first band would pass with a limit of 0.
      if (trimText(form.bands[i].upto).empty()) {
        errors[key] = "Enter a limit - only the last band is open-ended";
      } else if (const std::optional<double> upto = setupDecimalOf(form.bands[i].upto); !upto) {
        errors[key] = "Enter a number";
      } else if (previous && *upto <= *previous) {
        errors[key] = "Must be above the band before";
      } else {
        band.upto = *upto;
        previous = *upto;
      }
    }
    // Added even when its texts were wrong, so the bands keep the order and number of the rows.
    s.payeBands.push_back(band);
  }
  s.pensionEmployeeRate = rate("pension-employee", form.pensionEmployee);
  s.pensionEmployerRate = rate("pension-employer", form.pensionEmployer);
  s.pensionBase = form.pensionBase.empty() ? "basic" : form.pensionBase;
  s.workingDaysPerMonth = whole("working-days", form.workingDays, 22);
  s.defaultPaymentMethod = form.paymentMethod;
  s.payslipFooter = trimText(form.footer);
  s.advanceMaxPercent = rate("advance-max", form.advanceMax);
  s.loanMaxMonths = whole("loan-months", form.loanMonths, 12);
  // Read as a plain decimal and not as a rate, because it is a number of months of pay and has no
  // upper limit of 100.
  s.loanMaxSalaryMultiple = decimal("loan-multiple", form.loanMultiple);
  s.loanInterestRate = rate("loan-interest", form.loanInterest);
  return reading;
}

namespace {

// The two text fields of one band. Rows are held by pointer because the fields on screen keep the
// addresses of these controllers, which must not move when the list of bands grows or is
// reordered.
struct SetupBandRow {
  ui::TextController upto;
  ui::TextController rate;
};

// What the enclosing view passes down on each build. A new settings value does not by itself
// change the fields; it is used when the form starts and when "Undo changes" is pressed.
struct StatutoryFormProps {
  PayrollSettings settings;  // what the settings value holds now
  bool mayManage = false;
};

// The editable rules. The fields are filled once at the start, after that the controllers and the
// few plain members below are what counts, and each change ends in setState so that build reads
// them again.
class StatutoryFormView final : public ui::ConsumerStatefulViewOf<StatutoryFormProps> {
 public:
  void initState() override { fill(props().settings); }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // One snapshot serves both the strict reading for the error marks and the lenient one for the
    // preview, so both speak of the same texts.
    const SetupFormTexts typed = texts();
    const SetupReading reading = readSetupForm(typed);
    Node paye = payeSection(context, typed, reading.errors);
    Node pension = pensionSection(reading.errors);
    Node limits = limitsSection(reading.errors);
    Node general = generalSection(reading.errors);
    Nodes rows;
    // The four sections are captured by copy because the builder is returned inside the node tree
    // and outlives the local variables of this call.
    rows.push_back(LayoutBuilder{.builder = [paye, pension, limits, general](BuildContext&, const Constraints& c) -> Node {
      // Two columns need a known width above 980, with PAYE on the left and the rest stacked on
      // the right. At exactly 980, or where the width is unbounded, all four are stacked.
      if (c.hasBoundedWidth() && c.maxWidth > 980) {
        return Row{.gap = 12,
                   .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Expanded{.child = paye},
                                Expanded{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = {pension, limits, general}}}}};
      }
      return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {paye, pension, limits, general}};
    }});
    // Without the right the row is left out entirely. While a save runs both buttons are disabled
    // and have no handler, so the form cannot be refilled by undo before the answer arrives.
    if (props().mayManage) {
      rows.push_back(Row{.gap = 8,
                         .mainAxisAlignment = MainAxisAlignment::end,
                         .children = {Button{.key = "setup-undo", .label = "Undo changes", .variant = ButtonVariant::text,
                                             .onPressed = saving_ ? std::function<void()>{} : std::function<void()>([this] {
                                               // The props are read when the button is pressed, so
                                               // undo goes back to the settings last passed in,
                                               // which may be newer than those the form started
                                               // with.
                                               setState([&] { fill(props().settings); });
                                             }),
                                             .enabled = !saving_},
                                      Button{.key = "setup-save", .label = "Save rules", .icon = "save",
                                             .onPressed = saving_ ? std::function<void()>{}
                                                                  : std::function<void()>([this] { spawnFor(*this, _save(), "save payroll rules"); }),
                                             .enabled = !saving_, .loading = saving_}}});
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(rows)};
  }

 private:
  // Every field, the band rows and the switches from `settings`; the preview field keeps its text.
  void fill(const PayrollSettings& settings) {
    // The old rows go first, since the loop below only appends; without this an undo or a save
    // would leave each band in the list twice. On the first fill there is nothing to retire.
    retire(0, bands_.size());
    for (const PayeBand& band : settings.payeBands) {
      const BandRowText text = bandRowText(band);
      auto row = std::make_unique<SetupBandRow>();
      row->upto.setText(text.upto);
      row->rate.setText(text.rate);
      bands_.push_back(std::move(row));
    }
    paye_ = settings.payeEnabled;
    pension_ = settings.pensionEnabled;
    pensionBase_ = settings.pensionBase.empty() ? "basic" : settings.pensionBase;
    // A stored method that is not on the list becomes "bank_transfer", so the dropdown has an
    // option to show as chosen. The next save then sends that value.
    method_ = payrollPaymentMethodOrDefault(settings.defaultPaymentMethod);
    pensionEmployee_.setText(setupNumberText(settings.pensionEmployeeRate));
    pensionEmployer_.setText(setupNumberText(settings.pensionEmployerRate));
    advanceMax_.setText(setupNumberText(settings.advanceMaxPercent));
    loanMultiple_.setText(setupNumberText(settings.loanMaxSalaryMultiple));
    loanInterest_.setText(setupNumberText(settings.loanInterestRate));
    workingDays_.setText(std::to_string(settings.workingDaysPerMonth));
    loanMonths_.setText(std::to_string(settings.loanMaxMonths));
    footer_.setText(settings.payslipFooter);
  }

  // Copies the controllers and switches into plain values, which lets readSetupForm work without
  // the view. The trial pay is left out because it is not a setting.
  SetupFormTexts texts() const {
    SetupFormTexts form{.payeEnabled = paye_,
                        .pensionEnabled = pension_,
                        .pensionBase = pensionBase_,
                        .paymentMethod = method_,
                        .pensionEmployee = pensionEmployee_.text(),
                        .pensionEmployer = pensionEmployer_.text(),
                        .workingDays = workingDays_.text(),
                        .footer = footer_.text(),
                        .advanceMax = advanceMax_.text(),
                        .loanMultiple = loanMultiple_.text(),
                        .loanMonths = loanMonths_.text(),
                        .loanInterest = loanInterest_.text()};
    for (const auto& row : bands_) form.bands.push_back({.upto = row->upto.text(), .rate = row->rate.text()});
    return form;
  }

  static std::string errorOf(const std::map<std::string, std::string>& errors, const std::string& key) {
    const auto found = errors.find(key);
    return found == errors.end() ? std::string() : found->second;
  }

  // The callback ignores the text it gets and changes nothing in setState: the controller already
  // has the new text, and the rebuild is what refreshes the error marks and the preview.
  std::function<void(const std::string&)> changed() {
    return [this](const std::string&) { setState([] {}); };
  }

  // The bare key finds the error and the key with "setup-" in front names the widget:
  // "band-0-rate" looks up that error and gives the field "setup-band-0-rate". The key must
  // therefore be spelt exactly as in readSetupForm, or the error would block saving without being
  // marked.
  ui::Node field(const std::map<std::string, std::string>& errors, const std::string& key, ui::TextController* controller,
                 const std::string& label, bool enabled, std::string helper = {}) {
    return ui::TextField{.key = "setup-" + key, .controller = controller, .label = label, .helper = std::move(helper),
                         .error = errorOf(errors, key), .enabled = enabled, .onChanged = changed()};
  }

  ui::Node payeSection(ui::BuildContext& context, const SetupFormTexts& typed, const std::map<std::string, std::string>& errors) {
    using namespace ui;
    const Theme& theme = context.theme();
    const bool may = props().mayManage;
    Nodes lines;
    for (std::size_t i = 0; i < bands_.size(); ++i) {
      const std::string prefix = "band-" + std::to_string(i);
      Node limit;
      // The last row shows a fixed text in place of its own limit. That row's controller keeps
      // whatever it held, for instance after the row below it was removed, but both readings
      // ignore it.
      if (i + 1 == bands_.size()) {
        limit = TextField{.key = "setup-" + prefix + "-above", .controller = &everythingAbove_, .label = "Income up to", .readOnly = true,
                          .enabled = false};
      } else {
        limit = field(errors, prefix + "-upto", &bands_[i]->upto, "Income up to", may);
      }
      // The remove button works only with the right and while more than one band is left. Its
      // handler keeps the row number by value, which fits the rows as they were at this build.
      lines.push_back(Row{.gap = 8,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Expanded{.child = std::move(limit)},
                                       SizedBox{.width = 110, .child = field(errors, prefix + "-rate", &bands_[i]->rate, "Rate %", may)},
                                       IconButton{.key = "setup-" + prefix + "-remove", .icon = "remove_circle_outline",
                                                  .onPressed = may && bands_.size() > 1
                                                                   ? std::function<void()>([this, i] { setState([&] { removeBand(i); }); })
                                                                   : std::function<void()>{},
                                                  .enabled = may && bands_.size() > 1, .tooltip = "Remove band"}}});
    }
    // A trial pay that does not read counts as 0. The switch is not consulted, so the figure is
    // worked out from the bands even while PAYE is turned off.
    const double paye = payeFor(previewBands(typed.bands), setupDecimalOf(tryPay_.text()).value_or(0));
    // The trial pay field is not tied to the right, so a reader who may not change the rules can
    // still try amounts against them.
    lines.push_back(Row{.gap = 12,
                        .children = {Button{.key = "setup-add-band", .label = "Add band", .icon = "add", .variant = ButtonVariant::text,
                                            .onPressed = may ? std::function<void()>([this] { setState([&] { addBand(); }); })
                                                             : std::function<void()>{},
                                            .enabled = may},
                                     Spacer{},
                                     SizedBox{.width = 170, .child = TextField{.key = "setup-try-pay", .controller = &tryPay_,
                                                                              .label = "Try a taxable pay", .onChanged = changed()}},
                                     Text{.key = "setup-preview", .text = "PAYE " + hrMoney(paye),
                                          .style = {.size = 14, .weight = 700, .color = theme.colors.onSurface}}}});
    return DetailSection{.key = "setup-paye",
                         .title = "PAYE (income tax)",
                         .subtitle = "Monthly bands. Weekly and fortnightly pay runs scale them.",
                         .trailing = Switch{.key = "setup-paye-on", .value = paye_,
                                            .onChanged = may ? std::function<void(bool)>([this](bool on) { setState([&] { paye_ = on; }); })
                                                             : std::function<void(bool)>{},
                                            .enabled = may},
                         .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(lines)}};
  }

  ui::Node pensionSection(const std::map<std::string, std::string>& errors) {
    using namespace ui;
    const bool may = props().mayManage;
    // Switching pension off disables the fields but does not clear them. Their values are still
    // read and sent with the rest, so they are there when pension is switched on again.
    const bool on = may && pension_;
    return DetailSection{
        .key = "setup-pension",
        .title = "Pension",
        .subtitle = "Employee share is deducted; employer share is a cost on top of pay.",
        .trailing = Switch{.key = "setup-pension-on", .value = pension_,
                           .onChanged = may ? std::function<void(bool)>([this](bool value) { setState([&] { pension_ = value; }); })
                                            : std::function<void(bool)>{},
                           .enabled = may},
        .child = Row{.gap = 12,
                     .crossAxisAlignment = CrossAxisAlignment::start,
                     .children = {Expanded{.child = field(errors, "pension-employee", &pensionEmployee_, "Employee %", on)},
                                  Expanded{.child = field(errors, "pension-employer", &pensionEmployer_, "Employer %", on)},
                                  Expanded{.child = Dropdown{.key = "setup-pension-base", .value = pensionBase_,
                                                             .options = {{.value = "basic", .label = "Basic pay"},
                                                                         {.value = "gross", .label = "Gross pay"}},
                                                             .onChanged = [this](const std::optional<std::string>& picked) {
                                                               // An empty choice is ignored, so the base stays what
                                                               // it was.
                                                               if (picked) setState([&] { pensionBase_ = *picked; });
                                                             },
                                                             .label = "Worked on", .enabled = on}}}}};
  }

  ui::Node limitsSection(const std::map<std::string, std::string>& errors) {
    using namespace ui;
    const bool may = props().mayManage;
    // Puts two fields side by side at equal width, lined up at the top so that a longer helper or
    // error under one does not shift the other.
    auto pair = [](Node left, Node right) {
      return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = std::move(left)}, Expanded{.child = std::move(right)}}};
    };
    return DetailSection{
        .key = "setup-limits",
        .title = "Salary advances & staff loans",
        .subtitle = "Limits for staff asking through My HR. HR can record beyond them.",
        .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {pair(field(errors, "advance-max", &advanceMax_, "Advance: max % of a month's pay", may,
                                                "Taken back from the next payslip"),
                                          field(errors, "loan-multiple", &loanMultiple_, "Loan: max months of pay", may, "0 = no limit")),
                                     pair(field(errors, "loan-months", &loanMonths_, "Loan: longest repayment (months)", may, "Up to 60"),
                                          field(errors, "loan-interest", &loanInterest_, "Loan interest %", may,
                                                "Flat, on the amount. 0 = free"))}}};
  }

  ui::Node generalSection(const std::map<std::string, std::string>& errors) {
    using namespace ui;
    const bool may = props().mayManage;
    // The options come from the same list that fill checks the stored method against, so the value
    // shown is among them. The list is rebuilt on each build because it is moved into the
    // dropdown.
    std::vector<DropdownOption> methods;
    for (const PayrollPaymentMethod& method : payrollPaymentMethods()) methods.push_back({.value = method.value, .label = method.label});
    return DetailSection{
        .key = "setup-general",
        .title = "General",
        .child = Column{
            .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
            .children = {Row{.gap = 12,
                             .crossAxisAlignment = CrossAxisAlignment::start,
                             .children = {Expanded{.child = field(errors, "working-days", &workingDays_, "Working days a month", may,
                                                                  "Values a day of unpaid leave")},
                                          Expanded{.child = Dropdown{.key = "setup-method", .value = method_, .options = std::move(methods),
                                                                     .onChanged = [this](const std::optional<std::string>& picked) {
                                                                       if (picked) setState([&] { method_ = *picked; });
                                                                     },
                                                                     .label = "Usually pay by", .enabled = may}}}},
                         TextField{.key = "setup-footer", .controller = &footer_, .label = "Payslip footer",
                                   .hint = "e.g. Questions about your payslip? Ask HR before the next pay day.", .enabled = may,
                                   .multiline = true, .minLines = 2, .maxLines = 2}}}};
  }

  // With the limits 300000 and open-ended, the new row goes to position 1 with limit 0 and is
  // marked "Must be above the band before" until a higher limit is typed. With a single open-ended
  // band it goes first, where 0 is accepted because no limit precedes it.
  void addBand() {
    auto row = std::make_unique<SetupBandRow>();
    row->upto.setText("0");
    row->rate.setText("0");
    bands_.insert(bands_.begin() + std::ptrdiff_t(addedBandPosition(bands_.size())), std::move(row));
  }

  void removeBand(std::size_t index) {
    // Checked again although the button is disabled in these cases: a handler made for an earlier
    // build may carry a row number that is gone, and the form must keep at least one band.
    if (index < bands_.size() && bands_.size() > 1) retire(index, index + 1);
  }

  // Takes rows out of the form. Their fields may still be listening to them until the next frame has been
  // built, so they are kept until the form goes.
  void retire(std::size_t from, std::size_t to) {
    // Moving the pointers out first means the erase below removes only empty ones, so the
    // controllers stay alive at the same addresses. The order must not be swapped, since erasing
    // first would destroy them.
    for (std::size_t i = from; i < to; ++i) retired_.push_back(std::move(bands_[i]));
    bands_.erase(bands_.begin() + std::ptrdiff_t(from), bands_.begin() + std::ptrdiff_t(to));
  }

  // Checks, sends and takes over the answer. Everything that belongs to the view is fetched before
  // the wait, because the form may be closed when the answer comes.
  async::Task<void> _save() {
    if (saving_) co_return;
    // Read again at the press, and kept in the coroutine so that the settings handed to the
    // repository stay valid during the wait.
    const SetupReading reading = readSetupForm(texts());
    if (!reading.errors.empty()) {
      AppSnackBar::showError(context(), "Correct the marked fields before saving");
      co_return;
    }
    // The lifetime mark and the container are taken while the view surely exists; after the wait,
    // nothing of the view may be touched until the mark has been asked.
    const auto alive = lifetime();
    state::Container& providers = container();
    auto repository = read(payrollRepositoryProvider);
    setState([&] { saving_ = true; });
    // At most one of the two is set by the request, and the steps after it decide by which one it
    // is.
    std::optional<PayrollSettings> saved;
    std::optional<std::string> failure;
    try {
      saved = co_await repository->saveSettings(reading.settings);
    } catch (const std::exception& error) {
      failure = writeFailureText(error);
    }
    // Done before the check below on purpose: the settings were changed even if the form has been
    // closed, and other readers of the provider need the new ones.
    if (saved) providers.invalidate(payrollSettingsProvider);
    if (!alive.alive()) co_return;
    // Clearing the flag applies to both outcomes. Only a success refills the fields, with the
    // settings as the answer gives them; after a failure what was typed stays and can be sent
    // again.
    setState([&] {
      saving_ = false;
      if (saved) fill(*saved);
    });
    if (failure) {
      AppSnackBar::showError(context(), *failure);
      co_return;
    }
    AppSnackBar::showSuccess(context(), "Saved - draft pay runs use these rules when recalculated");
  }

  // The rows on screen in order. The last one is the open-ended band, so additions go before it.
  std::vector<std::unique_ptr<SetupBandRow>> bands_;
  // Rows taken out but not yet destroyed. The list only grows, by each removal, undo and
  // successful save, and is freed with the form.
  std::vector<std::unique_ptr<SetupBandRow>> retired_;
  bool paye_ = true;
  bool pension_ = false;
  std::string pensionBase_ = "basic";
  std::string method_ = "bank_transfer";
  ui::TextController pensionEmployee_;
  ui::TextController pensionEmployer_;
  ui::TextController workingDays_;
  ui::TextController footer_;
  ui::TextController advanceMax_;
  ui::TextController loanMultiple_;
  ui::TextController loanMonths_;
  ui::TextController loanInterest_;
  // Starts with an amount so that the preview has something to work on at once; fill leaves it
  // alone.
  ui::TextController tryPay_{"600000"};
  // Belongs to the read-only field of the last row and is shared by whichever row is last.
  ui::TextController everythingAbove_{"Everything above"};
  // True from sending until the answer. It guards _save against a second start and drives the
  // disabled and loading state of the buttons.
  bool saving_ = false;
};

// The rules, once they have loaded; a reload keeps the form as typed.
class StatutorySettingsView final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& settings = watch(payrollSettingsProvider);
    const bool mayManage = watch(canProvider(AppAction::payrollManage));
    // The right is passed down as a prop, so gaining or losing it redraws the form without
    // touching its texts. Retry invalidates the provider, which makes it load again.
    return settings.when(
        [&](const PayrollSettings& loaded) -> Node {
          return Scroll{.key = "setup-statutory", .padding = hrTabPadding(context),
                        .child = view<StatutoryFormView>(StatutoryFormProps{.settings = loaded, .mayManage = mayManage})};
        },
        [&](std::exception_ptr, const std::string& message) -> Node {
          return EmptyView{.key = "setup-failed", .icon = "error_outline", .title = "Could not load payroll settings",
                           .message = withoutExceptionPrefix(message),
                           .action = Button{.key = "setup-retry", .label = "Retry", .icon = "refresh",
                                            .onPressed = [this] { invalidate(payrollSettingsProvider); }}};
        },
        [&]() -> Node { return Box{.key = "setup-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
  }
};

}  // namespace

ui::Node PayrollSetupTab::build(ui::BuildContext& context) {
  using namespace ui;
  // Anything but "components" shows the rules, so the values of the two segments below must match
  // this test.
  Node body = view_ == "components" ? view<PayComponentsView>() : view<StatutorySettingsView>();
  const EdgeInsets padding = hrTabPadding(context);
  // The switcher takes the page padding without the bottom part, and the body gets the remaining
  // height. The rules view adds its own padding inside its scroll area.
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.padding = EdgeInsets{.left = padding.left, .top = padding.top, .right = padding.right},
                                 .alignment = alignment::centerLeft,
                                 .child = SegmentedButtons{.key = "setup-view",
                                                           .segments = {Segment{.value = "statutory", .label = "Tax & pension", .icon = "gavel"},
                                                                        Segment{.value = "components", .label = "Allowances & deductions",
                                                                                .icon = "tune"}},
                                                           .selected = view_,
                                                           .onChanged = [this](const std::string& chosen) { setState([&] { view_ = chosen; }); }}},
                             Expanded{.child = std::move(body)}}};
}
