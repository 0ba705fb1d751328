#pragma once
// The hotel module's entry: the routes "/verticals/hospitality/dashboard", "front-desk", "reservations",
// "rooms" and "events" open it on one section (1 front desk, 2 reservations chart, 3 rooms, 4 events, any
// other the dashboard), handing the front desk and the events page the route's view. A section whose page
// is not built yet shows the placeholder page.

#include <optional>
#include <string>

#include "ui/ui.hpp"
#include "ui/view.hpp"

struct HospitalityScreenProps {
  int section = 0;
  std::optional<std::string> view = std::nullopt;
  std::string route = {};  // the name of the route that opened it, which a section not built yet shows
  bool operator==(const HospitalityScreenProps&) const = default;
};

class HospitalityScreen final : public ui::StatefulViewOf<HospitalityScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The section a number stands for: 1 to 4, the dashboard (0) for any other.
  static int shownSection(int section);
  static bool sectionBuilt(int section);
  // The view the section's page is given: the front desk's requested view or "arrivals", the events
  // page's or "week"; none for the other sections.
  static std::optional<std::string> sectionView(int section, const std::optional<std::string>& view);
};
