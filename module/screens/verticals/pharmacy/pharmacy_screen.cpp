#include "screens/verticals/pharmacy/pharmacy_screen.hpp"

#include "screens/shared/placeholder_page.hpp"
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
#include "screens/verticals/pharmacy/shared/pharmacy_onboarding_scope.hpp"

namespace {

int requestedPharmacySection(const ScreenRequest& request) { return static_cast<int>(request.id("section").value_or(0)); }

// A route whose section is not built yet counts as showing the placeholder page.
const ScreenRegistration<PharmacyScreen> kPharmacyScreen{
    ScreenModule::pharmacy,
    [](const ScreenRequest& request) {
      return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = requestedPharmacySection(request)});
    },
    [](const ScreenRequest& request) { return !PharmacyScreen::sectionBuilt(requestedPharmacySection(request)); }};

struct PharmacySection {
  std::string_view route;
  std::string_view screen;
};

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

int shownPharmacySection(int section) { return section >= 1 && section < PharmacyScreen::kSectionCount ? section : 0; }

// The section's screen; none while it is not built yet.
ui::Node builtPharmacySection(int shown) {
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
    default:
      return {};
  }
}

}  // namespace

bool PharmacyScreen::sectionBuilt(int section) {
  const int shown = shownPharmacySection(section);
  return shown >= 0 && shown <= 15 && shown != 5;
}

std::string_view PharmacyScreen::sectionRoute(int section) { return kPharmacySections[shownPharmacySection(section)].route; }
std::string_view PharmacyScreen::sectionScreen(int section) { return kPharmacySections[shownPharmacySection(section)].screen; }

void PharmacyScreen::initState() { section_ = props().section; }

void PharmacyScreen::didUpdateProps(const PharmacyScreenProps& old) {
  if (props().section == old.section || walkthroughRunning_) return;
  setState([&] { section_ = props().section; });
}

async::Task<void> PharmacyScreen::openSetupGuide() {
  const bool dark = context().theme().isDark();
  const async::LifetimeToken alive = lifetime();
  std::function<void(std::function<void()>)> later = [this](std::function<void()> callback) { afterFrame(std::move(callback)); };
  co_await showPharmacySetupGuide(context(), alive, std::move(later), dark);
}

ui::Node PharmacyScreen::build(ui::BuildContext&) {
  const int shown = shownPharmacySection(section_);
  ui::Node content;
  if (sectionBuilt(shown)) {
    content = builtPharmacySection(shown);
  } else {
    content = placeholderPage(ScreenRequest{.module = ScreenModule::pharmacy, .screen = sectionScreen(shown),
                                            .route = std::string(sectionRoute(shown))});
  }
  // An index outside the sections shows the dashboard without a content key.
  const bool known = section_ >= 0 && section_ < kSectionCount;
  ui::Node keyed = known ? ui::Node(ui::Box{.key = contentKeys_[static_cast<std::size_t>(section_)], .child = std::move(content)})
                         : std::move(content);
  return PharmacyOnboardingScope{.value = {.hub = this,
                                                   .openSetupGuide = [this] { return openSetupGuide(); },
                                                   .titleKey = titleKey_, .tourKey = tourKey_}, .child = std::move(keyed)};
}
