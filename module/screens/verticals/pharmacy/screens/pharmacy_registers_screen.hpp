#pragma once
// The two read-only registers of the pharmacy: every medicine dispensed, filtered by period, and every
// movement of a controlled substance, filtered by its kind. The server writes their entries.

#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"

namespace pharmacy {

struct DispenseLogTile {
  ui::Key key = {};
  DispensaryLog entry = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

// An unknown kind of movement shows by the server's text, in grey; an entry without a time shows "-".
struct CSLogCard {
  ui::Key key = {};
  ControlledSubstanceLog entry = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace pharmacy

class DispensaryLogScreen final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

class ControlledSubstanceLogScreen final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
