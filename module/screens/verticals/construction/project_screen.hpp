#pragma once
// The page of one construction project at "/verticals/construction/projects/:id": its title with number,
// client and site, the status pill, the menu that moves the project through its life (each move asked
// first) and opens the project form; and six tabs: the overview of its money, the bill of quantities,
// costs, wage sheets, certificates and variations. Every figure is the server's; the tabs only add up the
// sums they show. What a tab offers follows the project's status.
//
//   ui::view<ProjectScreen>(ProjectScreenProps{.id = 7})
//   BoqTab{.project = project}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "data/models/construction/construction_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// ---- the page's rules ----

struct ProjectMove {
  std::string target = {};
  std::string label = {};
  std::string icon = {};
  bool operator==(const ProjectMove&) const = default;
};
// The moves offered from a status, in menu order; none for a closed project or an unknown status.
std::vector<ProjectMove> projectMoves(std::string_view status);
// The question's text before moving `project` to `target`.
std::string moveConfirmation(const Project& project, std::string_view target);

// The note under the contract sum: approved variations, else pending ones, else "As tendered".
std::string contractSumNote(const ProjectSummary& summary);
// The note under the retention held: the due date when known, else the percentage of each certificate.
std::string retentionNote(const Project& project);
// "60% of the time used, 45% of the work certified · 12 days left", and whether it shows red; none
// without an elapsed share or once the project is complete.
struct ProjectTimeLine {
  std::string text = {};
  bool late = false;
  bool operator==(const ProjectTimeLine&) const = default;
};
std::optional<ProjectTimeLine> projectTimeLine(const Project& project);

// ---- the tabs' rules ----

// What the tabs offer for the project's status.
struct ProjectTabActions {
  bool billItems = false;       // add, edit and remove bill items
  bool costForms = false;       // send materials, return to store, record a cost
  bool tenderNote = false;      // the note that costs wait for the site
  bool removeCosts = false;     // remove a cost the user recorded
  bool newWageSheet = false;
  bool measure = false;         // the next interim certificate
  bool release = false;         // a retention release
  bool newVariation = false;
  bool decideVariations = false;
  bool operator==(const ProjectTabActions&) const = default;
};
ProjectTabActions projectTabActions(const Project& project);

// One card of the bill: the items of one exact section text ("General" for the empty one), in received
// order, and the sum of their amounts.
struct BillSection {
  std::string title = {};
  std::vector<BoqItem> items = {};
  double total = 0;
};
// The contract items (those of no variation) grouped by section in order of first appearance.
std::vector<BillSection> billSections(const std::vector<BoqItem>& items);

// The muted line under a cost: date, quantity and unit (unless a bare 1), supplier/asset/source, section.
std::string costDetailText(const ProjectCost& cost);
// A cost the user recorded ("paid", "on_account", "own_plant") in a project that is not closed.
bool costRemovable(const ProjectCost& cost, const Project& project);
// "Approved · by Client · 3 Mar".
std::string variationSubtitle(const Variation& variation);
// The release question's text for the amount held.
std::string releaseQuestionText(double held);

// ---- the page and its tabs ----

struct ProjectScreenProps {
  std::int64_t id = 0;
  bool operator==(const ProjectScreenProps&) const = default;
};

class ProjectScreen final : public ui::ConsumerStatefulViewOf<ProjectScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  // Asks and sends one status move; a second press while one runs does nothing.
  async::Task<void> _move(Project project, std::string target, std::string label);

 private:
  async::Task<void> _menu(Project project);
  int tab_ = 0;
  bool moving_ = false;
};

struct BoqTab {
  ui::Key key = {};
  Project project = {};
  ui::Node build(ui::BuildContext& context) const;
};
struct CostsTab {
  ui::Key key = {};
  Project project = {};
  ui::Node build(ui::BuildContext& context) const;
};
struct WagesTab {
  ui::Key key = {};
  Project project = {};
  ui::Node build(ui::BuildContext& context) const;
};
struct CertificatesTab {
  ui::Key key = {};
  Project project = {};
  ui::Node build(ui::BuildContext& context) const;
};
struct VariationsTab {
  ui::Key key = {};
  Project project = {};
  ui::Node build(ui::BuildContext& context) const;
};
