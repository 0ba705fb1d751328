#pragma once
// AsyncValue<T>: the state of a value that loads asynchronously — loading, data or error.
//
// A reload keeps what was there before: while it runs, `isLoading()` holds and the previous value (or error)
// stays readable; a reload that fails is an error that still carries the previous value.
//
//   const auto& orders = watch(ordersProvider);
//   return orders.when([](const auto& list) { return table(list); },
//                      [](std::exception_ptr, const std::string& message) { return errorText(message); },
//                      [] { return spinner(); });

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "async/log.hpp"
#include "async/task.hpp"

namespace state {

template <typename T>
class AsyncValue {
 public:
  using ValueType = T;

  // Loading with nothing before it.
  AsyncValue() = default;
  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue result;
    result.loading_ = false;
    result.value_ = std::make_shared<const T>(std::move(value));
    return result;
  }
  static AsyncValue error(std::exception_ptr error) {
    AsyncValue result;
    result.loading_ = false;
    result.error_ = std::move(error);
    return result;
  }

  // A load is running; the previous value or error (if any) stays readable.
  bool isLoading() const { return loading_; }
  // Loading again over an earlier value or error.
  bool isRefreshing() const { return loading_ && (value_ || error_); }
  bool hasValue() const { return static_cast<bool>(value_); }
  bool hasError() const { return static_cast<bool>(error_); }

  // The value, or the previous value while reloading or after a failed reload. Throws the error (or
  // async::StateError while loading) when there is no value at all.
  const T& value() const {
    if (value_) return *value_;
    if (error_) std::rethrow_exception(error_);
    throw async::StateError("value read while it is still loading");
  }
  // Nullptr when there is no value.
  const T* valueOrNull() const { return value_.get(); }
  std::exception_ptr error() const { return error_; }
  // The failure's message ("" without an error).
  std::string errorMessage() const { return error_ ? async::describe(error_) : std::string(); }

  // Picks a branch: loading only when there is nothing earlier to show; otherwise the error when there is
  // one, else the data.
  template <typename OnData, typename OnError, typename OnLoading>
  decltype(auto) when(OnData&& onData, OnError&& onError, OnLoading&& onLoading) const {
    if (loading_ && !value_ && !error_) return onLoading();
    if (error_) return onError(error_, errorMessage());
    return onData(*value_);
  }

  // The same value, loading again.
  AsyncValue asLoading() const {
    AsyncValue result = *this;
    result.loading_ = true;
    return result;
  }
  // A failure that keeps the previous value.
  AsyncValue withError(std::exception_ptr error) const {
    AsyncValue result = *this;
    result.loading_ = false;
    result.error_ = std::move(error);
    return result;
  }

 private:
  bool loading_ = true;
  std::shared_ptr<const T> value_;
  std::exception_ptr error_;
};

}  // namespace state
