#pragma once
// The paper form of the items a check sends to the kitchen or the bar, grouped by course: its text lines
// (printed, or shown on screen when printing fails) and the ESC/POS bytes a network printer receives.

#include <functional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/restaurant/service_check.hpp"

struct KitchenSlipLine {
  std::string quantity = {};  // as printed: 2, 1.5
  std::string name = {};
  std::string details = {};  // modifiers and note joined with "; "; empty for none
  std::string group = {};    // the course heading; empty on bar tabs

  bool operator==(const KitchenSlipLine&) const = default;
};

struct KitchenSlip {
  std::string station = {};    // "BAR" or "KITCHEN"
  std::string title = {};      // the check's title
  std::string reference = {};  // the check's number
  std::string extra = {};      // the check's server; empty for none
  Timestamp time = {};
  std::vector<KitchenSlipLine> lines = {};

  // The items sorted by course (stable), at the present time of the loop's wall clock.
  static KitchenSlip forItems(const ServiceCheck& check, const std::vector<CheckItem>& items,
                              const std::function<std::string(int)>& courseName);
  // The lines under the station title: title and reference, the server, the time ("5 Mar 14:07", local
  // time), then each item under its course heading, with its details indented.
  std::vector<std::string> toLines() const;

  bool operator==(const KitchenSlip&) const = default;
};

// A quantity as printed: a whole number without decimals, else its shortest decimal form.
std::string slipQuantity(double quantity);

// Text for the printer, one byte per UTF-16 unit: printable ASCII unchanged, anything else (control
// bytes, DEL, every unit above 127) as "?", so no printer command can come from an item's text.
std::string slipTextBytes(std::string_view text);

// Initialise, the station centred at double size, the lines at normal size, three feeds and a partial cut.
std::string kitchenSlipEscPos(const KitchenSlip& slip);
