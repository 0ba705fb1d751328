#pragma once
// The reactive state container: providers, the container, refs for providers and views.
// See providers.hpp for declaring providers and container.hpp for using them.

#include "state/async_value.hpp"
#include "state/container.hpp"
#include "state/providers.hpp"
#include "state/state_notifier.hpp"
