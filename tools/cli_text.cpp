/*
 * Measures UTF-8 text in terminal columns, on which both padding functions rely, and words
 * durations.
 */
#include "tools/cli_text.h"

#include "base/IFHelper.h"

namespace cli {

size_t displayColumns(const std::string& text) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the character's length; the text must be valid UTF-8 for the steps
        // to stay on lead bytes.
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        columns += length >= 3 ? 2 : 1;
        i += length;
    }
    return columns;
}

std::string padRight(const std::string& text, size_t width) {
    const size_t columns = displayColumns(text);
    // The extra blank keeps an overlong cell apart from the next one.
    return columns >= width ? text + " " : text + std::string(width - columns, ' ');
}

std::string padLeft(const std::string& text, size_t width) {
    const size_t columns = displayColumns(text);
    return columns >= width ? text : std::string(width - columns, ' ') + text;
}

// Rounds down: 119 gives "1 min", 7620 gives "2 h 07 min".
std::string spokenDuration(int seconds) {
    if (seconds < 60) return IFHelper::format("%d s", seconds);
    const int minutes = seconds / 60;
    if (minutes < 60) return IFHelper::format("%d min", minutes);
    return IFHelper::format("%d h %02d min", minutes / 60, minutes % 60);
}

}  // namespace cli
