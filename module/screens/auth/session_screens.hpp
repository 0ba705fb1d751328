#pragma once
// The builder of the session's screens reached through the route table.

#include "screens/shared/screen_request.hpp"
#include "ui/node.hpp"

// The sign-in, business selection and business switcher pages; the session's other screens keep the
// placeholder page.
ui::Node buildSessionScreen(const ScreenRequest& request);
