#pragma once
// The block of three drop-downs that picks the sales, cost-of-sales and inventory accounts of a product or
// a category from the business's active accounts. It keeps no state: the form stores the value it reports
// and builds the block again with it.
//
//   ui::view<BookedAccountsFields>(BookedAccountsFieldsProps{
//       .accounts = form.bookedAccounts, .onChanged = [this](BookedAccounts next) { ... }, .ownerKind = "product"})

#include <functional>
#include <string>

#include "screens/products/booked_accounts.hpp"
#include "ui/consumer_view.hpp"

struct BookedAccountsFieldsProps {
  BookedAccounts accounts = {};
  std::function<void(BookedAccounts)> onChanged = {};
  std::string ownerKind = "product";  // or "category"
};

class BookedAccountsFields final : public ui::ConsumerViewOf<BookedAccountsFieldsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
