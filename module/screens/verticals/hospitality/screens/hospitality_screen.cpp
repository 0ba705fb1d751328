/*
 * Maps the hotel module's numbered sections to pages and registers them with the shared screen
 * registry. A request becomes props, shownSection turns their section number into an index of the
 * section table, and build picks the page by that index. The section numbers are written out in
 * sectionBuilt, sectionView and build alike, so a change to one has to be carried to the others.
 */
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"

#include <array>
#include <string_view>

#include "screens/shared/placeholder_page.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/screens/front_desk_screen.hpp"
#include "screens/verticals/hospitality/screens/hotel_dashboard_screen.hpp"
#include "screens/verticals/hospitality/screens/reservations_chart_screen.hpp"
#include "screens/verticals/hospitality/screens/rooms_screen.hpp"

namespace {

struct HospitalitySection {
  std::string_view route;
  std::string_view screen;
};

// The position in this table is the section number, so reordering rows changes which page a number
// opens. shownSection takes its upper limit from the table's size.
constexpr std::array<HospitalitySection, 5> kHospitalitySections{{
    {"/verticals/hospitality/dashboard", "HotelDashboardScreen"},
    {"/verticals/hospitality/front-desk", "FrontDeskScreen"},
    {"/verticals/hospitality/reservations", "ReservationsChartScreen"},
    {"/verticals/hospitality/rooms", "RoomsScreen"},
    {"/verticals/hospitality/events", "EventsScreen"},
}};

HospitalityScreenProps requestedHospitality(const ScreenRequest& request) {
  return {.section = static_cast<int>(request.id("section").value_or(0)), .view = request.text("view"), .route = request.route};
}

const ScreenRegistration<HospitalityScreen> kHospitalityScreen{
    ScreenModule::hotel, [](const ScreenRequest& request) { return ui::view<HospitalityScreen>(requestedHospitality(request)); },
    [](const ScreenRequest& request) { return !HospitalityScreen::sectionBuilt(requestedHospitality(request).section); }};

}  // namespace

// With five rows, 4 stays 4, while 5 and -1 both become 0, so the result can index the table
// without a further test.
int HospitalityScreen::shownSection(int section) {
  return section >= 1 && section < static_cast<int>(kHospitalitySections.size()) ? section : 0;
}

bool HospitalityScreen::sectionBuilt(int section) {
  const int shown = shownSection(section);
  return shown >= 0 && shown <= 3;
}

// The result is set for sections 1 and 4; build dereferences it for section 1 without a check,
// which relies on that branch.
std::optional<std::string> HospitalityScreen::sectionView(int section, const std::optional<std::string>& view) {
  const int shown = shownSection(section);
  if (shown == 1) return frontDeskView(view.value_or(""));
  if (shown == 4) return view.value_or("week");
  return std::nullopt;
}

ui::Node HospitalityScreen::build(ui::BuildContext&) {
  const int shown = shownSection(props().section);
  if (shown == 0) return ui::view<HotelDashboardScreen>();
  if (shown == 1) {
    return ui::view<FrontDeskScreen>(FrontDeskScreenProps{.view = *sectionView(shown, props().view)});
  }
  if (shown == 2) return ui::view<ReservationsChartScreen>();
  if (shown == 3) return ui::view<RoomsScreen>();
  const HospitalitySection& section = kHospitalitySections[static_cast<std::size_t>(shown)];
  return placeholderPage(ScreenRequest{.module = ScreenModule::hotel, .screen = section.screen,
                                       .route = props().route.empty() ? std::string(section.route) : props().route});
}
