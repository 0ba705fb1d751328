/*
 * Turns the items of a check into a slip and the slip into printer bytes. `KitchenSlip::forItems`
 * fixes the order, the texts and the time; `toLines` lays that out as plain lines;
 * `kitchenSlipEscPos` prints the same lines under the station name. Texts pass through
 * `slipTextBytes` before they join the byte stream, while the printer commands are added around
 * them unfiltered.
 */
#include "data/models/restaurant/kitchen_slip.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "data/services/local_time.hpp"

namespace {

// "5 Mar 14:07" in the device's local time.
std::string slipTime(Timestamp time) {
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  return fmt::format("{} {} {:02d}:{:02d}", local.tm_mday, monthAbbreviation(local.tm_mon), local.tm_hour, local.tm_min);
}

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
int sequenceLength(unsigned char lead) {
  // Continuation bytes (0x80 to 0xBF), 0xC0, 0xC1 and anything above 0xF4 cannot start a sequence
  // and fall through to 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

KitchenSlip KitchenSlip::forItems(const ServiceCheck& check, const std::vector<CheckItem>& items,
                                  const std::function<std::string(int)>& courseName) {
  std::vector<CheckItem> sorted = items;
  // Brings each course into one run, so `toLines` prints its heading once; courses 2, 1, 2 become
  // 1, 2, 2, with the two items of course 2 in their given order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const CheckItem& a, const CheckItem& b) { return a.course < b.course; });
  KitchenSlip slip{.station = check.isTab() ? "BAR" : "KITCHEN",
                   .title = check.title(),
                   .reference = check.number,
                   .extra = check.serverName,
                   .time = wallClockNow(),
                   .lines = {}};
  slip.lines.reserve(sorted.size());
  for (const CheckItem& item : sorted) {
    slip.lines.push_back({.quantity = slipQuantity(item.quantity),
                          .name = item.name,
                          .details = item.details(),
                          .group = check.isTab() ? std::string() : courseName(item.course)});
  }
  return slip;
}

std::vector<std::string> KitchenSlip::toLines() const {
  std::vector<std::string> out;
  out.push_back(title + "  " + reference);
  if (!extra.empty()) out.push_back(extra);
  out.push_back(slipTime(time));
  std::string group;
  for (const KitchenSlipLine& line : lines) {
    // A heading appears only where the group changes to a non-empty one, so a bar tab's lines get
    // none.
    if (line.group != group && !line.group.empty()) {
      out.emplace_back();
      out.push_back("-- " + line.group + " --");
    }
    group = line.group;
    out.push_back(line.quantity + " x " + line.name);
    if (!line.details.empty()) out.push_back("    " + line.details);
  }
  return out;
}

std::string slipQuantity(double quantity) {
  // The bound keeps the cast within `long long`: 2.0 gives "2", while 1.5, NaN and infinities go
  // to `numberText`.
  if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::fabs(quantity) < 1e15) {
    return fmt::format("{}", static_cast<long long>(quantity));
  }
  return numberText(quantity);
}

std::string slipTextBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = sequenceLength(lead);
    for (int k = 1; k < length; ++k) {
      if (i + std::size_t(k) >= text.size() || (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0xC0) != 0x80) {
        length = 0;  // a broken sequence: its lead byte alone
        break;
      }
    }
    if (length == 1) {
      out += lead >= 0x20 && lead != 0x7F ? char(lead) : '?';
    } else if (length == 4) {
      out += "??";  // beyond the basic plane: two UTF-16 units
    } else {
      out += '?';
    }
    // A broken sequence advances by one byte, so what follows is examined again: C3 41 gives "?A",
    // while the complete C3 A9 gives a single "?".
    i += std::size_t(std::max(length, 1));
  }
  return out;
}

std::string kitchenSlipEscPos(const KitchenSlip& slip) {
  using namespace std::string_literals;
  std::string bytes = "\x1B\x40\x1B\x61\x01\x1D\x21\x11"s;  // initialise, centre, double width and height
  bytes += slipTextBytes(slip.station);
  // The line feed ends the station's line first, because alignment takes effect at the start of a
  // line. The `s` suffix keeps the zero bytes, where a plain C string would end at the first one.
  bytes += "\n\x1D\x21\x00\x1B\x61\x00\n"s;  // normal size, left
  for (const std::string& line : slip.toLines()) {
    bytes += slipTextBytes(line);
    // Added after the conversion, which would turn a line feed into "?".
    bytes += '\n';
  }
  bytes += "\n\n\n\x1D\x56\x42\x00"s;  // feed to the cutter, partial cut
  return bytes;
}
