#pragma once
// What may be done to one farm record, and its details. The choices of a row (the list's own actions,
// "Edit", "Remove", in that order) are decided once, for the row's menu and for the buttons at the top of
// its details. A simple record kind opens its details in a dialog; one with records under it, an analysis
// or more than 8 columns opens a full page with a "Details" tab and a tab for each list under the record.
//
//   async::spawn(showAgriDetails(*this, plantingsList(), row), "details");

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace state {
class Container;
}

inline constexpr std::size_t kAgriDialogMaxColumns = 8;

struct AgriRowChoice {
  std::string label;
  std::string icon;
  std::function<async::Task<void>()> run;
  // Only "Remove": shown in red.
  bool danger = false;
};

// The row's choices in display order, for the signed-in user `user` under `settings`. `opener` is the view
// that offers them (its context and lifetime), `ref` the state container.
std::vector<AgriRowChoice> _rowChoices(ui::StatefulView& opener, state::Container& ref, const AgriList& list,
                                       const AgriRow& row);
// Asks "Remove …?", and only on "Remove" removes the record and announces the change; a failure shows in a
// snack bar. A second press while one runs for the same record does nothing.
async::Task<void> _confirmRemove(ui::StatefulView& opener, state::Container& ref, AgriList list, AgriRow row);
// The details open as a dialog (no children, no analysis, at most 8 columns) or as a page.
bool agriDetailsInDialog(const AgriList& list);
// Opens the record's details over `opener`; completes when they close.
async::Task<void> showAgriDetails(ui::StatefulView& opener, AgriList list, AgriRow row);

struct AgriRowMenuProps {
  AgriList list;
  AgriRow row;
};

// The three-dot button of a row ("What to do"); a small empty space when there is no choice.
class AgriRowMenu final : public ui::ConsumerStatefulViewOf<AgriRowMenuProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _pick(std::vector<AgriRowChoice> choices);
};

struct AgriFactsProps {
  AgriList list;
  AgriRow row;
  bool fullPage = false;
};

// The record's choices as buttons, its figures as tiles and its texts and dates as lines. After a choice
// that changed data the dialog around closes; a page closes only after "Remove".
class AgriFacts final : public ui::ConsumerStatefulViewOf<AgriFactsProps> {
 public:
  // The columns shown: of `allColumns`, those with text for the row, but not the one that titles it.
  static std::vector<AgriColumn> _shown(const AgriList& list, const AgriRow& row);
  static bool _isTile(const AgriColumn& column);

  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _press(AgriRowChoice choice);
};

struct AgriDetailsPageProps {
  AgriList list;
  AgriRow row;
};

// The full page: the latest copy of the record (the tapped row while it loads), "Details" and one tab per
// list under the record that the user may see.
class AgriDetailsPage final : public ui::ConsumerStatefulViewOf<AgriDetailsPageProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  const std::vector<std::string>& tabTitles() const { return titles_; }

 private:
  int selected_ = 0;
  std::vector<std::string> titles_;
};
