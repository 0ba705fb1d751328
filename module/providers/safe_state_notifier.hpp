#pragma once
// The base of the module's state holders: a holder that stays usable after the container disposed it.
// A state given after disposal is stored and read back, and nobody is notified, so work that finishes
// late (a load, an upload) may still set and read it.

#include "state/state_notifier.hpp"

template <typename S>
using SafeStateNotifier = state::SafeStateNotifier<S>;
