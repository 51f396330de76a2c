/*
 * Builds reproducible random byte strings from a Mersenne Twister seeded with `seed`. Each string
 * gets a random length, and each byte comes from a kind roll that picks either a fixed high byte,
 * a byte in 0x81-0xFE, an ASCII byte from second_bytes, or a metacharacter. None of these sources
 * holds a zero byte or a digit.
 */
#include "hostile_text.h"

#include <random>
#include <string>
#include <string_view>

std::vector<Text> random_hostile_texts(std::uint32_t seed, int count) {
    constexpr std::string_view metacharacters = "\"\\$`!;\n\r'&|<>(){}[]*?#~=%^ \t-/:";
    // Bytes that are valid second bytes of a pair, and ASCII at the same time.
    constexpr std::string_view second_bytes = "@AZaz\\`|{}~_^[]";
    std::mt19937 random(seed);
    // Ten equal outcomes set the weights: 0-1 give 0x80 (20%), 2 gives 0xFF (10%), 3-5 give
    // 0x81-0xFE (30%), 6 gives a second_bytes character (10%), and 7-9 give a metacharacter (30%).
    std::uniform_int_distribution<int> kind(0, 9);
    // Both ends are inclusive, so some texts are empty and the longest have 12 bytes.
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> high(0x81, 0xFE);
    std::vector<Text> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        std::string bytes;
        for (int size = length(random); size > 0; --size) {
            switch (kind(random)) {
                case 0:
                case 1:
                    bytes += '\x80';
                    break;
                case 2:
                    bytes += '\xFF';
                    break;
                case 3:
                case 4:
                case 5:
                    bytes += static_cast<char>(high(random));
                    break;
                case 6:
                    bytes += second_bytes[random() % second_bytes.size()];
                    break;
                default:
                    bytes += metacharacters[random() % metacharacters.size()];
                    break;
            }
        }
        texts.emplace_back(bytes);
    }
    return texts;
}
