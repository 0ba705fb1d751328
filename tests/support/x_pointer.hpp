#pragma once
// Input through the X server's test extension: the server delivers it as it would a real mouse's and
// keyboard's, to the deepest window under the pointer, with the grabs a press makes.

#include <string>

namespace support {

// Starts an X server of the process's own and points DISPLAY at it, once, before GTK opens its display:
// input faked on a display the other tests share would go to whichever of their windows is on top.
// Returns false when the server cannot be started.
bool usePrivateXServer();

// Moves the pointer to a point of the screen.
void xMoveTo(int x, int y);
// Presses or releases a button where the pointer is.
void xButton(int button, bool press);
// Presses and releases the keys that type `text` (digits and lower-case letters).
void xType(const std::string& text);

}  // namespace support
