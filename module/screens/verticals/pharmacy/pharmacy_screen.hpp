#pragma once
// The pharmacy's entry: every pharmacy route opens a hub on one of its sixteen sections, and the hub
// shows that section's screen, with no frame of its own, inside the onboarding scope through which the
// section's app bar reaches the guided setup and the walkthrough. Sections whose screens are not built yet
// show the placeholder page. Moving between sections is moving between routes.

#include <array>
#include <string_view>

#include "async/task.hpp"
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

  // Whether the section's screen is built (the others show the placeholder page).
  static bool sectionBuilt(int section);
  // The route and screen class of each section.
  static std::string_view sectionRoute(int section);
  static std::string_view sectionScreen(int section);

 protected:
  void didUpdateProps(const PharmacyScreenProps& old) override;

 private:
  int section_ = 0;
  std::array<ui::GlobalKey, kSectionCount> contentKeys_{};
  ui::GlobalKey titleKey_;
  ui::GlobalKey tourKey_;
  // Set while the walkthrough moves this hub between sections; a new route's index then waits.
  bool walkthroughRunning_ = false;
};
