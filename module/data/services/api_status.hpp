#pragma once
// What an answer's status says of the request.

// A status of the 2xx range: the server did what was asked.
inline bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }

// A 502, 503 or 504: a gateway's answer that the server is out of reach, never the server's own refusal.
inline bool isUnreachableStatus(int status) { return status == 502 || status == 503 || status == 504; }
