#pragma once
// What a write says once it went through: what was done, or, when it was taken while the server was out of
// reach (offline, or its answer lost) and waits on the device to be sent, that it is kept there. A write
// that waits is never said as done.

#include <string>

// What a write kept on the device says in place of its success.
inline constexpr const char* kSavedOnThisDevice = "Saved on this device. It will sync when you are back online.";

// `done`, or, when the write waits on the device (`kept`), that it is kept there.
inline std::string savedOrKeptText(bool kept, const std::string& done) { return kept ? std::string(kSavedOnThisDevice) : done; }
