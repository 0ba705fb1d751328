#pragma once
// What a settings section shows when its read failed: a red box saying these settings cannot be saved yet,
// why, and "Refresh" (key `<key>-refresh`), which reads them again.

#include <functional>
#include <string>

#include "ui/ui.hpp"

ui::Node settingsLoadFailure(ui::BuildContext& context, const std::string& key, const std::string& text, std::function<void()> refresh);
