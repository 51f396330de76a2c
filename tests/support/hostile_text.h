#pragma once

#include <cstdint>
#include <vector>

#include "text.h"

/// `count` random code page 936 byte strings (no zero byte) for checking that an escaper and
/// its reader agree: weighted towards "€" (0x80), lead bytes 0x81-0xFE followed by anything,
/// and the characters that quoting rules give a meaning (" \ $ ` ! ; line feed and more).
/// The same `seed` gives the same strings; they hold no digit, so that markers made of
/// digits around a value never occur inside one.
std::vector<Text> random_hostile_texts(std::uint32_t seed, int count);
