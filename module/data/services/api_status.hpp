#pragma once
// What an answer's status says of the request.

// A status of the 2xx range: the server did what was asked.
inline bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }
