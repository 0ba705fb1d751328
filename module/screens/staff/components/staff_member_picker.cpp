/*
 * Turns typing into server searches and shows the first page of answers as radio choices. Opening
 * the view loads the unfiltered list; after that each edit takes a new ticket, waits out the
 * debouncer and starts a load, which stores its rows or its failure text in the fields that build
 * draws. The loads share one ticket counter, so an answer to an older search is dropped. The
 * choice itself is not stored here: a tapped row reports through onChanged, and the mark moves
 * once the caller passes the new choice back in.
 */
#include "screens/staff/components/staff_member_picker.hpp"

#include <algorithm>

#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/staff_provider.hpp"

std::string staffChoiceLabel(const StaffProfileListItem& member) {
  return member.fullName.empty() ? member.employeeId : member.fullName;
}

// An empty list proves nothing while it loads, after an error or under a search or filter, so each
// of those makes the answer false.
bool staffListKnowsNobody(const StaffState& staff) {
  return staff.staff.empty() && !staff.isLoading && !staff.error && !staff.searchQuery && !staff.status &&
         !staff.employmentType && !staff.departmentId;
}

// The first load carries ticket 0, so typing before it answers makes its result stale.
void StaffMemberPicker::initState() { ui::spawnFor(*this, load("", ticket_)); }

void StaffMemberPicker::search() {
  // The ticket is raised at the keystroke, not when the delay ends, so an answer already on its
  // way is refused during the wait too.
  const int ticket = ++ticket_;
  setState([&] { loading_ = true; });
  delay_.call([this, ticket] {
    if (ticket == ticket_) ui::spawnFor(*this, load(trimText(query_.text()), ticket));
  });
}

async::Task<void> StaffMemberPicker::load(std::string query, int ticket) {
  const auto alive = lifetime();
  auto repository = read(staffRepositoryProvider);
  std::optional<std::string> search;
  // Input that is blank after trimming leaves the search unset, which asks for the unfiltered
  // first page.
  if (!query.empty()) search = std::move(query);
  std::vector<StaffProfileListItem> rows;
  std::optional<std::string> failure;
  try {
    rows = co_await repository->getStaff(1, std::move(search), std::nullopt, std::nullopt, std::nullopt);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // The lifetime is tested first because ticket_ is a member and may be read only while the view
  // exists.
  if (!alive || ticket != ticket_) co_return;  // a newer search replaced this one
  setState([&] {
    loading_ = false;
    failure_ = std::move(failure);
    // A full page is taken as the sign that more matches may exist. The size has to be read before
    // rows is moved from below. After a failure rows is empty, which clears the old matches and
    // this flag.
    more_ = int(rows.size()) >= StaffRepository::kPageSize;
    matches_ = std::move(rows);
  });
}

ui::Node StaffMemberPicker::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const auto& p = props();
  const std::string prefix = p.keyPrefix;
  Nodes children;
  children.push_back(TextField{.key = prefix + "-search", .controller = &query_, .label = p.label, .hint = "Search staff",
                               .prefixIcon = "person", .enabled = p.enabled,
                               .onChanged = [this](const std::string&) { search(); }});
  if (p.chosen) {
    std::string label = p.chosen->label;
    // A caller may know just the id; the name is then looked up among the current matches, and
    // member 42 reads "Staff member 42" while no match has that id.
    if (label.empty()) {
      const auto found = std::find_if(matches_.begin(), matches_.end(),
                                      [&](const StaffProfileListItem& m) { return m.id == p.chosen->id; });
      label = found == matches_.end() ? "Staff member " + std::to_string(p.chosen->id) : staffChoiceLabel(*found);
    }
    children.push_back(Text{.key = prefix + "-chosen", .text = "Chosen: " + label,
                            .style = {.size = 13, .weight = 600, .color = theme.colors.primary}, .maxLines = 1});
  } else {
    // The chosen line's room is kept from the start: choosing someone moves nothing under the pointer.
    children.push_back(Text{.style = {.size = 13, .weight = 600}, .maxLines = 1, .minLines = 1});
  }
  // Older matches stay on screen while a new search runs, so the bar appears only when there is
  // nothing to list.
  if (loading_ && matches_.empty()) {
    children.push_back(LinearProgress{.key = prefix + "-loading", .height = 3});
  } else if (failure_) {
    children.push_back(Text{.key = prefix + "-failed", .text = *failure_, .style = {.size = 12, .color = theme.colors.error}});
  } else if (matches_.empty()) {
    children.push_back(Text{.key = prefix + "-none", .text = "No staff match this search.",
                            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  } else {
    Nodes rows;
    for (const StaffProfileListItem& member : matches_) {
      // The tap handler keeps its own copy of the choice, since a later load may replace matches_
      // before the tap comes.
      const StaffChoice choice{.id = member.id, .label = staffChoiceLabel(member)};
      const bool selected = p.chosen && p.chosen->id == member.id;
      std::string detail = member.employeeId;
      if (!member.departmentName.empty()) detail += (detail.empty() ? "" : " - ") + member.departmentName;
      auto onChanged = p.onChanged;
      rows.push_back(Row{.gap = 8,
                         .children = {Radio{.key = prefix + "-" + std::to_string(member.id), .selected = selected,
                                            .onSelected = [onChanged, choice] { if (onChanged) onChanged(choice); },
                                            .enabled = p.enabled, .label = choice.label},
                                      Expanded{.child = Text{.text = detail, .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                             .maxLines = 1}}}});
    }
    // Three rows take 120 and six take the full 240; with more rows the height stays at 240 and
    // the list scrolls.
    const double height = std::min(240.0, 40.0 * double(rows.size()));
    children.push_back(SizedBox{.height = height,
                                .child = Scroll{.key = prefix + "-matches",
                                                .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}});
    if (more_) {
      children.push_back(Text{.key = prefix + "-more", .text = "Showing the first 20 matches - type to narrow the list.",
                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
  }
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}
