#pragma once
// The screens registered so far (screen_registry.hpp), for the checks that every one is reached by a route.

#include <string_view>
#include <vector>

#include "screens/shared/screen_request.hpp"

struct ScreenRegistrationInfo {
  ScreenModule module;
  std::string_view name;
};

// Every registration as it stands, in the order they were made.
std::vector<ScreenRegistrationInfo> registeredScreens();
