#pragma once
// The farm configuration page: the on-off steps of the work and a few numbers ("How we work"), and the
// named lists the farm forms offer ("Our lists"), each offered when it concerns a switched-on farm
// submodule. Every change is one PATCH of the farm settings naming only the setting changed; the page
// shows what the settings hold once they have been read again.
//
//   view<AgriConfigurationScreen>(AgriConfigurationScreenProps{.submodules = {"agribusiness_crops"}})

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/agribusiness/agri_records.hpp"
#include "data/models/auth/user.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// A step, number or list of the page: its settings key, title, explanation and the submodules it concerns
// (none: every business).
struct AgriConfigRow {
  std::string key = {};
  std::string title = {};
  std::string explanation = {};
  std::set<std::string> modules = {};
};
const std::vector<AgriConfigRow>& agriConfigSteps();
const std::vector<AgriConfigRow>& agriConfigNumbers();
const std::vector<AgriConfigRow>& agriConfigLists();

// One entry of a list being edited: the stored value (none for an entry added in the editor) and its label.
struct AgriListEntry {
  std::optional<std::string> value = std::nullopt;
  std::string label = {};
  bool operator==(const AgriListEntry&) const = default;
};

struct AgriConfigurationScreenProps {
  AgriSubmodules submodules = {};
};

class AgriConfigurationScreen final : public ui::ConsumerStatefulViewOf<AgriConfigurationScreenProps> {
 public:
  static bool _applies(const AgriConfigRow& row, const AgriSubmodules& submodules);
  // The user holds "change_farmsettings"; false without a user.
  static bool _canChange(const std::optional<User>& user);
  // A whole number in the text, trimmed; none for anything else ("", "12.5", "ten").
  static std::optional<std::int64_t> _wholeNumber(const std::string& text);
  // {"lists": {key: [entries]}}: a stored entry as {"value", "label"}, a new one as {"label"}.
  static nlohmann::json _listBody(const std::string& key, const std::vector<AgriListEntry>& entries);
  // The edited entries, then the entries stored since the editor opened (values it did not start with).
  static std::vector<AgriListEntry> _keepAddedSince(std::vector<AgriListEntry> edited, const std::vector<AgriOption>& opened,
                                                    const std::vector<AgriOption>& now);

  // Sends one change; on success every farm view reads again, on failure the error shows while the page
  // does. True when it was saved.
  async::Task<bool> _save(nlohmann::json body);

  int selectedTab() const { return tab_; }
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node _header(ui::BuildContext& context);
  ui::Node _steps(ui::BuildContext& context, const AgriSettings& settings, bool canChange);
  ui::Node _lists(ui::BuildContext& context, const AgriSettings& settings, bool canChange);
  ui::Node _frame(ui::BuildContext& context, ui::Nodes rows);
  void _switch(const std::string& key, bool on);
  async::Task<void> _changeNumber(AgriConfigRow row, std::int64_t current);
  async::Task<void> _editList(AgriConfigRow row, std::vector<AgriOption> stored);

  int tab_ = 0;
  // Steps whose change is on its way: a second press waits for it.
  std::set<std::string> switching_;
};
