#pragma once
// The customer form at an address of its own: "/customers/create" and "/customers/:id/edit". The page reads
// the customer when editing, opens the form over itself once its first frame is drawn, and leaves when the
// form closes (back, else to "/customers/list"). It shows only progress, or why the customer could not be
// read with a way to try again.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"

// Leaves a customer page: back to the page before it, else to the customer directory.
void leaveCustomerPage(ui::BuildContext& context);

struct CustomerFormScreenProps {
  std::optional<std::int64_t> customerId = {};
};

class CustomerFormScreen final : public ui::ConsumerStatefulViewOf<CustomerFormScreenProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _openForm();

 private:
  bool isEditing() const { return props().customerId.has_value(); }
  void leave();

  bool opened_ = false;
  bool loading_ = false;
  std::optional<std::string> error_;
};
