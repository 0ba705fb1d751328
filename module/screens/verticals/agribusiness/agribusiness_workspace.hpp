#pragma once
// The screen of one farm workspace: its tinted header with the links into the core modules, the strip of
// its process steps, and one tab per record list the signed-in user may see, each tab a record table.
// Also the three small display pieces every farm screen shares: a tinted note above a table, an empty or
// refused state, and a failed load with "Try again".
//
//   view<AgriWorkspaceView>(AgriWorkspaceViewProps{.workspace = *agriWorkspaceFor("crops", on),
//                                                  .activeSubmodules = on, .requestedTab = "harvests"})

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/models/auth/user.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

// A box tinted with the primary colour: the icon, and the text wrapping beside it.
struct AgriIntro {
  ui::Key key = {};
  std::string icon = {};
  std::string text = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Centred and scrollable: a large muted icon, the text, and a filled add button when a label is given.
struct AgriEmpty {
  ui::Key key = {};
  std::string icon = {};
  std::string text = {};
  std::optional<std::string> buttonLabel = std::nullopt;
  std::function<void()> onButton = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A failed load: a red cloud-off icon, the message and "Try again".
struct AgriError {
  ui::Key key = {};
  std::string message = {};
  std::function<void()> retry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The steps shown, numbered from 1 in the order given, a chevron between two; the current one in the
// primary colour.
struct AgriProcessStrip {
  ui::Key key = {};
  std::vector<AgriProcessStep> steps = {};
  double inset = 24;
  std::function<bool(const AgriProcessStep&)> isCurrent = {};
  std::function<void(const AgriProcessStep&)> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct AgriWorkspaceViewProps {
  AgriWorkspace workspace;
  AgriSubmodules activeSubmodules = {};
  // The title of the tab to select first, in any letter case.
  std::optional<std::string> requestedTab = std::nullopt;
};

class AgriWorkspaceView final : public ui::ConsumerStatefulViewOf<AgriWorkspaceViewProps> {
 public:
  // A list gets a tab when one of its submodules is on (or it names none), its settings step is on, and
  // the user holds "view_" + its model.
  static bool _allowed(const AgriList& list, const AgriSubmodules& submodules, const AgriSettings& settings,
                       const std::optional<User>& user);
  // The index of the title to keep among `titles` (letter case aside); 0 when none matches.
  static int _keptIndex(const std::vector<std::string>& titles, const std::optional<std::string>& keep);

  ui::Node build(ui::BuildContext& context) override;

  const std::vector<std::string>& tabTitles() const { return titles_; }
  int selectedTab() const { return tabs_ ? tabs_->index() : -1; }
  // Selects the tab of the step's list (with an animation) when it has one.
  void _openStep(const AgriProcessStep& step);

 protected:
  void dispose() override;

 private:
  void _sync(const AgriSettings& settings, const std::optional<User>& user);
  std::optional<std::string> _currentTitle() const;
  ui::Node _header(ui::BuildContext& context, double inset);
  ui::Node _body(double inset);

  std::unique_ptr<ui::TabController> tabs_;
  int tabsListener_ = -1;
  std::vector<AgriList> visible_;
  std::vector<std::string> titles_;
  // Tabs shown at least once: their tables stay built (search, filter and page kept) while hidden.
  std::set<std::string> opened_;
};
