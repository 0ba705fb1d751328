#include "screens/staff/payroll/pay_components_view.hpp"

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/staff/components/active_staff.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_member_picker.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "screens/staff/payroll/payroll_setup_tab.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

// An amount of a component form: trimmed, every "," removed; none for an empty text.
std::optional<std::optional<double>> componentAmountOf(std::string_view typed) {
  if (trimText(typed).empty()) return std::optional<double>{};
  const std::optional<double> value = payrollAmountOf(typed);
  if (!value) return std::nullopt;
  return value;
}

bool sameCents(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return !a && !b;
  return std::llround(*a * 100) == std::llround(*b * 100);
}

}  // namespace

std::string componentAmountText(const PayComponent& component) {
  if (component.calculation == "percent_of_basic") return setupNumberText(component.amount) + "% of basic";
  return hrMoney(component.amount);
}

std::optional<json> componentBody(const ComponentForm& form) {
  const auto amount = componentAmountOf(form.amount);
  if (!amount) return std::nullopt;
  return json{{"name", trimText(form.name)},
              {"code", trimText(form.code)},
              {"kind", form.kind},
              {"calculation", form.calculation},
              {"amount", fmt::format("{:.2f}", amount->value_or(0))},
              {"is_taxable", form.taxable},
              {"is_active", form.active}};
}

AssignmentPlan planAssignments(std::int64_t componentId, const std::vector<AssignmentLine>& lines,
                               const std::map<std::int64_t, StaffPayComponent>& assignments) {
  AssignmentPlan plan;
  for (const AssignmentLine& line : lines) {
    const auto amount = componentAmountOf(line.amount);
    if (!amount) {
      plan.errors[line.staffId] = "Enter a number";
      continue;
    }
    const auto found = assignments.find(line.staffId);
    if (found == assignments.end() && !line.ticked) continue;
    if (found != assignments.end() && found->second.isActive == line.ticked && sameCents(found->second.amount, *amount)) continue;
    json body{{"staff", line.staffId},
              {"component", componentId},
              {"amount", *amount ? json(fmt::format("{:.2f}", **amount)) : json(nullptr)},
              {"is_active", line.ticked}};
    AssignmentWrite write{.staffId = line.staffId, .body = std::move(body)};
    if (found != assignments.end()) write.assignmentId = found->second.id;
    plan.writes.push_back(std::move(write));
  }
  if (!plan.errors.empty()) plan.writes.clear();
  return plan;
}

namespace {

// ---- the component dialog ----

struct ComponentDialogProps {
  std::optional<PayComponent> existing;
};

// Saves while open: a refusal or a lost answer is said inside the dialog, which keeps what was typed; it
// closes (with true) once saved.
class ComponentDialogView final : public ui::ConsumerStatefulViewOf<ComponentDialogProps> {
 public:
  void initState() override {
    if (const auto& c = props().existing) {
      kind_ = c->kind.empty() ? "earning" : c->kind;
      calculation_ = c->calculation.empty() ? "fixed" : c->calculation;
      taxable_ = c->isTaxable;
      active_ = c->isActive;
      name_.setText(c->name);
      amount_.setText(setupNumberText(c->amount));
    }
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& existing = props().existing;
    const ComponentForm form = this->form();
    const bool reads = componentBody(form).has_value();
    Nodes content;
    content.push_back(SegmentedButtons{.key = "component-kind",
                                       .segments = {Segment{.value = "earning", .label = "Allowance"},
                                                    Segment{.value = "deduction", .label = "Deduction"}},
                                       .selected = kind_,
                                       .onChanged = [this](const std::string& kind) { setState([&] { kind_ = kind; }); }});
    content.push_back(TextField{.key = "component-name", .controller = &name_, .label = "Name", .hint = "e.g. Transport allowance"});
    content.push_back(Row{
        .gap = 12,
        .crossAxisAlignment = CrossAxisAlignment::start,
        .children = {Expanded{.child = Dropdown{.key = "component-calculation", .value = calculation_,
                                                .options = {{.value = "fixed", .label = "Fixed amount"},
                                                            {.value = "percent_of_basic", .label = "% of basic pay"}},
                                                .onChanged = [this](const std::optional<std::string>& picked) {
                                                  if (picked) setState([&] { calculation_ = *picked; });
                                                },
                                                .label = "Worked out as"}},
                     Expanded{.child = TextField{.key = "component-amount", .controller = &amount_,
                                                 .label = calculation_ == "fixed" ? "Default amount" : "Percentage",
                                                 .error = reads ? "" : "Enter a number",
                                                 .onChanged = [this](const std::string&) { setState([] {}); }}}}});
    if (kind_ == "earning") {
      content.push_back(Switch{.key = "component-taxable", .value = taxable_,
                               .onChanged = [this](bool on) { setState([&] { taxable_ = on; }); }, .label = "Counts towards PAYE"});
    }
    if (existing) {
      content.push_back(Switch{.key = "component-active", .value = active_,
                               .onChanged = [this](bool on) { setState([&] { active_ = on; }); }, .label = "In use"});
    }
    Nodes actions{Button{.key = "component-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "component-save", .label = "Save",
                         .onPressed = reads ? std::function<void()>([this] { spawnFor(*this, save(), "save component"); })
                                            : std::function<void()>{},
                         .enabled = reads,
                         .loading = saving_}};
    return formDialogBody(context, "", existing ? "Edit " + existing->name : "New allowance or deduction",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(content)},
                          std::move(actions), failureNotice(context, "component-failure", failure_),
                          [this] { spawnFor(*this, save(), "save component"); });
  }

 private:
  // A new component goes under the dialog's one key, so pressed again after a lost answer it is made once;
  // the list is read again once saved, and after an answer that never came.
  async::Task<void> save() {
    if (saving_) co_return;
    std::optional<json> body = componentBody(form());
    if (!body) co_return;
    const auto alive = lifetime();
    state::Container& providers = container();
    auto repository = read(payrollRepositoryProvider);
    std::optional<std::int64_t> id;
    if (props().existing) id = props().existing->id;
    KeyedCreate attempt{.key = std::nullopt};
    if (!id) {
      attempt = keyedCreate(key_, *body);
    }
    const bool send = id || attempt.key;
    setState([&] {
      if (send) {
        saving_ = true;
        failure_.reset();
      } else {
        failure_ = kCreateMayHaveBeenRecorded;
      }
    });
    if (!send) co_return;
    // Held while it is on its way: Escape and a tap beside it do nothing.
    ui::holdPopup(context(), true);
    std::exception_ptr failure;
    try {
      co_await repository->saveComponent(std::move(*body), id, attempt.key);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return;
    ui::holdPopup(context(), false);
    if (!failure || writeOutcomeOf(failure) == WriteOutcome::unknown) providers.invalidate(payComponentsProvider);
    if (!id) settleCreate(key_, failure, "/api/staff/pay-components/");
    if (closedOnSuccess(context(), failure)) co_return;
    setState([&] {
      saving_ = false;
      failure_ = writeFailureText(failure);
    });
  }

  ComponentForm form() const {
    const auto& existing = props().existing;
    return ComponentForm{.name = name_.text(),
                         .code = existing ? existing->code : std::string(),
                         .kind = kind_,
                         .calculation = calculation_,
                         .amount = amount_.text(),
                         .taxable = taxable_,
                         .active = existing ? active_ : true};
  }

  std::string kind_ = "earning";
  std::string calculation_ = "fixed";
  bool taxable_ = true;
  bool active_ = true;
  ui::TextController name_;
  ui::TextController amount_;
  WriteKey key_{"pay-component"};
  bool saving_ = false;
  std::optional<std::string> failure_;
};

// ---- the assignment dialog ----

struct AssignDialogProps {
  PayComponent component = {};
  std::vector<StaffProfileListItem> staff = {};
  std::map<std::int64_t, StaffPayComponent> assignments = {};
};

// What became of the writes.
struct AssignOutcome {
  std::optional<std::string> failure = {};
  std::size_t sent = 0;
  bool unknown = false;  // the failed call's answer was lost: it may have been recorded
};

class AssignDialogView final : public ui::ConsumerStatefulViewOf<AssignDialogProps> {
 public:
  void initState() override {
    for (const StaffProfileListItem& member : props().staff) {
      auto& amount = amounts_[member.id];
      const auto found = props().assignments.find(member.id);
      if (found == props().assignments.end()) continue;
      if (found->second.isActive) ticked_.insert(member.id);
      if (found->second.amount) amount.setText(setupNumberText(*found->second.amount));
    }
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const PayComponent& component = props().component;
    const AssignmentPlan plan = this->plan();
    Nodes people;
    for (const StaffProfileListItem& member : props().staff) {
      const std::int64_t id = member.id;
      const bool on = ticked_.contains(id);
      const auto error = plan.errors.find(id);
      people.push_back(Row{
          .gap = 12,
          .crossAxisAlignment = CrossAxisAlignment::start,
          .children = {Expanded{.child = Checkbox{.key = "assign-tick-" + std::to_string(id), .value = on,
                                                  .onChanged = saving_ ? std::function<void(bool)>{}
                                                                       : std::function<void(bool)>([this, id](bool value) {
                                                                           setState([&] {
                                                                             if (value) {
                                                                               ticked_.insert(id);
                                                                             } else {
                                                                               ticked_.erase(id);
                                                                             }
                                                                           });
                                                                         }),
                                                  .label = staffChoiceLabel(member) + " (" + member.employeeId + ")"}},
                       SizedBox{.width = 130,
                                .child = TextField{.key = "assign-amount-" + std::to_string(id), .controller = &amounts_[id],
                                                   .hint = "Default", .error = error == plan.errors.end() ? "" : error->second,
                                                   .enabled = on && !saving_,
                                                   .onChanged = [this](const std::string&) { setState([] {}); }}}}});
    }
    Nodes content;
    content.push_back(Text{.text = "Leave the amount empty to use the default (" + componentAmountText(component) + ").",
                           .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
    content.push_back(SizedBox{.width = 560, .height = 420,
                               .child = Scroll{.key = "assign-staff",
                                               .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .mainAxisSize = MainAxisSize::min, .children = std::move(people)}}});
    if (saving_) {
      content.push_back(Text{.key = "assign-progress-text", .text = fmt::format("Saving {} of {}", done_, total_),
                             .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
      content.push_back(LinearProgress{.key = "assign-progress", .value = total_ == 0 ? 0.0 : double(done_) / double(total_)});
    }
    const bool ready = this->ready(plan);
    Nodes actions{Button{.key = "assign-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = saving_ ? std::function<void()>{} : std::function<void()>([this] { closePopup(this->context()); }),
                         .enabled = !saving_},
                  Button{.key = "assign-save", .label = "Save",
                         .onPressed = ready ? std::function<void()>([this, plan] { spawnFor(*this, _save(plan), "assign component"); })
                                            : std::function<void()>{},
                         .enabled = ready, .loading = saving_}};
    Node body = formDialogBody(context, "", "Who gets " + component.name + "?",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(content)},
                          std::move(actions), std::nullopt, [this] {
                            const AssignmentPlan plan = this->plan();
                            if (this->ready(plan)) spawnFor(*this, _save(plan), "assign component");
                          });
    return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context()); });
  }

 private:
  AssignmentPlan plan() const { return planAssignments(props().component.id, lines(), props().assignments); }
  // What "Save" is enabled by: every ticked amount reads and nothing on its way.
  bool ready(const AssignmentPlan& plan) const { return plan.errors.empty() && !saving_; }

  std::vector<AssignmentLine> lines() const {
    std::vector<AssignmentLine> lines;
    for (const StaffProfileListItem& member : props().staff) {
      const auto amount = amounts_.find(member.id);
      lines.push_back({.staffId = member.id, .ticked = ticked_.contains(member.id),
                       .amount = amount == amounts_.end() ? std::string() : amount->second.text()});
    }
    return lines;
  }

  // One call at a time in the order shown; the first failure stops the rest.
  async::Task<void> _save(AssignmentPlan plan) {
    const ui::PopupHold heldOpen(context());
    if (saving_) co_return;
    const auto alive = lifetime();
    auto repository = read(payrollRepositoryProvider);
    setState([&] {
      saving_ = true;
      done_ = 0;
      total_ = plan.writes.size();
    });
    AssignOutcome outcome;
    for (const AssignmentWrite& write : plan.writes) {
      try {
        co_await repository->saveStaffComponent(write.body, write.assignmentId);
      } catch (const std::exception& error) {
        outcome.failure = writeFailureText(error);
        outcome.unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
        break;
      }
      ++outcome.sent;
      if (alive.alive()) setState([&] { done_ = outcome.sent; });
    }
    if (!alive.alive()) co_return;
    ui::closePopup(context(), outcome);
  }

  std::set<std::int64_t> ticked_;
  std::map<std::int64_t, ui::TextController> amounts_;
  bool saving_ = false;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
};

}  // namespace

async::Task<void> showComponentDialog(ui::StatefulView& opener, std::optional<PayComponent> existing) {
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = 480};
  const ComponentDialogProps props{.existing = existing};
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node { return ui::view<ComponentDialogView>(props); });
  co_await ui::showResponsiveDialog<bool>(opener.context(), options, builder);
}

async::Task<void> showAssignComponentDialog(ui::StatefulView& opener, PayComponent component) {
  const auto alive = opener.lifetime();
  state::Container& providers = ui::containerOf(opener.context());
  auto repository = providers.read(payrollRepositoryProvider);
  std::optional<std::vector<StaffProfileListItem>> staff = co_await activeStaffFor(opener);
  if (!staff || !alive) co_return;
  AssignDialogProps props{.component = component, .staff = std::move(*staff)};
  std::optional<std::string> failure;
  try {
    for (StaffPayComponent& assignment : co_await repository->getStaffComponents()) {
      if (assignment.component == component.id) props.assignments[assignment.staff] = std::move(assignment);
    }
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  if (failure) {
    AppSnackBar::showError(opener.context(), *failure);
    co_return;
  }
  const bool nobody = props.staff.empty();
  ui::ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 620};
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node { return ui::view<AssignDialogView>(props); });
  const std::optional<AssignOutcome> outcome = co_await ui::showResponsiveDialog<AssignOutcome>(opener.context(), options, builder);
  if (!outcome) co_return;
  // A call whose answer was lost may have been recorded: the lists are read again.
  if (!outcome->failure || outcome->unknown) {
    providers.invalidate(payComponentsProvider);
    providers.invalidate(staffPayComponentsProvider);
  }
  if (!alive) co_return;
  if (outcome->failure) {
    AppSnackBar::showError(opener.context(), *outcome->failure);
  } else if (nobody) {
    AppSnackBar::showWarning(opener.context(), "No active staff to give it to - nothing was saved");
  } else {
    AppSnackBar::showSuccess(opener.context(), "Saved - recalculate draft pay runs to include it");
  }
}

// ---- the list ----

ui::Node PayComponentsView::listView(ui::BuildContext& context, const std::vector<PayComponent>& components, bool mayManage) {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  Nodes rows;
  Nodes intro{Expanded{.child = Text{.text = "Recurring items added to the payslips of the staff you give them to - housing or "
                                              "transport allowances, union dues, insurance.",
                                      .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}};
  if (mayManage) {
    intro.push_back(Button{.key = "component-new", .label = "New item", .icon = "add",
                           .onPressed = [this] { spawnFor(*this, showComponentDialog(*this), "new component"); }});
  }
  rows.push_back(Row{.gap = 12, .children = std::move(intro)});
  if (components.empty()) {
    rows.push_back(Box{.key = "components-none", .padding = EdgeInsets::all(24),
                       .child = Center{.child = Text{.text = "No allowances or deductions yet.",
                                                     .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}}});
  }
  for (const PayComponent& component : components) {
    const bool earning = component.kind == "earning";
    std::vector<std::string> parts{component.code, componentAmountText(component)};
    if (earning && !component.isTaxable) parts.push_back("not taxed");
    parts.push_back(std::to_string(component.staffCount) + " staff");
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    Nodes cells{tintedIconBubble(context, earning ? "add_circle_outline" : "remove_circle_outline",
                                 statusPillColor(earning ? "paid" : "cancelled")),
                Expanded{.child = Column{.gap = 2,
                                         .crossAxisAlignment = CrossAxisAlignment::start,
                                         .mainAxisSize = MainAxisSize::min,
                                         .children = {Text{.text = component.name,
                                                           .style = {.size = 15, .weight = 700, .strikethrough = !component.isActive},
                                                           .maxLines = 1},
                                                      Text{.key = "component-detail-" + std::to_string(component.id),
                                                           .text = fmt::format("{}", fmt::join(parts, " - ")),
                                                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}};
    if (mayManage) {
      cells.push_back(Button{.key = "component-assign-" + std::to_string(component.id), .label = "Give to staff", .icon = "group_add",
                             .variant = ButtonVariant::outlined,
                             .onPressed = [this, component] { spawnFor(*this, showAssignComponentDialog(*this, component), "assign component"); }});
      cells.push_back(IconButton{.key = "component-edit-" + std::to_string(component.id), .icon = "edit",
                                 .onPressed = [this, component] { spawnFor(*this, showComponentDialog(*this, component), "edit component"); },
                                 .tooltip = "Edit"});
    }
    rows.push_back(Box{.key = "component-" + std::to_string(component.id), .padding = EdgeInsets::all(14), .color = card.color,
                       .border = card.border, .radius = BorderRadius::all(8), .child = Row{.gap = 12, .children = std::move(cells)}});
  }
  return LazyList{.key = "components-list",
                  .itemCount = int(rows.size()),
                  .itemBuilder = [rows](BuildContext&, int index) -> Node { return rows[std::size_t(index)]; },
                  .estimatedExtent = 80,
                  .gap = 10,
                  .padding = hrTabPadding(context)};
}

ui::Node PayComponentsView::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& components = watch(payComponentsProvider);
  const bool mayManage = watch(canProvider(AppAction::payrollManage));
  return components.when(
      [&](const std::vector<PayComponent>& list) -> Node { return listView(context, list, mayManage); },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.key = "components-failed", .icon = "error_outline", .title = "Could not load allowances and deductions",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "components-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
}
