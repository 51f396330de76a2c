#pragma once

#include <string>

#include "unique_descriptor.h"

/// A socket listening on 127.0.0.1 at `port` (a free one for 0) with room for `backlog`
/// connections in its accept queue; not open when it cannot listen there.
UniqueDescriptor listen_loopback(int port = 0, int backlog = 64);

/// The port that socket `fd` is bound to; 0 when it cannot be asked.
int local_port(int fd);

/// A socket connected to 127.0.0.1 at `port`; not open when the connect fails.
UniqueDescriptor connect_loopback(int port);

/// Sends all of `data` on socket `fd`, blocking as long as the peer takes to read it; false
/// when not all of it went (the peer went). Never raises SIGPIPE.
bool send_all(int fd, const std::string& data);
