#pragma once
// Web, mail, telephone and messaging links through the desktop's handlers, never a shell (the launching
// service accepts only the http, https, mailto, tel and sms schemes). Build the links with
// core/utils/share_links.hpp (`telephoneAddress`, `mailAddress`, `whatsAppShareAddress`), which escapes
// what they carry.

#include <string>

#include "async/task.hpp"

class UrlLauncher {
 public:
  static constexpr const char* kChannel = "tavrin/url_launcher";

  // True when the link is allowed and the desktop has a handler for its scheme.
  static async::Task<bool> canLaunch(std::string url);
  // True when a handler took the link; false when it was refused, nobody took it or the service is
  // missing: the caller says that it could not be opened.
  static async::Task<bool> launch(std::string url);
};
