#pragma once
// Web, mail, telephone and messaging links through the desktop's handlers (the launching service accepts
// only the http, https, mailto, tel and sms schemes).

#include <string>

#include "async/task.hpp"

class UrlLauncher {
 public:
  static constexpr const char* kChannel = "tavrin/url_launcher";

  // True when the link is allowed and the desktop has a handler for its scheme.
  static async::Task<bool> canLaunch(std::string url);
  // True when a handler took the link; false when it was refused or nobody took it.
  static async::Task<bool> launch(std::string url);
};
