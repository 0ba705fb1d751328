#pragma once
// The business's online shop, at "/sales/online-store": whether the website takes orders, what else it
// offers (bookings, services, parcel tracking, requests), table ordering by QR code, the shop's name and
// welcome text, pickup and delivery, the minimum order and payment on collection. Read from the server
// when the page opens; nothing is sent until "Save", which sends every setting at once.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class OnlineStoreSettingsScreen final : public ui::ConsumerStatefulView {
 public:
  using Map = nlohmann::ordered_json;

  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _load();
  async::Task<void> _save();
  // After a save whose outcome is unknown: the settings read again, the fields kept as typed, so that a
  // changed form is held back once and then goes (`keyedCreate`).
  async::Task<void> _readAgain();
  // The settings the form holds, as "Save" sends them; none (and the reason) when an amount is not one.
  struct Body {
    std::optional<nlohmann::json> body;
    std::string problem;
  };
  Body _body() const;
  // An amount field's text as sent, with two decimals, read with the business's separators: "" is 0.00;
  // none for a text that is not an amount.
  static std::optional<std::string> _amount(const std::string& text);

 private:
  void _fill(const Map& settings);
  ui::Node _form(ui::BuildContext& context);
  ui::Node _offers(ui::BuildContext& context);
  ui::Node linkCard(ui::BuildContext& context, const std::string& url);

  std::optional<Map> settings_;
  std::optional<std::string> loadError_;
  bool saving_ = false;
  // The settings' key: saved again after a lost answer, the same settings go under it.
  WriteKey saveKey_{"online-store"};
  ui::TextController title_, welcome_, pickupInstructions_, deliveryFee_, deliveryAreas_, minimumOrder_, about_;
  bool enabled_ = false, pickup_ = true, delivery_ = false, payLater_ = true, showOutOfStock_ = false, tableOrdering_ = false,
       bookings_ = true, services_ = true, enquiries_ = true, tracking_ = true;
};
