#pragma once
// Whole-file writes that a crash or a full disk cannot leave half done: the text goes to a temporary file
// beside the target, is flushed to the disk, and only then takes the target's name. Blocking: call them on
// a worker thread, never on the UI thread.

#include <filesystem>
#include <string_view>

// Writes `text` to `file` + `temporarySuffix`, flushes it to the disk and renames it to `file`, replacing
// an older one. Throws std::runtime_error naming the file when any step fails; `file` then keeps its
// previous content (the temporary file may remain and is overwritten by the next write).
void writeFileDurably(const std::filesystem::path& file, std::string_view text, std::string_view temporarySuffix);

// Writes `text` to `file` itself and flushes it to the disk. Throws std::runtime_error when it cannot.
void writeFileFlushed(const std::filesystem::path& file, std::string_view text);
