#pragma once
// Adds a supplier ("/purchases/suppliers/create") or edits one ("/purchases/suppliers/:id/edit") in four
// steps (Essentials, Address, Terms, Banking) under a step bar, with a bottom bar that moves between them and
// saves at the last. A save checks every step and returns to the first that fails; it goes through the
// supplier list's state, so a supplier can be added or changed offline, except that a portal login is only
// created online: its temporary password is never queued or stored. An edit sends only what the user
// changed. After a save the supplier's detail opens.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "screens/purchases/supplier_form_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"

struct CreateSupplierProps {
  std::optional<std::int64_t> supplierId = {};  // none: a new supplier
};

struct SupplierFormStep {
  const char* title;
  const char* subtitle;
  const char* icon;
};
extern const SupplierFormStep kSupplierFormSteps[4];

class CreateSupplierScreen final : public ui::ConsumerStatefulViewOf<CreateSupplierProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  // Forward validates the step that is left; back never does.
  void _nextSupplierStep();
  void _previousSupplierStep();
  void _goToSupplierStep(int step);
  async::Task<void> _save();
  async::Task<void> _confirmDelete();
  void _goBack();

  int step() const { return step_; }
  const SupplierFormValues& values() const { return values_; }
  bool isEditing() const { return props().supplierId.has_value(); }

 private:
  async::Task<void> _loadSupplier();
  void fill(const SupplierFormValues& values);
  bool validateStep();
  void showStep(int step);
  std::optional<std::string> shownError(const std::string& key) const;
  ui::TextController& controller(const std::string& key);
  void setText(const std::string& key, const std::string& text);

  ui::Node hero(ui::BuildContext& context);
  ui::Node stepper(ui::BuildContext& context, double width);
  ui::Node stepCard(ui::BuildContext& context);
  ui::Node bottomBar(ui::BuildContext& context, double width);
  ui::Node _buildTabContent(ui::BuildContext& context);
  ui::Node _buildBasicInfoTab(ui::BuildContext& context);
  ui::Node _buildAddressTab(ui::BuildContext& context);
  ui::Node _buildFinancialTab(ui::BuildContext& context);
  ui::Node _buildBankingTab(ui::BuildContext& context);
  ui::Node textField(const std::string& key, const std::string& label, std::string helper = {});

  int step_ = 0;
  bool loading_ = false;
  bool saving_ = false;
  SupplierFormValues values_;
  SupplierFormValues initial_;  // what an edit started from
  std::string businessCountry_;
  // The key of the save in flight and the body it was made for: kept across presses until the server
  // gives a definite answer, made anew when the form sends something else.
  WriteKey writeKey_;
  // The key of the supplier's deletion, kept over its presses until it is answered.
  DecisionKeys deleteKeys_ = PurchasesRepository::decisionKeys("supplier");
  std::map<std::string, std::unique_ptr<ui::TextController>> controllers_;
  std::set<std::string> touched_;
  std::set<int> validatedSteps_;
  ui::ScrollController scroll_;
};

// The drop-down of the revenue authority's informal suppliers: "Not an informal supplier", then one entry
// per listed supplier.
struct MraInformalSupplierFieldProps {
  std::optional<std::int64_t> supplierId = {};
  std::function<void(std::optional<std::int64_t>)> onChanged = {};
};

class MraInformalSupplierField final : public ui::ConsumerStatefulViewOf<MraInformalSupplierFieldProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
