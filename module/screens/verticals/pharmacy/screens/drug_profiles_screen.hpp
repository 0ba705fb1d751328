#pragma once
// The pharmacy's medicines: the server's search (asked once per pause in typing), three filter chips that
// toggle and "Clear", a card per medicine with its linked catalogue product and badges, a read-only
// details view, and the medicine profile form to register or edit one. The list, its search and its
// filters live in the medicine list's state and outlive the screen.

#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// How long the search box waits after the last keystroke before it asks the server.
inline constexpr async::Duration kMedicineSearchPause = std::chrono::milliseconds(300);

namespace pharmacy {

// One medicine of the list; `product` is its linked catalogue product when the catalogue page has it.
struct DrugProfileCard {
  ui::Key key = {};
  DrugProfile medicine = {};
  std::optional<Product> product = {};
  bool dark = false;
  std::function<void()> onTap = {};
  std::function<void()> onEdit = {};
  ui::Node build(ui::BuildContext& context) const;
};

const std::vector<Product>& noLinkedProducts();

// The content of the details view.
ui::Node medicineDetailsContent(ui::BuildContext& context, const DrugProfile& medicine, const std::optional<Product>& product);

}  // namespace pharmacy

class DrugProfilesScreen final : public ui::ConsumerStatefulView {
 public:
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node chips();
  ui::Node body(ui::BuildContext& context);
  void onSearchChanged(const std::string& text);
  void clearFilters();
  void openDetails(DrugProfile medicine, std::optional<Product> product);
  void openRegister();
  void openEdit(DrugProfile medicine);

  ui::TextController search_;
  async::Debouncer searchPause_{kMedicineSearchPause};
  // A form is opening or open: a second press opens no other.
  bool formOpen_ = false;
};
