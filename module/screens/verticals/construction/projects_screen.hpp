#pragma once
// The contractor's projects: cards by status filter, each with its contract sum, how much is certified, the
// expected margin, the budget spent and the due date; and the form that creates or edits a project, opened in
// the module's modal by every page that starts a project.
//
//   ui::view<ProjectsScreen>(ProjectsScreenProps{})
//   spawnFor(*this, openProjectForm(*this, container()), "starting a project");

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/construction/construction_records.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

// The date line of a card: "Due 5 Mar 2026", "Was due 5 Mar 2026" (late), "Completed 9 Mar 2026"; none
// without a due date.
struct ProjectDueLine {
  std::string text = {};
  bool late = false;
  bool operator==(const ProjectDueLine&) const = default;
};
std::optional<ProjectDueLine> projectDueLine(const Project& project, Timestamp now);

// What the project form holds when it is saved.
struct ProjectFormFields {
  std::string name = {};
  std::string client = {};
  std::string phone = {};
  std::string site = {};
  std::string manager = {};
  std::string description = {};
  std::string websiteSummary = {};
  std::string retention = {};
  std::string retentionLimit = {};
  std::string vat = {};
  std::string defects = {};
  bool onWebsite = false;
  std::optional<std::int64_t> customerId = {};
  std::optional<Date> start = {};
  std::optional<Date> due = {};
};

// The refusal of a percentage term: "Not a number" for a text that does not read, "Between 0 and 100" for
// a number outside 0..100; none otherwise (an empty field is left out of the body).
std::optional<std::string> projectTermError(std::string_view text);
// The refusal of the defects period: "Enter whole days" for a text that does not read as a whole number
// under the business's separators or is below 0; none otherwise (an empty field is left out of the body).
std::optional<std::string> projectDefectsError(std::string_view text);
// The body of a save: texts trimmed; a term only when its field reads (percentages with two decimals as
// text, the defects period as a whole number).
nlohmann::json projectFormBody(const ProjectFormFields& fields);

struct ProjectsScreenProps {
  bool operator==(const ProjectsScreenProps&) const = default;
};

class ProjectsScreen final : public ui::ConsumerStatefulViewOf<ProjectsScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void refresh();

 private:
  std::string filter_ = "open";
};

struct ProjectCard {
  ui::Key key = {};
  Project project = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Opens the project form (a new project without `project`); once it closes with a saved project while
// `screen` is still shown, reloads it and, after a creation, opens the new project's page.
async::Task<void> openProjectForm(const ui::StatefulView& screen, state::Container& providers,
                                  std::optional<Project> project = std::nullopt);
