/*
 * Copies typed text with one space in place of each byte below 0x20, each 0x7F and each of the
 * two- and three-byte sequences tested below, so "a\nb" becomes "a b" and the result fits on one
 * line.
 */
#include "results/OneLineText.h"

std::string OneLineText(std::string_view typed) {
    std::string text;
    text.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(typed[i]);
        if (c < 0x20 || c == 0x7F) {
            text += ' ';
        } else if (c == 0xC2 && i + 1 < typed.size() &&
                   static_cast<unsigned char>(typed[i + 1]) == 0x85) {
            text += ' ';
            // Skips the sequence's remaining bytes so they are not copied after the space.
            i += 1;
        } else if (c == 0xE2 && i + 2 < typed.size() &&
                   static_cast<unsigned char>(typed[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(typed[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(typed[i + 2]) == 0xA9)) {
            text += ' ';
            i += 2;
        } else {
            text += typed[i];
        }
    }
    return text;
}
