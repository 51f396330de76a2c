#pragma once

#include "transport_response_headers.h"

/// Reads the proxy's answer that follows an interim one to CONNECT off `socket`, the proxy's,
/// into `headers`, up to the end of that answer: the library leaves it unread there, for it
/// reads a proxy's answer a byte at a time and gives up after the interim one. The whole is
/// bounded by `timeout_ms` and by the header ceiling; bytes past the answer are the
/// body of a refusal, which nobody reads.
void read_answer_after_interim(int socket, int timeout_ms, ResponseHeaders& headers);
