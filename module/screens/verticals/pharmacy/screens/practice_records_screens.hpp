#pragma once
// Three master lists of the pharmacy, each with a search over the loaded list and a form that adds a
// record: the active prescribers (with their primary facility), the facilities prescriptions come from,
// and the employers whose staff are insured through them.

#include <string>

#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace pharmacy {

struct PrescriberCard {
  ui::Key key = {};
  Prescriber prescriber = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct FacilityCard {
  ui::Key key = {};
  Facility facility = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct EmployerCard {
  ui::Key key = {};
  Employer employer = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace pharmacy

// What each of the three lists keeps while it is shown: its search text, and whether its form is open (a
// second press opens no other).
class PracticeRecordsScreen : public ui::ConsumerStatefulView {
 protected:
  ui::TextController search_;
  std::string query_;
  bool formOpen_ = false;
};

class PrescribersScreen final : public PracticeRecordsScreen {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  void openCreate();
};

class FacilitiesScreen final : public PracticeRecordsScreen {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  void openCreate();
};

class EmployersScreen final : public PracticeRecordsScreen {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  void openCreate();
};
