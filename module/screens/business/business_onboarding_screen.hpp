#pragma once
// The wizard in which a signed-in user creates a business: its type, its details, its modules, its extra
// payment methods and a review, five pages moved by the buttons only (no swiping), then the launch that
// creates the business, enters it, adds the payment methods, switches the modules on and opens its home.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "screens/business/onboarding_catalogue.hpp"
#include "ui/animation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class BusinessOnboardingScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr int kTotalSteps = 5;
  static constexpr auto kPageSlide = std::chrono::milliseconds(320);
  static constexpr const char* kStillSettingUp =
      "Your business is still being set up. Please try again in a moment.";
  // After a creation whose answer was lost: the wizard shows no list of businesses, so it says what a press
  // again does (the same business, under the first press's key).
  static constexpr const char* kMayBeMade =
      "Your business may have been created. Press Launch Business again to finish: it will not be created twice.";
  // The entries changed since then: only the business as first entered goes again.
  static constexpr const char* kChangedWhileMayBeMade =
      "Your business as first entered may have been created. Put back what you entered and press Launch Business "
      "again to finish: it will not be created twice.";

  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void dispose() override;

 private:
  // Frame.
  ui::Node header(ui::BuildContext& context, bool hasBusinesses);
  ui::Node progressBar(ui::BuildContext& context);
  ui::Node pages(ui::BuildContext& context);
  ui::Node page(ui::BuildContext& context, int index);
  ui::Node bottomBar(ui::BuildContext& context);
  // Steps.
  ui::Node step1(ui::BuildContext& context);
  ui::Node verticalCard(ui::BuildContext& context, const onboarding::VerticalOption& option, double width);
  ui::Node step2(ui::BuildContext& context);
  ui::Node step3(ui::BuildContext& context);
  ui::Node step4(ui::BuildContext& context);
  ui::Node step5(ui::BuildContext& context);
  ui::Node verticalBadge(ui::BuildContext& context);
  ui::Node moduleTile(ui::BuildContext& context, const onboarding::ModuleChoice& module);
  ui::Node agribusinessTile(ui::BuildContext& context, const onboarding::AgribusinessSubmoduleSpec& area);

  const onboarding::VerticalOption& activeVertical() const { return onboarding::verticalOf(industry_); }
  void chooseVertical(const std::optional<std::string>& key);
  void setModuleEnabled(const std::string& key, bool enabled);

  void next();
  void back();
  void goToStep(int step);
  void cancelOnboarding();
  // What Escape and the back action do: what the header's button does; false, as the wizard leaves by itself.
  bool leaveByBack(bool hasBusinesses);
  async::Task<void> confirmLogout();
  void showError(std::string message);
  void go(const std::string& location);

  // The launch: creates the business (or, after a set-up that took too long, finds the one made), enters
  // it, adds the payment methods and switches the modules on.
  async::Task<void> createBusiness();
  // Switches on `keys`, all at once; the ones that failed stay in `modulesLeftOff_`, else the wizard leaves.
  async::Task<void> switchOnModules(std::vector<std::string> keys);
  void leaveWizard();

  int step_ = 0;
  double position_ = 0;  // the page shown, fractional while sliding
  double slideFrom_ = 0;
  ui::Ticker slide_{[this](double t) { onSlide(t); }};
  void onSlide(double t);

  std::optional<std::string> industry_;
  ui::TextController name_, email_, phone_, address_;
  std::string country_ = "MW";
  std::set<std::string> modules_;
  std::set<std::string> payments_;
  std::string nameError_, emailError_;

  bool creating_ = false;
  std::optional<std::string> error_;
  // The key of the business being created, tied to the form's content.
  WriteKey createKey_{"business"};
  // The key of each payment method's create, by the method's choice.
  std::map<std::string, WriteKey> paymentKeys_;
  // A creation whose set-up outlasted the polling: what is known of the business it made.
  std::optional<onboarding::CreatedBusinessLookup> pending_;
  // Once the business is entered: the modules whose switch-on failed, offered again.
  std::optional<std::vector<std::string>> modulesLeftOff_;
};
