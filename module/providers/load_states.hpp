#pragma once
// The state of a holder as a load or write begins and as one fails, every other field as it was. `S` has
// `isLoading` and an optional text `error`.
//
//   setState(loadingState(state()));
//   setState(failedState(state(), async::describe(failure)));

#include <string>
#include <utility>

// `isLoading` set, the last `error` cleared.
template <typename S>
S loadingState(S state) {
  state.isLoading = true;
  state.error.reset();
  return state;
}

// `isLoading` cleared, `error` the failure's text.
template <typename S>
S failedState(S state, std::string error) {
  state.isLoading = false;
  state.error = std::move(error);
  return state;
}
