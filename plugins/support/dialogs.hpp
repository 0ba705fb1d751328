#pragma once
// The desktop's file chooser, run without blocking the main loop. Shared by the file dialog service and
// the printing service's save-as.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "support/native_service.hpp"

namespace plugins {

struct ChooserRequest {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  std::optional<std::string> suggestedName;  // save only
  std::optional<std::string> initialDirectory;
  std::optional<std::string> confirmButtonText;
  bool multiple = false;
  // {label, extensions, mimeTypes} groups, as the module sends them in "acceptedTypeGroups".
  json typeGroups = json::array();
};

// Reads the common dialog arguments of a channel call.
ChooserRequest chooserRequest(const json& arguments, GtkFileChooserAction action, const std::string& defaultTitle);

// The chosen paths; empty when the user cancelled.
async::Task<std::vector<std::string>> runChooser(ChooserRequest request, GtkWindow* parent);

// Writes `bytes` to `path` (replacing the file in one step); fails with "write-failed".
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace plugins
