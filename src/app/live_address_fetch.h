#pragma once

#include "text.h"

// The live-address fetch: the page address in 编辑框_地址栏 becomes the stream address in
// 透明标签6. on_fetch_click is in handlers.h.

/// The whole request URL, with "VID" (once) where the live id goes. Its query holds the
/// body JSON as it stands, not percent-encoded.
Text live_request_template();
/// The extra request header lines sent with it, byte for byte (two of them empty).
Text live_request_headers();

/// Thread entry: runs fetch_live_address.
void fetch_thread();
/// Asks the live-broadcast API for the stream address of the broadcast whose page address
/// the address box holds and writes it into the address label: the H5 address when it
/// contains "m3u8", else the video address when it does, else the empty text. Tells the
/// user nothing else, whatever fails.
void fetch_live_address();
