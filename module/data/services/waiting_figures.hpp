#pragma once
// A figure the server holds (a quantity dispensed, a stock on hand) with the writes that wait in the outbox
// laid over it. A write queued after an attempt whose answer was lost may be in the server's figure already
// (the server took it and its answer never came): adding it again would count it twice. Such a write keeps,
// in its queued body under `kFigureBeforeKey` (a key of the device's own: the replay leaves it out), the figure as the
// device showed it when the write was made; it counts only as far as the server's figure has not moved by it
// since, so the figure shown neither counts it twice nor leaves room to make it a second time.
//
//   WaitingFigure waiting;
//   for (...) waiting.add(quantity, figureBeforeOf(mutation.data));
//   shown = waiting.over(serverFigure);

#include <algorithm>
#include <optional>

#include "core/utils/json.hpp"

inline constexpr const char* kFigureBeforeKey = "_figure_before";

// The figure a queued body kept when its attempt's answer was lost; none for a write that was never sent.
inline std::optional<double> figureBeforeOf(const nlohmann::json& queuedBody) {
  if (!queuedBody.is_object()) return std::nullopt;
  const auto found = queuedBody.find(kFigureBeforeKey);
  if (found == queuedBody.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

// The queued body as the server is sent it: without the figure the device kept.
inline nlohmann::json withoutFigureBefore(nlohmann::json queuedBody) {
  if (queuedBody.is_object()) queuedBody.erase(kFigureBeforeKey);
  return queuedBody;
}

class WaitingFigure {
 public:
  // A waiting write of `amount`; `figureBefore` when its attempt's answer was lost.
  void add(double amount, std::optional<double> figureBefore) {
    if (!figureBefore) {
      unsent_ += amount;
      return;
    }
    const double holding = *figureBefore + amount;
    perhapsTaken_ = perhapsTaken_ ? std::max(*perhapsTaken_, holding) : holding;
  }
  // The figure shown: `server` with the waiting writes laid over it, each as far as it is not in it already.
  double over(double server) const { return std::max(server, perhapsTaken_.value_or(server)) + unsent_; }
  bool empty() const { return unsent_ == 0 && !perhapsTaken_; }

 private:
  double unsent_ = 0;                   // of writes the server has never seen
  std::optional<double> perhapsTaken_;  // the least figure that holds the writes the server may have taken
};
