#pragma once
// The pharmacy's entry: every pharmacy route opens a hub on one of its sixteen sections, and the hub
// shows that section's screen, with no frame of its own, inside the onboarding scope through which the
// section's app bar reaches the guided setup and the walkthrough. Moving between sections is moving between
// routes, but for the business services (section 5): no route opens a hub there, so the walkthrough shows
// them in place, in the hub it runs in.
//
// The walkthrough's state lives in the hub. A step on another section changes route; the hub the new route
// builds carries the tour on through two process-wide values (a tour is in progress, and its step).

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "screens/verticals/pharmacy/screens/walkthrough_rules.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

struct PharmacyScreenProps {
  int section = 0;  // 0 to 15; any other index shows the dashboard
};

class PharmacyScreen final : public ui::StatefulViewOf<PharmacyScreenProps> {
 public:
  static constexpr int kSectionCount = 16;

  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  int section() const { return section_; }
  // The key the shown section's screen is put under, one per section for the hub's life.
  const ui::GlobalKey& contentKey(int section) const { return contentKeys_[static_cast<std::size_t>(section)]; }
  const ui::GlobalKey& titleKey() const { return titleKey_; }
  const ui::GlobalKey& tourKey() const { return tourKey_; }

  // Opens the guided setup over this hub; finishes when it closes.
  async::Task<void> openSetupGuide();

  // Starts the walkthrough; finishes once the start is decided. Without `forceRestart` a paused tour asks
  // whether to continue where it stopped or restart; with it the tour starts at the first step.
  async::Task<void> startOnboarding(bool forceRestart = false);
  // The card's "Next" (on the last step "Finish"), "Back" and "Skip".
  void nextCoachStep();
  void previousCoachStep();
  void skipOnboarding();
  void finishOnboarding();
  // Whether a tour runs and must continue in whichever hub is built next.
  static bool coachInProgress() { return coachInProgress_; }

  // Whether the section's screen is built: every section's is (the services' shown in place by the tour).
  static bool sectionBuilt(int section);
  // The route and screen class of each section.
  static std::string_view sectionRoute(int section);
  static std::string_view sectionScreen(int section);

 protected:
  void didUpdateProps(const PharmacyScreenProps& old) override;
  void dispose() override;

 private:
  // The tour's start step asked of the stored progress (and of the user when a tour was paused); none when
  // the question was cancelled or the hub left meanwhile.
  async::Task<std::optional<int>> resolveCoachStartIndex(int count);
  async::Task<void> maybeAutoStartOnboarding();
  void resumeOnboarding();
  async::Task<void> showCoachStep();
  void showCoachStepAfterFrame();
  void moveCoachStep(int index);
  void endOnboarding(bool completed);
  void removeCoachOverlay();
  void goToSection(int section);
  ui::GlobalKey coachTarget(const pharmacy::CoachStep& step) const;

  int section_ = 0;
  std::array<ui::GlobalKey, kSectionCount> contentKeys_{};
  ui::GlobalKey titleKey_;
  ui::GlobalKey tourKey_;

  std::shared_ptr<ui::OverlayEntry> coachLayer_;
  // While set, a new route's index does not change the section the tour set.
  bool coachRunning_ = false;
  int coachIndex_ = 0;
  bool autoStartTried_ = false;
  bool resumeScheduled_ = false;
  std::vector<pharmacy::CoachStep> coachSteps_;

  static inline bool coachInProgress_ = false;
  static inline int coachResumeIndex_ = 0;
};
