#pragma once
// The staff directory at "/staff/list": the headline counts, the invitations still open (resend, revoke),
// a filter panel (search 350 ms after the last key, status, employment type, department, Clear) and the
// members as cards, page after page as the list nears its end. A card opens the member's page; its menu
// removes the member from the business after a confirmation.
//
// The page scrolls as one column (counts, invitations, filters, cards), so pulling down refreshes also a
// short or empty list. The list, its filters and the counts are the staff state's and outlive the page;
// only the search box's text is the page's own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"

// A code in words: "_" and "-" as spaces, each word capitalised and the rest lower-cased ("full_time"
// reads "Full Time"); "Unknown" for a blank code.
std::string staffCodeTitle(const std::string& code);
// The name a card and the removal question show: the full name, else the employee ID.
std::string staffShownName(const StaffProfileListItem& member);
// A picker's choice as the filter it sets: none for "all" (and for a cleared picker), else the code.
std::optional<std::string> staffCodeFilter(const std::optional<std::string>& picked);
// The department picker's choice as the filter it sets: none for "-1" (and for a cleared picker).
std::optional<std::int64_t> staffDepartmentFilter(const std::optional<std::string>& picked);

// How the headline tiles stand in `width`: four in a row from 820, two from 520, else one a row.
struct StaffStripLayout {
  int perRow = 1;
  double tileWidth = 0;
  double gap = 10;
  bool operator==(const StaffStripLayout&) const = default;
};
StaffStripLayout staffStripLayout(double width);

// Whether the list asks for its next page: less than 420 left below the view, more pages, no load running.
bool staffListWantsNextPage(double remainingBelow, bool hasMore, bool isLoading);

// One member of the list: avatar or initials, name and status, role line, the detail chips, the menu with
// "Remove from business" (disabled without `onRemove`) and a chevron; a tap anywhere opens the member.
struct StaffCard {
  ui::Key key = {};
  StaffProfileListItem member = {};
  std::function<void()> onOpen = {};
  std::function<void()> onRemove = {};
  ui::Node build(ui::BuildContext& context) const;
};

class StaffListScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr auto kSearchDelay = std::chrono::milliseconds(350);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  void _onSearchChanged(const std::string& text);

 private:
  ui::Node dashboardStrip(ui::BuildContext& context);
  ui::Node invitationsPanel(ui::BuildContext& context);
  ui::Node filterPanel(ui::BuildContext& context);
  // The page's rows after the three panels: the list area's state view or its cards, then the progress row.
  ui::Node listRow(ui::BuildContext& context, int row);
  int listRowCount();
  void clearFilters();
  void onScrolled();
  void openMember(std::int64_t id);
  void confirmRemoval(StaffProfileListItem member);
  async::Task<void> remove(StaffProfileListItem member);
  async::Task<void> runInvitation(std::int64_t id, bool resend);

  ui::TextController search_;
  async::Debouncer searchTimer_{kSearchDelay};
  ui::ScrollController scroll_;
  int scrollListener_ = -1;
  bool invitationBusy_ = false;
  bool invitationsOpen_ = false;
  ServerReturnReload serverReturn_;
};
