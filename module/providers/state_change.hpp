#pragma once
// One field of a state's change (`copyWith`): a given value is moved into the field, an absent one keeps it. A
// field that may itself be none takes a change of an optional (`std::optional<std::optional<T>>`), in which
// a given none clears it.
//
//   keepOrSet(next.isLoading, change.isLoading);

#include <utility>

template <typename T, typename Change>
void keepOrSet(T& field, Change& change) {
  if (change) field = std::move(*change);
}
