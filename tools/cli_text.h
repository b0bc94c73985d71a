#pragma once
// Text layout for parents-cli's tables: widths in terminal columns (a
// Hangul syllable, or any other character of three or more UTF-8 bytes, is
// two columns wide) and durations that say their unit.
#include <string>

namespace cli {

size_t displayColumns(const std::string& text);
// The text followed (padRight) or preceded (padLeft) by blanks up to
// `width` columns; a wider text is kept whole, with one blank after it.
std::string padRight(const std::string& text, size_t width);
std::string padLeft(const std::string& text, size_t width);
// "45 s", "11 min", "2 h 07 min".
std::string spokenDuration(int seconds);

}  // namespace cli
