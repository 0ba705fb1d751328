#pragma once
// The segments and groups one customer belongs to, with the purchase count and total spent as the
// server's customer summary gives them. It takes no space until the summary has been read; a failed read
// hides it.
//
//   ui::view<CustomerCrmCard>(CustomerCrmCardProps{.customerId = 7})

#include <cstdint>

#include "ui/consumer_view.hpp"

struct CustomerCrmCardProps {
  std::int64_t customerId = 0;
};

class CustomerCrmCard final : public ui::ConsumerViewOf<CustomerCrmCardProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
