/*
 * Registers the employee's own HR page, builds its six tabs and carries out their writes. Writes
 * started through perform, request or clock all end in _do, which lets one run at a time,
 * refreshes the shared values, settles the request's key and shows the result in a snack bar. The
 * emergency contact takes its own path: its dialog saves while it is open and shows a failure
 * inside itself. Coroutines here may outlive the page, so they copy what they need before the
 * first co_await and test `alive` before they touch members again.
 */
#include "screens/staff/self_service/my_hr_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/self_service_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/shown_failure.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/self_service/my_hr_dialogs.hpp"
#include "screens/staff/self_service/my_hr_tabs.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

namespace {

// A request without a tab opens index 0, the home tab. The number is not checked here; build()
// clamps it.
const ScreenRegistration<MyHrScreen> kMyHrScreen{
    ScreenModule::staff,
    [](const ScreenRequest& request) {
      return ui::view<MyHrScreen>(MyHrScreenProps{.tab = int(request.id("tab").value_or(0))});
    }};

// What "Save" of the emergency contact answers.
struct MyContactChoice {
  // Both values are trimmed by save(), and either may be empty: nothing here requires a name or a
  // phone.
  std::string name;
  std::string phone;
};

// The dialog receives its save as a callback, so it needs neither the repository nor the
// providers; _editContact supplies both.
struct MyContactDialogProps {
  std::string name;
  std::string phone;
  // Saves the contact while the dialog stays open: none when it went through, else what failed.
  std::function<async::Task<std::optional<std::string>>(MyContactChoice)> save;
};

// The emergency contact, saved while open: a failure is said inside it and what was typed stays.
class MyContactDialogView final : public ui::StatefulViewOf<MyContactDialogProps> {
 public:
  void initState() override {
    // Set once here and not in build(), which runs again when saving starts or fails and would
    // overwrite what was typed.
    name_.setText(props().name);
    phone_.setText(props().phone);
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    Nodes actions{Button{.key = "my-contact-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "my-contact-save", .label = saving_ ? "Saving..." : "Save",
                         .onPressed = saving_ ? std::function<void()>{} : std::function<void()>([this] {
                           ui::spawnFor(*this, save(), "saving the emergency contact");
                         }),
                         .enabled = !saving_}};
    return formDialogBody(context, "", "Emergency contact",
                          Box{.width = 400,
                              .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .children = {TextField{.key = "my-contact-name", .controller = &name_, .label = "Name"},
                                                           TextField{.key = "my-contact-phone", .controller = &phone_, .label = "Phone"}}}},
                          std::move(actions), failureNotice(context, "my-contact-failure", failure_),
                          [this] { ui::spawnFor(*this, save(), "saving the emergency contact"); });
  }

 private:
  async::Task<void> save() {
    // A local of the coroutine, so the hold lasts across the co_await and is released on whichever
    // return ends it.
    const ui::PopupHold heldOpen(context());
    // The button is disabled while saving, but the callback handed to formDialogBody is not, so a
    // second start has to end here.
    if (saving_) co_return;
    const auto alive = lifetime();
    const MyContactChoice choice{.name = trimText(name_.text()), .phone = trimText(phone_.text())};
    // The save is a coroutine lambda, whose captures live in the callable and not in the
    // coroutine's frame. This copy keeps them alive until the co_await returns, even when the view
    // has gone by then.
    const auto write = props().save;
    setState([&] {
      saving_ = true;
      failure_.reset();
    });
    const std::optional<std::string> failure = co_await write(choice);
    // From here on members and context() are used, which are gone once the view is.
    if (!alive) co_return;
    if (!failure) {
      // The choice becomes the dialog's result, by which _editContact knows that the save went
      // through. saving_ stays true, so the buttons remain disabled while the dialog closes.
      closePopup(context(), choice);
      co_return;
    }
    setState([&] {
      saving_ = false;
      failure_ = failure;
    });
  }

  ui::TextController name_;
  ui::TextController phone_;
  // True from the start of a save until it fails; it disables both buttons and blocks a second
  // save.
  bool saving_ = false;
  std::optional<std::string> failure_;
};

}  // namespace

ui::Node myHrLoadError(std::exception_ptr failure, const std::string& message) {
  // An account without a staff record is told apart from a real load failure, with its own key,
  // icon and title; the message is shown in both cases.
  const bool notLinked = isNotLinkedToStaff(failure);
  return EmptyView{.key = notLinked ? "my-hr-not-linked" : "my-hr-failed",
                   .icon = notLinked ? "badge" : "error_outline",
                   .title = notLinked ? "No staff record yet" : "Could not load this",
                   .message = withoutExceptionPrefix(message)};
}

ui::Node myHrLoading(ui::BuildContext& context) {
  return ui::Box{.key = "my-hr-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}};
}

std::shared_ptr<SelfServiceRepository> MyHrScreen::repository() { return read(selfServiceRepositoryProvider); }

void MyHrScreen::refreshAll() { refreshMyHr(container()); }

void MyHrScreen::initState() {
  serverReturn_.start(lifetime(), [this] { refreshMyHr(container()); });
}

// The pointer leads into drafts_, and _do erases the entry once a request of that kind succeeds,
// so read it at once and do not keep it across a co_await.
const std::any* MyHrScreen::draft(const std::string& kind) const {
  const auto found = drafts_.find(kind);
  return found == drafts_.end() ? nullptr : &found->second;
}

void MyHrScreen::perform(Write write, std::string success) {
  // The empty decision marks a write without a key: _do then settles nothing and drops no draft.
  ui::spawnFor(*this, _do(std::move(write), std::move(success), {}), "my HR write");
}

void MyHrScreen::request(std::string decision, KeyedWrite write, std::string success) {
  // Tested here as well as in _do, so that a press that is going to be ignored does not start an
  // attempt in keys_.
  if (busy_) return;  // a second press while one runs
  // The key is fixed when the request is made, before anything is sent. _do later settles it under
  // the same decision text.
  Write keyed = [write = std::move(write), key = keys_.attempt(decision)]() { return write(key); };
  ui::spawnFor(*this, _do(std::move(keyed), std::move(success), std::move(decision)), "my HR request");
}

void MyHrScreen::clock(std::string action, std::string success, std::string decision) {
  auto repository = read(selfServiceRepositoryProvider);
  // Captures the shared repository and not the page, so the call can finish after the page has
  // closed.
  KeyedWrite write = [repository, action](std::string key) -> async::Task<void> { co_await repository->clock(action, key); };
  // The part before the colon is the kind and the rest tells decisions of that kind apart.
  request("clock:" + decision, std::move(write), std::move(success));
}

// Takes its arguments by value because the coroutine is spawned and runs on after its caller
// returns. `write` must stay in the frame too, as it holds the captures of the call being awaited.
async::Task<void> MyHrScreen::_do(Write write, std::string success, std::string decision) {
  if (busy_) co_return;  // a second press while one runs
  const auto alive = lifetime();
  // Fetched while the page still exists; the refresh after the write uses it without touching the
  // page.
  state::Container* providers = &container();
  setState([&] { busy_ = true; });
  std::optional<std::string> failure;
  WriteOutcome outcome = WriteOutcome::recorded;
  bool stale = false;
  try {
    co_await write();
  } catch (const std::exception& error) {
    // Everything needed from the exception is taken inside the handler, since current_exception()
    // is only set there. The reactions follow after the block.
    failure = failureText(error, FailedWork::write);
    outcome = writeOutcomeOf(std::current_exception());
    stale = failureLeavesPageStale(std::current_exception());
  }
  // Recorded, perhaps recorded, or refused as the record moved on meanwhile (clocked in on another device):
  // every value shows what the server holds, with the actions of that state.
  if (!failure || stale) refreshMyHr(*providers);
  // The refresh above runs even when the page has closed meanwhile, because the write may have
  // changed what other views show. Everything below needs the page.
  if (!alive) co_return;
  if (!decision.empty()) keys_.settle(decision, outcome);
  // Cuts the decision down to its kind, so "clock:in" erases "clock"; without a colon the whole
  // text is the kind. After a failure the draft stays, so the input is not lost.
  if (!failure && !decision.empty()) drafts_.erase(decision.substr(0, decision.find(':')));
  setState([&] { busy_ = false; });
  // Handled apart from other failures, as the server may hold the record already. A keyed request
  // asks for a look at the list before sending again.
  if (failure && outcome == WriteOutcome::unknown) {
    AppSnackBar::showError(context(), decision.empty() ? kMayHaveBeenRecorded : "It may have been recorded - check the list before sending it again");
    co_return;
  }
  if (failure) {
    // A failure with no text still gets a message instead of an empty bar.
    AppSnackBar::showError(context(), failure->empty() ? "Something went wrong" : *failure);
    co_return;
  }
  AppSnackBar::showSuccess(context(), success);
}

void MyHrScreen::editContact(const MySummary& me) { ui::spawnFor(*this, _editContact(me), "emergency contact"); }

// Takes the summary by value: the caller's reference may be gone while the dialog is still open.
async::Task<void> MyHrScreen::_editContact(MySummary me) {
  if (busy_) co_return;
  const auto alive = lifetime();
  state::Container* providers = &container();
  auto repository = read(selfServiceRepositoryProvider);
  // Captures no `this`, so a save under way can end and refresh even if the page is closed.
  auto save = [repository, providers](MyContactChoice choice) -> async::Task<std::optional<std::string>> {
    auto call = [repository, choice]() -> async::Task<void> { co_await repository->updateEmergencyContact(choice.name, choice.phone); };
    // Perhaps saved: the page shows what the server holds.
    auto failed = [providers](const std::exception_ptr& failure) {
      // Only an unknown outcome refreshes from here. A success refreshes after the dialog closes,
      // and a plain refusal changed nothing to show.
      if (writeOutcomeOf(failure) == WriteOutcome::unknown) refreshMyHr(*providers);
    };
    co_return co_await writtenOrFailureText(call, failed);
  };
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = 460};
  const MyContactDialogProps props{.name = me.emergencyContactName, .phone = me.emergencyContactPhone, .save = std::move(save)};
  // Props are captured by value, so the builder can run again whenever the dialog rebuilds.
  auto builder = withOpenerScopes(context(), [props](ui::BuildContext&) -> ui::Node { return ui::view<MyContactDialogView>(props); });
  const std::optional<MyContactChoice> choice = co_await ui::showResponsiveDialog<MyContactChoice>(context(), options, builder);
  // No choice means that the dialog closed without a reported save, so there is nothing to
  // announce.
  if (!choice) co_return;
  // Comes before the `alive` test because it needs only the container; the snack bar needs the
  // page's context.
  refreshMyHr(*providers);
  if (alive) AppSnackBar::showSuccess(context(), "Saved");
}

ui::Node MyHrScreen::build(ui::BuildContext&) {
  using namespace ui;
  const MyHrTabProps tab{.page = this, .busy = busy_};
  // The order is relied on elsewhere: by kMyHrTabNames, by the cases of the floating button and by
  // the clamp of the initial index. Moving or adding a tab means changing all of them.
  std::vector<CountedTab> tabs{CountedTab{.label = "Home", .icon = "home", .body = view<MyHomeTab>(tab)},
                          CountedTab{.label = "Leave", .icon = "beach_access", .body = view<MyLeaveTab>(tab)},
                          CountedTab{.label = "Payslips", .icon = "receipt_long", .body = view<MyPayslipsTab>(tab)},
                          CountedTab{.label = "Claims", .icon = "request_page", .body = view<MyClaimsTab>(tab)},
                          CountedTab{.label = "Advances & loans", .icon = "savings", .body = view<MyMoneyTab>(tab)},
                          CountedTab{.label = "Attendance", .icon = "schedule", .body = view<MyAttendanceTab>(tab)}};
  auto actions = [this](int) -> Nodes {
    return {WorkspaceRefreshButton{.key = "my-hr-refresh", .icon = "refresh", .tooltip = "Refresh",
                                   .onPressed = [this] { refreshAll(); }}};
  };
  auto floating = [this](int index) -> Node {
    // `open` is moved into the button's own callback, because this helper has returned long before
    // the press.
    auto button = [this](const char* key, const char* label, const char* icon, std::function<void()> open) -> Node {
      return AdaptiveFloatingActionButton{.key = key,
                                          .onPressed = [this, open = std::move(open)] {
                                            if (!busy_) open();  // no new request while a write runs
                                          },
                                          .icon = icon,
                                          .label = label};
    };
    // Cases are positions in `tabs`: 1 is Leave, 3 Claims and 4 Advances & loans. The other tabs
    // get an empty node, so no button.
    switch (index) {
      case 1:
        return button("my-hr-ask-leave", "Ask for leave", "beach_access", [this] { spawnFor(*this, showMyLeaveDialog(*this), "leave dialog"); });
      case 3:
        return button("my-hr-new-claim", "New claim", "receipt_long", [this] { spawnFor(*this, showMyClaimDialog(*this), "claim dialog"); });
      case 4:
        return button("my-hr-ask-money", "Ask for advance or loan", "savings",
                      [this] { spawnFor(*this, showMyMoneyDialog(*this), "money dialog"); });
      default:
        return Node{};
    }
  };
  // The initial index is clamped to the six tabs, so a requested 9 opens Attendance and -1 opens
  // Home.
  return SnackBarHost{.child = HrTabbedPage{.key = "my-hr-page",
                                            .title = "My HR",
                                            .subtitle = "Your leave, payslips, claims, advances and attendance.",
                                            .tabs = std::move(tabs),
                                            .initialIndex = std::clamp(props().tab, 0, 5),
                                            .actionsBuilder = actions,
                                            .floatingButtonBuilder = floating}};
}
