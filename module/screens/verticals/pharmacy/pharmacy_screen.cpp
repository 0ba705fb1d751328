/*
 * Shows one pharmacy section at a time and runs a guided walkthrough across them. A section number
 * picks the route, the screen and the content key. The walkthrough is a loop: showCoachStep()
 * brings up the step's section, scrolls to its target and lays an overlay over the page, whose
 * buttons change the index and schedule the next step after a frame. Changing section goes through
 * the router, so coachInProgress_ and coachResumeIndex_ carry the tour to the hub that the route
 * builds, where build() schedules the resume. Progress is also stored, so that a later start can
 * offer to continue.
 */
#include "screens/verticals/pharmacy/pharmacy_screen.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/widgets/dismiss_on_back.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/storage_service.hpp"
#include "screens/services/services_workspace_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/pharmacy/screens/claims_screen.hpp"
#include "screens/verticals/pharmacy/screens/drug_batches_screen.hpp"
#include "screens/verticals/pharmacy/screens/drug_profiles_screen.hpp"
#include "screens/verticals/pharmacy/screens/insurer_prices_screen.hpp"
#include "screens/verticals/pharmacy/screens/pharmacy_dashboard_screen.hpp"
#include "screens/verticals/pharmacy/screens/insurers_screen.hpp"
#include "screens/verticals/pharmacy/screens/patient_history_screen.hpp"
#include "screens/verticals/pharmacy/screens/pharmacy_registers_screen.hpp"
#include "screens/verticals/pharmacy/screens/practice_records_screens.hpp"
#include "screens/verticals/pharmacy/screens/prescriptions_screen.hpp"
#include "screens/verticals/pharmacy/screens/requests_screens.hpp"
#include "screens/verticals/pharmacy/screens/setup_guide.hpp"
#include "screens/verticals/pharmacy/screens/walkthrough_card.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_onboarding_scope.hpp"

namespace {

// A request without a section means 0, the dashboard. The range is not checked here;
// shownPharmacySection() does that when the number is used.
int requestedPharmacySection(const ScreenRequest& request) { return static_cast<int>(request.id("section").value_or(0)); }

// The last function is false for each request as long as sectionBuilt() answers true for every
// number.
const ScreenRegistration<PharmacyScreen> kPharmacyScreen{
    ScreenModule::pharmacy,
    [](const ScreenRequest& request) {
      return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = requestedPharmacySection(request)});
    },
    [](const ScreenRequest& request) { return !PharmacyScreen::sectionBuilt(requestedPharmacySection(request)); }};

// Both views point at string literals, so what sectionRoute() and sectionScreen() return stays
// valid for the whole run.
struct PharmacySection {
  std::string_view route;
  std::string_view screen;
};

// The position is the section number, so the order must match the switch in
// pharmacySectionScreen(). Too many rows do not compile, but missing ones would silently become
// empty routes. Row 5 leads out of the pharmacy routes to the services catalogue, which is why
// showCoachStep() treats it apart.
constexpr std::array<PharmacySection, PharmacyScreen::kSectionCount> kPharmacySections{{
    {"/verticals/pharmacy/dashboard", "PharmacyDashboardScreen"},
    {"/verticals/pharmacy/drug-profiles", "DrugProfilesScreen"},
    {"/verticals/pharmacy/prescriptions", "PrescriptionsScreen"},
    {"/verticals/pharmacy/batches", "DrugBatchesScreen"},
    {"/verticals/pharmacy/dispensary-log", "DispensaryLogScreen"},
    {"/services/catalog", "ServicesScreen"},
    {"/verticals/pharmacy/insurers", "InsurersScreen"},
    {"/verticals/pharmacy/insurer-prices", "InsurerPricesScreen"},
    {"/verticals/pharmacy/prescribers", "PrescribersScreen"},
    {"/verticals/pharmacy/facilities", "FacilitiesScreen"},
    {"/verticals/pharmacy/employers", "EmployersScreen"},
    {"/verticals/pharmacy/claims", "InsuranceClaimsScreen"},
    {"/verticals/pharmacy/prior-auth", "PriorAuthorizationsScreen"},
    {"/verticals/pharmacy/refills", "RefillRequestsScreen"},
    {"/verticals/pharmacy/controlled-substance-log", "ControlledSubstanceLogScreen"},
    {"/verticals/pharmacy/patient-history", "PatientHistoryScreen"},
}};

// Makes any number usable as a table index: 15 stays 15, while 16 and -1 become 0.
int shownPharmacySection(int section) { return section >= 1 && section < PharmacyScreen::kSectionCount ? section : 0; }

// The section's screen.
ui::Node pharmacySectionScreen(int shown) {
  switch (shown) {
    case 0:
      return ui::view<PharmacyDashboardScreen>();
    case 1:
      return ui::view<DrugProfilesScreen>();
    case 2:
      return ui::view<PrescriptionsScreen>();
    case 3:
      return ui::view<DrugBatchesScreen>();
    case 4:
      return ui::view<DispensaryLogScreen>();
    case 5:
      return ui::view<ServicesScreen>(0);
    case 6:
      return ui::view<InsurersScreen>();
    case 7:
      return ui::view<InsurerPricesScreen>();
    case 8:
      return ui::view<PrescribersScreen>();
    case 9:
      return ui::view<FacilitiesScreen>();
    case 10:
      return ui::view<EmployersScreen>();
    case 11:
      return ui::view<InsuranceClaimsScreen>();
    case 12:
      return ui::view<PriorAuthorizationsScreen>();
    case 13:
      return ui::view<RefillRequestsScreen>();
    case 14:
      return ui::view<ControlledSubstanceLogScreen>();
    case 15:
      return ui::view<PatientHistoryScreen>();
    // Not reached with a number from shownPharmacySection(); it gives every path a return value.
    default:
      return ui::view<PharmacyDashboardScreen>();
  }
}

constexpr double kRevealAlignment = 0.28;
// showCoachStep() waits for this time too, so that the overlay appears after the scroll has ended.
constexpr async::Duration kRevealDuration = std::chrono::milliseconds(260);

// Scrolls every vertical scroll view around `target` so that its top stands at 28 % of the free height;
// true when one of them has to move.
bool revealForWalkthrough(ui::Element& target) {
  bool moved = false;
  // Goes on up to the root, since scroll views may be nested and each can hide the target.
  for (ui::Element* e = target.parent(); e; e = e->parent()) {
    auto* scroll = dynamic_cast<ui::ScrollElement*>(e);
    // Skips elements that do not scroll, and scroll views with no vertical way to go.
    if (!scroll || scroll->maxOffset().y <= 0) continue;
    const ui::Rect rect = target.globalRect();
    const ui::Rect view = scroll->globalRect();
    // The target's top within the scrolled content: its distance on screen plus what is already
    // scrolled away.
    const double top = rect.y - view.y + scroll->scrollOffset().y;
    // With a view 800 high, a target 100 high and its top at 600, the free height is 700 and the
    // offset is 600 - 0.28 * 700 = 404. A top at 100 would give -96, which the clamp turns into 0.
    const double wanted = std::clamp(top - kRevealAlignment * (view.height - rect.height), 0.0, scroll->maxOffset().y);
    if (wanted == scroll->scrollOffset().y) continue;
    moved = true;
    ui::ScrollController* controller = scroll->controller();
    // Only an attached controller can animate; without one the view jumps. Both count as moved.
    if (controller && controller->attached()) {
      controller->animateTo(wanted, kRevealDuration);
    } else {
      scroll->scrollTo({scroll->scrollOffset().x, wanted});
    }
  }
  return moved;
}

// Seen first, then completed, then the step: each write waits for the one before.
async::Task<void> savePharmacyCoachProgress(int index, bool completed) {
  co_await StorageService::saveBool(pharmacy::kCoachSeenKey, true);
  co_await StorageService::saveBool(pharmacy::kCoachCompletedKey, completed);
  co_await StorageService::saveInt(pharmacy::kCoachProgressKey, index);
}

// Takes plain values and nothing of the hub, so the writes can finish after the hub has gone.
void saveCoachProgressLater(int index, bool completed) {
  async::spawn(savePharmacyCoachProgress(index, completed), "pharmacy walkthrough progress");
}

}  // namespace

bool PharmacyScreen::sectionBuilt(int) { return true; }

// A number out of range gives the dashboard's row.
std::string_view PharmacyScreen::sectionRoute(int section) { return kPharmacySections[shownPharmacySection(section)].route; }
std::string_view PharmacyScreen::sectionScreen(int section) { return kPharmacySections[shownPharmacySection(section)].screen; }

// Kept as given, even out of range; build() deals with that.
void PharmacyScreen::initState() { section_ = props().section; }

void PharmacyScreen::didUpdateProps(const PharmacyScreenProps& old) {
  // During the walkthrough the steps choose the section, so new props must not pull it away.
  // Unchanged props leave section_ alone as well.
  if (props().section == old.section || coachRunning_) return;
  setState([&] { section_ = props().section; });
}

// The coach layer sits in the root overlay and not under this view, so it would stay on screen if
// it were not removed here.
void PharmacyScreen::dispose() { removeCoachOverlay(); }

async::Task<void> PharmacyScreen::openSetupGuide() {
  const bool dark = context().theme().isDark();
  const async::LifetimeToken alive = lifetime();
  std::function<void(std::function<void()>)> later = [this](std::function<void()> callback) { afterFrame(std::move(callback)); };
  co_await showPharmacySetupGuide(context(), alive, std::move(later), dark);
}

// ---- walkthrough ----

async::Task<void> PharmacyScreen::startOnboarding(bool forceRestart) {
  const async::LifetimeToken alive = lifetime();
  std::vector<pharmacy::CoachStep> steps = pharmacy::coachSteps();
  if (steps.empty()) co_return;
  int start = 0;
  // A forced restart skips both the stored progress and the question.
  if (!forceRestart) {
    const std::optional<int> resolved = co_await resolveCoachStartIndex(static_cast<int>(steps.size()));
    // None means that the clerk cancelled or the hub went away; nothing has been changed up to
    // here.
    if (!alive || !resolved) co_return;
    start = *resolved;
  }
  removeCoachOverlay();
  // Set before the first step, which may change the route: the next hub finds the tour through
  // these two values.
  coachInProgress_ = true;
  coachResumeIndex_ = start;
  // Marks the tour as seen from its start, so one that is abandoned does not start by itself
  // again.
  saveCoachProgressLater(start, false);
  setState([&] {
    coachSteps_ = std::move(steps);
    coachIndex_ = start;
    coachRunning_ = true;
  });
  // The targets are found through keys in the built page, so the step waits for the frame that
  // this setState causes.
  showCoachStepAfterFrame();
}

// Answers the index to start at, or none for no start at all.
async::Task<std::optional<int>> PharmacyScreen::resolveCoachStartIndex(int count) {
  const async::LifetimeToken alive = lifetime();
  // The stored values below are read without waiting, so the storage has to be ready first.
  co_await StorageService::init();
  if (!alive) co_return std::nullopt;
  const pharmacy::CoachStart decided =
      pharmacy::coachStart(StorageService::getBool(pharmacy::kCoachSeenKey), StorageService::getBool(pharmacy::kCoachCompletedKey),
                           StorageService::getInt(pharmacy::kCoachProgressKey), count);
  // Nothing to resume, so the tour starts at the first step without a question.
  if (!decided.ask) co_return 0;
  const std::string percent = std::to_string(pharmacy::coachPercent(decided.index, count));
  ui::DialogOptions options{.maxWidth = 480};
  ui::OverlayBuilder question = [percent](ui::BuildContext& dialog) -> ui::Node {
    // The buttons outlive this call, so they keep a pointer to the dialog's own context, the one
    // whose popup they close.
    ui::BuildContext* in = &dialog;
    return ui::AlertDialog{
        .title = "Continue pharmacy walkthrough?",
        .content = ui::Scroll{.child = ui::Text{.text = "You paused this walkthrough at " + percent +
                                                        "%. Do you want to continue where you left off or restart from the beginning?"}},
        .actions = {ui::Button{.key = "coach-ask-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                               .onPressed = [in] { ui::closePopup(*in); }},
                    ui::Button{.key = "coach-ask-restart", .label = "Restart", .variant = ui::ButtonVariant::outlined,
                               .onPressed = [in] { ui::closePopup(*in, std::string("restart")); }},
                    ui::Button{.key = "coach-ask-continue", .label = "Continue",
                               .onPressed = [in] { ui::closePopup(*in, std::string("continue")); }}}};
  };
  const std::optional<std::string> answer = co_await ui::showDialog<std::string>(context(), options, std::move(question));
  // Cancel closes without a value, which counts as not starting rather than as a restart.
  if (!alive || !answer) co_return std::nullopt;
  if (*answer == "restart") co_return 0;
  co_return decided.index;
}

async::Task<void> PharmacyScreen::maybeAutoStartOnboarding() {
  // build() schedules this after every build, so the call must be cheap and do nothing once tried
  // or while a tour runs.
  if (autoStartTried_ || coachRunning_ || coachInProgress_ || !mounted()) co_return;
  // Set before the first await; otherwise a rebuild during init() would start a second attempt.
  autoStartTried_ = true;
  const async::LifetimeToken alive = lifetime();
  co_await StorageService::init();
  if (!alive) co_return;
  if (StorageService::getBool(pharmacy::kCoachSeenKey).value_or(false)) co_return;
  // A tour never seen has nothing to resume, so the question is skipped.
  co_await startOnboarding(true);
}

void PharmacyScreen::resumeOnboarding() {
  // The tour may have ended between the build that scheduled this and the frame that runs it.
  if (!coachInProgress_) {
    resumeScheduled_ = false;
    return;
  }
  std::vector<pharmacy::CoachStep> steps = pharmacy::coachSteps();
  if (steps.empty()) {
    coachInProgress_ = false;
    coachResumeIndex_ = 0;
    resumeScheduled_ = false;
    return;
  }
  // Keeps the index inside the list: with 10 steps, a stored 12 becomes 9.
  const int index = std::clamp(coachResumeIndex_, 0, static_cast<int>(steps.size()) - 1);
  // coachRunning_ and resumeScheduled_ change together, so the rebuild does not schedule another
  // resume.
  setState([&] {
    coachSteps_ = std::move(steps);
    coachIndex_ = index;
    coachRunning_ = true;
    resumeScheduled_ = false;
  });
  showCoachStepAfterFrame();
}

void PharmacyScreen::showCoachStepAfterFrame() {
  afterFrame([this] { async::spawn(showCoachStep(), "pharmacy walkthrough step"); });
}

ui::GlobalKey PharmacyScreen::coachTarget(const pharmacy::CoachStep& step) const {
  switch (step.target) {
    case pharmacy::CoachTarget::title:
      return titleKey_;
    case pharmacy::CoachTarget::tour:
      return tourKey_;
    case pharmacy::CoachTarget::content:
      break;
  }
  // The step's section is clamped because it indexes the content keys: 20 would use the last one,
  // 15.
  return contentKey(std::clamp(step.section, 0, kSectionCount - 1));
}

// Runs once or twice for a step: when the section differs it only switches and returns, and the
// following run, with the section in place, shows the overlay.
async::Task<void> PharmacyScreen::showCoachStep() {
  if (!mounted() || !coachRunning_ || coachIndex_ >= static_cast<int>(coachSteps_.size())) co_return;
  const pharmacy::CoachStep step = coachSteps_[static_cast<std::size_t>(coachIndex_)];
  // The old overlay goes first, so it does not stay over a page that is changing.
  removeCoachOverlay();
  if (step.section != section_) {
    setState([&] { section_ = step.section; });
    // No route opens a hub on the services: this hub shows them in place and goes on here.
    if (step.section == 5) {
      // section_ already equals 5 by the next run, so this cannot loop.
      showCoachStepAfterFrame();
    } else {
      goToSection(step.section);  // the hub the route builds resumes the tour
    }
    co_return;
  }
  const async::LifetimeToken alive = lifetime();
  co_await async::sleep(std::chrono::milliseconds(180));
  // The hub can go away or the tour end during any sleep, so both are tested again after each one.
  if (!alive || !coachRunning_) co_return;
  const ui::GlobalKey target = coachTarget(step);
  // A target that is not in the page is no obstacle: the scroll is skipped and the overlay still
  // comes.
  if (ui::Element* element = target.currentElement()) {
    if (!element->mounted()) co_return;
    const bool scrolled = revealForWalkthrough(*element);
    // After a scroll the wait is 260 + 60 = 320 ms, else 60 ms.
    const auto pause = scrolled ? kRevealDuration + std::chrono::milliseconds(60) : std::chrono::milliseconds(60);
    co_await async::sleep(pause);
    if (!alive || !coachRunning_) co_return;
  }
  ui::OverlayElement* root = ui::OverlayElement::root(context());
  if (!root) co_return;
  const bool first = coachIndex_ == 0;
  // The overlay lives outside the hub's tree, so its callbacks test the token before using `this`.
  auto skip = [this, alive] {
    if (alive) skipOnboarding();
  };
  auto back = [this, alive] {
    if (alive) previousCoachStep();
  };
  auto next = [this, alive] {
    if (alive) nextCoachStep();
  };
  // The step and target are captured by value, while index and count are read from the hub at each
  // build, hence the token test first. Going back dismisses the overlay as a skip, and the first
  // step gets an empty onBack.
  coachLayer_ = root->insert(
      [this, alive, step, target, first, skip, back, next](ui::BuildContext&) -> ui::Node {
        if (!alive) return ui::Box{};
        return ui::view<DismissOnBack>(DismissOnBackProps{
            .open = true,
            .onDismiss = skip,
            .child = PharmacyCoachOverlay{.key = "pharmacy-coach",
                                          .step = step,
                                          .target = target,
                                          .index = coachIndex_,
                                          .count = static_cast<int>(coachSteps_.size()),
                                          .onSkip = skip,
                                          .onBack = first ? std::function<void()>() : std::function<void()>(back),
                                          .onNext = next}});
      },
      true);
}

// The resume index is updated before the step is shown, because showing it may hand over to
// another hub.
void PharmacyScreen::moveCoachStep(int index) {
  coachResumeIndex_ = index;
  saveCoachProgressLater(index, false);
  setState([&] { coachIndex_ = index; });
  showCoachStepAfterFrame();
}

// On the last step, index 9 of 10, going on means finishing.
void PharmacyScreen::nextCoachStep() {
  if (coachIndex_ < static_cast<int>(coachSteps_.size()) - 1) {
    moveCoachStep(coachIndex_ + 1);
  } else {
    finishOnboarding();
  }
}

void PharmacyScreen::previousCoachStep() {
  if (coachIndex_ <= 0) return;
  moveCoachStep(coachIndex_ - 1);
}

void PharmacyScreen::skipOnboarding() { endOnboarding(false); }

void PharmacyScreen::finishOnboarding() { endOnboarding(true); }

// The order matters. The stored progress needs coachIndex_ before it is reset, and
// coachInProgress_ must be false before the rebuild, or build() would see a tour in progress but
// not running and schedule a resume. The shared values are cleared even when the hub is no longer
// mounted.
void PharmacyScreen::endOnboarding(bool completed) {
  removeCoachOverlay();
  const std::string route(sectionRoute(section_));
  coachInProgress_ = false;
  coachResumeIndex_ = 0;
  saveCoachProgressLater(coachIndex_, completed);
  if (!mounted()) return;
  setState([&] {
    coachRunning_ = false;
    coachIndex_ = 0;
    coachSteps_.clear();
  });
  // Goes to the route of the section on screen, since a section shown in place, such as the
  // services, differs from the current route.
  afterFrame([this, route] {
    if (ui::AppRouter* router = routerOf(context())) router->go(route);
  });
}

void PharmacyScreen::removeCoachOverlay() {
  if (!coachLayer_) return;
  // Moving the pointer out empties the member before remove() runs, so a repeated call returns at
  // once.
  std::shared_ptr<ui::OverlayEntry> layer = std::move(coachLayer_);
  if (layer->mounted()) layer->remove();
}

void PharmacyScreen::goToSection(int section) {
  if (ui::AppRouter* router = routerOf(context())) router->go(std::string(sectionRoute(section)));
}

ui::Node PharmacyScreen::build(ui::BuildContext&) {
  // True in a hub built by a route change in mid-tour. The flag keeps further builds in the same
  // frame from scheduling the resume again.
  if (coachInProgress_ && !coachRunning_ && !resumeScheduled_) {
    resumeScheduled_ = true;
    afterFrame([this] { resumeOnboarding(); });
  }
  afterFrame([this] { async::spawn(maybeAutoStartOnboarding(), "pharmacy walkthrough auto start"); });
  ui::Node content = pharmacySectionScreen(shownPharmacySection(section_));
  // An index outside the sections shows the dashboard without a content key.
  const bool known = section_ >= 0 && section_ < kSectionCount;
  // The key lets coachTarget() find the section's content for the steps that point at it.
  ui::Node keyed = known ? ui::Node(ui::Box{.key = contentKeys_[static_cast<std::size_t>(section_)], .child = std::move(content)})
                         : std::move(content);
  return PharmacyOnboardingScope{.value = {.hub = this,
                                                   .startOnboarding = [this](bool forceRestart) { return startOnboarding(forceRestart); },
                                                   .openSetupGuide = [this] { return openSetupGuide(); },
                                                   .titleKey = titleKey_, .tourKey = tourKey_}, .child = std::move(keyed)};
}
