#pragma once

#include "text.h"

// The hosts of the live-broadcast API are build settings. lr_app leaves these two undefined:
// every program that links the fetch also links one of the host libraries that
// src/app/CMakeLists.txt makes from live_api_hosts.cpp (the program's from the LIVE_API_HOST
// and LIVE_SITE_HOST cache variables, the tests' and benchmarks' naming a local server).

/// The host that the request goes to, with ":port" after it when the setting gives one.
Text live_api_host();
/// The host of the live-broadcast site; its root address is sent as the Referer.
Text live_site_host();
