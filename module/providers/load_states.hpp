#pragma once
// The state of a holder whose load or write has begun: `isLoading` set and the last `error` cleared, every
// other field as it was. `S` has `isLoading` and an optional `error`.
//
//   setState(loadingState(state()));

template <typename S>
S loadingState(S state) {
  state.isLoading = true;
  state.error.reset();
  return state;
}
