/*
 * Shows leave balances per employee and leave policies per type, and carries a policy change from
 * its dialog to the repository. Both tabs watch a provider and draw its loaded, failed or loading
 * state. LeavePoliciesTab::edit() wraps the repository call in a save function and hands it to
 * LeavePolicyDialogView, which checks the input and runs it while staying open. After a change
 * that was made, or may have been, that function invalidates the policy and balance providers, so
 * both tabs read fresh data without the dialog knowing about either.
 */
#include "screens/staff/leave/leave_balances_tab.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/leave/leave_rules.hpp"
#include "ui/overlay.hpp"

namespace {

const ui::Color kLeaveBalanceAmber = ui::Color::rgb(0xF59E0B);

// Takes its own copy, which it changes and returns. The lambda's parameter is unsigned char
// because std::tolower is undefined for negative values, which a plain char can hold for bytes
// above 127.
std::string leaveLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Finds the text anywhere in the name or the department, ignoring case: "kit" matches "Kitchen".
// The employee id is shown in the list but is not searched.
bool leaveBalancesMatch(const StaffLeaveBalances& entry, const std::string& search) {
  if (search.empty()) return true;
  const std::string wanted = leaveLower(search);
  return leaveLower(entry.name).find(wanted) != std::string::npos ||
         leaveLower(entry.department).find(wanted) != std::string::npos;
}

ui::Node leaveBalanceTile(ui::BuildContext& context, const LeaveBalance& balance) {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  Nodes children{Text{.text = balance.label, .style = {.size = 13, .weight = 700}, .maxLines = 1}};
  // The bar shows a share of the entitlement, so a type with no entitled days gets none; its label
  // and text line are still drawn.
  if (balance.entitled > 0) {
    children.push_back(Box{.radius = BorderRadius::all(4), .clip = true,
                           .child = LinearProgress{.value = balance.usedShare(), .height = 6,
                                                   .color = leaveBalanceLow(balance) ? kLeaveBalanceAmber : theme.colors.primary}});
  }
  children.push_back(Text{.text = leaveBalanceLine(balance), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  return Box{.padding = EdgeInsets::all(12), .width = 190, .color = card.color, .border = card.border,
             .radius = BorderRadius::all(8),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

// ---- the policy's edit dialog ----

struct LeavePolicyEdit {
  // Days per year, where 0 stands for no yearly limit, as the field's helper text tells the user.
  double days = 0;
  bool paid = false;
};

struct LeavePolicyDialogProps {
  // A copy of the policy as it was when the dialog opened; it supplies the title and the first
  // values of the inputs.
  LeavePolicy policy;
  SaveOf<LeavePolicyEdit> save;  // sends the edit while the dialog stays open: none once saved, else why not
};

// Saves while open: a refusal or a lost answer is said inside the dialog, which keeps what was entered.
class LeavePolicyDialogView final : public SaveSheet<LeavePolicyDialogProps> {
 public:
  // The inputs are filled once, when the dialog's state is created. Doing this in build() would
  // overwrite what the user has typed at each rebuild.
  void initState() override {
    days_.setText(typedNumberText(props().policy.daysPerYear));
    paid_ = props().policy.isPaid;
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    Nodes content{
        TextField{.key = "leave-policy-days", .controller = &days_, .label = "Days a year", .helper = "0 means no yearly limit",
                  .error = error_},
        Switch{.key = "leave-policy-paid", .value = paid_, .onChanged = [this](bool on) { setState([&] { paid_ = on; }); },
               .label = "Paid leave"},
    };
    // While a save is running Cancel is disabled and Save shows as loading, so neither button
    // invites a second action before the answer arrives.
    Nodes actions{
        Button{.key = "leave-policy-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
        Button{.key = "leave-policy-save", .label = "Save", .onPressed = [this] { save(); }, .loading = saving_},
    };
    // save() is handed over twice, to the Save button above and to the form body here, so it has
    // to cope with being called while a save is already running.
    return formDialogBody(context, "", props().policy.label,
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                          std::move(actions), failureNotice(context, "leave-policy-failure", failure_), [this] { save(); });
  }

 private:
  // Days that do not read as a number are an error to correct, never the old value sent in silence.
  void save() {
    // The parsed number is used from here on, so the text is read just once per attempt.
    const std::optional<double> days = leavePolicyDaysOf(days_.text());
    if (!days) {
      setState([&] { error_ = "Enter a number of days (0 or more)"; });
      return;
    }
    // Stops a second request while the first is under way. It comes after the number check, so a
    // bad entry is still reported during a save.
    if (saving_) return;
    // Removes the message of an earlier bad entry; without this it would stay under a field that
    // now holds a valid number.
    setState([&] { error_.clear(); });
    // The edit is built here from the current values, so what is typed or switched afterwards does
    // not change what is being sent.
    ui::spawnFor(*this, saveWhileOpen(props().save, LeavePolicyEdit{.days = *days, .paid = paid_}, true), "leave policy");
  }

  ui::TextController days_;
  bool paid_ = false;
  std::string error_;
};

}  // namespace

// No remaining figure means not low. Otherwise 2 is low, 2.5 is not, and a balance below zero is
// low as well.
bool leaveBalanceLow(const LeaveBalance& balance) { return balance.remaining && *balance.remaining <= 2; }

// ---- balances ----

ui::Node LeaveBalancesTab::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Without a staff id the tab covers all employees and offers a search; with one it shows that
  // member alone. The id is also the provider's argument, so the two uses are loaded as separate
  // values.
  const std::optional<std::int64_t> staffId = props().staffId;
  const auto& balances = watch(leaveBalancesProvider(staffId));
  state::Container* providers = &container();
  return balances.when(
      [&](const std::vector<StaffLeaveBalances>& entries) -> Node {
        Nodes rows;
        // The empty setState() in onChanged is enough to filter: the text lives in search_, and
        // the rebuild reads it again below.
        if (!staffId) {
          rows.push_back(TextField{.key = "leave-balances-search", .controller = &search_, .hint = "Search employee or department",
                                   .prefixIcon = "search", .onChanged = [this](const std::string&) { setState(); }});
        }
        // The year comes from the local date and is used only in this caption; it is not passed to
        // the provider.
        const int year = int(localDateOf(wallClockNow()).year());
        rows.push_back(Text{.text = "Balances for " + std::to_string(year) + ". Pending requests are not taken off until approved.",
                            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
        // Trimmed, so a search of nothing but spaces counts as empty and lists everyone.
        const std::string search = trimText(search_.text());
        for (const StaffLeaveBalances& entry : entries) {
          if (!leaveBalancesMatch(entry, search)) continue;
          std::vector<std::string> parts;
          if (!entry.employeeId.empty()) parts.push_back(entry.employeeId);
          if (!entry.department.empty()) parts.push_back(entry.department);
          std::string subtitle;
          // The separator goes only between parts that exist: "E12" and "Kitchen" give "E12 -
          // Kitchen", while a missing id gives just "Kitchen".
          for (const std::string& part : parts) subtitle += (subtitle.empty() ? "" : " - ") + part;
          Nodes tiles;
          for (const LeaveBalance& balance : entry.balances) tiles.push_back(leaveBalanceTile(context, balance));
          rows.push_back(Box{.padding = EdgeInsets::only(0, 0, 0, 10),
                             .child = DetailSection{.title = entry.name, .subtitle = subtitle,
                                                    .child = Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(tiles)}}});
        }
        // The reload captures the container pointer and the staff id by value, because it runs
        // after build() has returned, and it reloads the same provider entry that this tab
        // watches.
        return WorkspaceRefreshIndicator{
            .onRefresh = [providers, staffId]() -> async::Task<void> { return staffValueReloaded(*providers, leaveBalancesProvider(staffId)); },
            .child = Scroll{.key = "leave-balances-list", .padding = hrTabPadding(context),
                            .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.key = "leave-balances-failed", .icon = "error_outline", .title = "Could not load leave balances",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "leave-balances-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
}

// ---- policies ----

ui::Node LeavePoliciesTab::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const auto& policies = watch(leavePoliciesProvider);
  // Watched rather than read once, so the edit buttons come and go when the permission changes.
  const bool mayManage = watch(canProvider(AppAction::leaveManage));
  return policies.when(
      [&](const std::vector<LeavePolicy>& list) -> Node {
        const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
        Nodes rows{Text{.text = "Days each employee may take per year. Unpaid leave types are deducted from salaried staff's pay "
                                "at a day's rate.",
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
        for (const LeavePolicy& policy : list) {
          Nodes line{tintedIconBubble(context, policy.isPaid ? "beach_access" : "money_off"),
                     Expanded{.child = Column{.gap = 2,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = {Text{.text = policy.label, .style = {.size = 14, .weight = 700}, .maxLines = 1},
                                                           Text{.text = leavePolicyLine(policy),
                                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}};
          if (mayManage) {
            // The handler keeps its own copy of the policy, since the list it came from may have
            // been replaced by the time of the tap. The copy is what the dialog starts from.
            line.push_back(IconButton{.key = "leave-policy-edit-" + std::to_string(policy.id), .icon = "edit",
                                      .onPressed = [this, policy] { ui::spawnFor(*this, edit(policy), "leave policy"); },
                                      .tooltip = "Edit"});
          }
          rows.push_back(Box{.key = "leave-policy-" + std::to_string(policy.id), .padding = EdgeInsets::all(12),
                             .color = card.color, .border = card.border, .radius = BorderRadius::all(8),
                             .child = Row{.gap = 12, .children = std::move(line)}});
        }
        // There is no refresh indicator here, unlike on the balances tab; after an edit the list
        // is renewed by the invalidation in edit().
        return Scroll{.key = "leave-policies-list", .padding = hrTabPadding(context),
                      .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.key = "leave-policies-failed", .icon = "error_outline", .title = "Could not load leave policies",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "leave-policies-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
}

// The policy is taken by value because this is a coroutine: a reference could dangle while it
// waits for the dialog to close.
async::Task<void> LeavePoliciesTab::edit(LeavePolicy policy) {
  state::Container* providers = &container();
  // The save holds the page's providers, should it outlive the page.
  const auto* scope = context().find<ui::ProviderContainerRef>();
  // Stays null when no scope is found; the save then has only the plain providers pointer. The
  // lambda never uses keep, but capturing it is what extends the container's life, so it must stay
  // in the list.
  std::shared_ptr<state::Container> keep = scope ? scope->owner : nullptr;
  // A change whose answer was lost may have been made: the policies are read again then too.
  SaveOf<LeavePolicyEdit> save = [providers, keep, id = policy.id](LeavePolicyEdit change) -> async::Task<std::optional<std::string>> {
    auto repository = providers->read(payrollRepositoryProvider);
    std::optional<std::string> failure;
    bool unknown = false;
    // A failure is turned into text and returned, so the dialog can show it instead of the
    // exception ending the task.
    try {
      co_await repository->updateLeavePolicy(id, change.paid, change.days);
    } catch (const std::exception& error) {
      failure = writeFailureText(error);
      // Has to be asked inside the catch block, where current_exception() still refers to the
      // error being handled.
      unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    }
    // Three outcomes: a success reloads and returns no text; a clear refusal changed nothing, so
    // it returns the text without reloading; an unknown outcome does both.
    if (!failure || unknown) {
      providers->invalidate(leavePoliciesProvider);
      // Named without a staff id, because a policy's days bear on the balances of more than one
      // employee.
      providers->invalidate(leaveBalancesProvider);
    }
    co_return failure;
  };
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = 380};
  // The props are copied into the builder below, so the dialog can be built again without
  // depending on this function's locals.
  const LeavePolicyDialogProps props{.policy = policy, .save = std::move(save)};
  auto builder = withOpenerScopes(context(), [props](ui::BuildContext&) -> ui::Node { return ui::view<LeavePolicyDialogView>(props); });
  // Waits until the dialog closes and ignores its result: the save function has already done the
  // invalidating by then.
  co_await ui::showResponsiveDialog<bool>(context(), options, builder);
}
