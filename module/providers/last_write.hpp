#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/write_key.hpp"
#include "data/services/write_outcome.hpp"

// What became of a holder's last write: begun, failed (with its text and outcome), or recorded. The
// holder's state keeps one `error` for its loads and its writes, and a load that ends between a write's
// failure and the page that reads it replaces or clears that text; this one is touched by writes alone.
class LastWrite {
 public:
  // A write begins: nothing failed yet.
  void begin() {
    error_.reset();
    failure_ = nullptr;
  }
  // The write failed with `failure` (none when refused in an answer that threw nothing), told as `text`.
  void fail(std::exception_ptr failure, std::string text) {
    failure_ = std::move(failure);
    error_ = std::move(text);
  }
  // The failure's text told differently (for one, once it is known that the write may have been recorded).
  void retell(std::string text) { error_ = std::move(text); }

  // The last write's failure text, none unless it failed.
  const std::optional<std::string>& error() const { return error_; }
  // The failure text, or `fallback` when the last write did not fail or failed without one.
  std::string errorOr(std::string_view fallback) const {
    return error_ && !error_->empty() ? *error_ : std::string(fallback);
  }
  // The last write's failure, none after a success.
  std::exception_ptr failure() const { return failure_; }
  // Recorded unless the last write failed; not recorded when it was refused without a failure thrown.
  WriteOutcome outcome() const {
    if (failure_) return writeOutcomeOf(failure_);
    return error_ ? WriteOutcome::notRecorded : WriteOutcome::recorded;
  }

 private:
  std::optional<std::string> error_;
  std::exception_ptr failure_;
};
