#pragma once
// The one placeholder page: stands in for a screen that has not been built yet, titled with the route.

#include "screens/shared/screen_request.hpp"
#include "ui/node.hpp"

ui::Node placeholderPage(const ScreenRequest& request);
