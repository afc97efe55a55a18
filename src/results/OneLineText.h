#pragma once

#include <string>
#include <string_view>

// A text the user typed (a file name, the conduction type), made safe to write into one line of a
// file's header: every control character, and the Unicode line and paragraph separators that
// some readers split lines on (U+0085, U+2028, U+2029 in UTF-8), becomes one space. So each header
// line stays one line with its comment mark, and no typed text can pass for a data row.
std::string OneLineText(std::string_view typed);
