#pragma once
// The address of the service's REST server.

#include <string>

class ApiConfig {
 public:
  // The server's base address (scheme and host, no path): the environment variable
  // "TAVRIN_API_BASE_URL" when it is set and not blank, else the address built into the program
  // (the build setting of the same name).
  static std::string getBaseUrl();
  // The address built into the program, whatever the environment says.
  static std::string builtInBaseUrl();
};
