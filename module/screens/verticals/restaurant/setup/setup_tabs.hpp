#pragma once
// The tabs of the restaurant set-up screen and what they share: the write runner of the station and
// modifier tabs and the category chips.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/restaurant/kitchen_station.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "state/async_value.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct SetupTabProps {
  bool isBar = false;
};

// Waits for `action`; on success calls `onDone` and, while `view` is shown, shows "Saved"; on failure,
// while `view` is shown, the error snack bar with the failure's text. After an outcome that is not known it
// calls `onDone` too (the list reads what the server holds) and says that it may have been recorded. Never
// fails.
async::Task<void> runSetupWrite(const ui::StatefulView& view, std::function<async::Task<void>()> action,
                                std::function<void()> onDone);
// `runSetupWrite` for a dialog that stays open until the write went through: none once done (and `done` said,
// when given, while `view` is shown), else the failure for the dialog to say.
async::Task<std::optional<std::string>> setupWriteInDialog(const ui::StatefulView& view, std::function<async::Task<void>()> action,
                                                           std::function<void()> onDone,
                                                           std::optional<std::string> done = std::string("Saved"));

// `setupWriteInDialog` of a new record, sent by `create(key)` under the page's `keys` for `content`
// (`keyedCreate`): pressed again after a lost answer it goes under the same key, so the server makes one record;
// other content after such an answer is not sent (the failure says the last one may have been recorded) until
// `readBack`, the list `onDone` reads again, was read since.
async::Task<std::optional<std::string>> setupCreateInDialog(const ui::StatefulView& view, std::shared_ptr<WriteKey> keys,
                                                            nlohmann::json content, std::string readBack,
                                                            std::function<async::Task<void>(std::string key)> create,
                                                            std::function<void()> onDone,
                                                            std::optional<std::string> done = std::string("Saved"));

// A wrapping row of chips, one per category with an id in the given order, selected when its id is in
// `selected`; a tap gives the id and the new state.
ui::Node setupCategoryPicker(const std::vector<Category>& categories, const std::vector<std::int64_t>& selected,
                             std::function<void(std::int64_t, bool)> onChanged, bool enabled = true);

// A list page of the set-up: the rows in a scrolling column with room at the bottom for the floating button;
// without rows, the failure's text centred when there is one, else a progress indicator.
ui::Node setupListPage(ui::BuildContext& context, std::optional<ui::Nodes> rows, std::string error, ui::Key errorKey,
                       ui::Node floatingButton);

// Category id → name of the loaded categories (empty while they load or have failed).
std::map<std::int64_t, std::string> setupCategoryMap(const state::AsyncValue<std::vector<Category>>& categories);

class ServiceSettingsTab final : public ui::ConsumerStatefulViewOf<SetupTabProps> {
 public:
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _saveSettings();
  void _changeCourse(std::size_t index, const std::string& entry);

 private:
  void fill(const ServiceSettings& settings);
  void addCourse(std::string text);

  ui::TextController rate_;
  ui::TextController label_;
  std::vector<std::unique_ptr<ui::TextController>> courses_ = {};
  std::vector<std::unique_ptr<ui::TextController>> released_ = {};
  bool requireVoidReason_ = true;
  bool filled_ = false;
  bool saving_ = false;
  bool validated_ = false;
  std::optional<std::string> error_ = {};
};

class DiningAreasTab final : public ui::ConsumerStatefulViewOf<SetupTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

class StationsTab final : public ui::ConsumerStatefulViewOf<SetupTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _edit(std::optional<KitchenStationInfo> station);

 private:
  bool writing_ = false;
  // The key of a new station, kept past its dialog: entered again after a lost answer it is one station.
  std::shared_ptr<WriteKey> stationKey_ = std::make_shared<WriteKey>("station");
};

class ModifiersTab final : public ui::ConsumerStatefulViewOf<SetupTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _edit(std::optional<ModifierGroupInfo> group);

 private:
  bool writing_ = false;
  // The key of a new group, kept past its page: entered again after a lost answer it is one group.
  std::shared_ptr<WriteKey> groupKey_ = std::make_shared<WriteKey>("modifier-group");
};
