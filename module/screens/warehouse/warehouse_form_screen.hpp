#pragma once
// Creates a warehouse, or edits the warehouse `id`: its name, kind, the branch it serves, address,
// contacts, notes, the active, default and negative-stock switches and, with the MRA EIS integration on,
// the EIS place its stock belongs to. An edited warehouse keeps its stored code (the form never sends one)
// and can only be saved once it was read; a branch that is not among the active stores is offered as
// "Branch #N" and sent back as it was. After a save the form closes with true.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct WarehouseFormProps {
  std::optional<std::int64_t> id = {};  // none: a new warehouse
};

class WarehouseFormScreen final : public ui::ConsumerStatefulViewOf<WarehouseFormProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool editing() const { return props().id.has_value(); }
  // Saving is offered: when creating, or once the edited warehouse was read.
  bool canSave() const { return !editing() || loaded_; }

 protected:
  void initState() override;

 private:
  async::Task<void> _loadWarehouse();
  async::Task<void> _loadBranches();
  async::Task<void> _save();
  void _fill(const Warehouse& warehouse);
  nlohmann::json _payload();
  void _retryLoad();
  ui::Node _buildForm(ui::BuildContext& context);
  ui::Node _buildSettingsPanel(ui::BuildContext& context);
  ui::Node _buildBottomBar(ui::BuildContext& context);

  ui::TextController name_, code_, addressLine1_, addressLine2_, city_, state_, country_, postalCode_, phone_, email_, notes_;
  // The code is never sent: a new warehouse gets the server's, an edited one keeps its stored code.
  const FormTextFields<Warehouse> textFields_{{&name_, &Warehouse::name, "name"},
                                              {&code_, &Warehouse::code},
                                              {&addressLine1_, &Warehouse::addressLine1, "address_line1"},
                                              {&addressLine2_, &Warehouse::addressLine2, "address_line2"},
                                              {&city_, &Warehouse::city, "city"},
                                              {&state_, &Warehouse::state, "state"},
                                              {&country_, &Warehouse::country, "country"},
                                              {&postalCode_, &Warehouse::postalCode, "postal_code"},
                                              {&phone_, &Warehouse::phone, "phone"},
                                              {&email_, &Warehouse::email, "email"},
                                              {&notes_, &Warehouse::notes, "notes"}};
  std::optional<std::int64_t> branch_;
  std::string warehouseType_ = "main";
  bool active_ = true;
  bool default_ = false;
  bool allowsNegativeStock_ = false;
  std::string mraEisSiteId_;
  std::string nameError_;
  bool loading_ = false;
  bool saving_ = false;
  // The save's key, tied to the content it was taken for.
  WriteKey saveKey_{"warehouse"};
  bool loaded_ = false;
  std::optional<std::string> loadFailure_;
};

// The EIS place picker: "Automatic", then one entry per MRA site (with its tills), then the current site
// id when no site has it.
struct MraPlaceFieldProps {
  std::string siteId = {};
  std::function<void(const std::string&)> onChanged = {};
};

class MraPlaceField final : public ui::ConsumerStatefulViewOf<MraPlaceFieldProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
