#pragma once
// The photo of a profile: one picture chosen through the image picker (scaled down to a largest width, a
// JPEG of the given quality), kept in the application-support folder.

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
};
