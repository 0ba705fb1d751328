#pragma once
// The one failure type of the documents library: its message is meant for the user.

#include <stdexcept>
#include <string>

namespace docs {

class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace docs
