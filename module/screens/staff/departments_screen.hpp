#pragma once
// The staff set-up page at "/staff/departments": the business's active departments and positions on two
// tabs, each a searchable list of rows with edit and delete, and "Add" for the selected tab. The dialogs
// are the quick-create dialog (a tap outside does not close it; a refusal keeps it open with the message).
// A position's department is picked among the active departments, "No department" sending null.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "ui/consumer_view.hpp"

// The second line of a department row: its code when set, "<n> staff", and "Manager: <name>" when set,
// joined by " - ".
std::string departmentRowSubtitle(const StaffDepartment& department);
// The same for a position: its code, its department's name (each when set), then "<n> staff".
std::string positionRowSubtitle(const StaffPosition& position);
// What the position dialog sends for its values: trimmed name and description, the active flag, and the
// picked department as a number (null for "No department" and for a value that is no number).
nlohmann::json positionBody(const nlohmann::json& values);
nlohmann::json departmentBody(const nlohmann::json& values);

class DepartmentsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node departmentsTab(ui::BuildContext& context);
  ui::Node positionsTab(ui::BuildContext& context);
  ui::Node setupRow(ui::BuildContext& context, const std::string& key, const char* icon, const std::string& title,
                    const std::string& subtitle, bool active, std::function<void()> onEdit, std::function<void()> onDelete);
  void add();
  async::Task<void> editDepartment(std::optional<StaffDepartment> department);
  async::Task<void> editPosition(std::optional<StaffPosition> position);
  async::Task<void> remove(bool department, std::int64_t id, std::string name);

  int tab_ = 0;
};
