#pragma once
// The farms an expense can be booked to: (id, name) of each farm of the current business when one of its
// switched-on modules is an agribusiness module, else none and no request. Made anew for a new business
// and whenever the set of switched-on modules changes; kept while both stay the same.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "state/provider.hpp"

using ExpenseFarms = std::vector<std::pair<std::int64_t, std::string>>;

extern const state::FutureProvider<ExpenseFarms> _expenseFarmsProvider;
