#pragma once
// The photo of a profile: one picture chosen in the file dialog, scaled down to a largest width and saved
// again as a JPEG of the given quality in the application-support folder, off the UI thread.

#include <optional>
#include <string>

#include "async/task.hpp"

struct PhotoPickOptions {
  int maxWidth = 1200;
  int quality = 88;
};

class ProfilePhotoPicker {
 public:
  // The saved JPEG's path; none when the dialog was cancelled. A file that is no picture fails with a
  // readable message.
  static async::Task<std::optional<std::string>> pick(PhotoPickOptions options = {});
  // The same for a file already chosen.
  static async::Task<std::string> prepare(std::string file, PhotoPickOptions options = {});
};
