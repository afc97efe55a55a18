/*
 * Splits the program's CSV output back into comment lines, a header and rows of cells, and
 * compares parsed long doubles bit for bit; malformed text records gtest failures instead of
 * stopping the test.
 */
#include "support/CsvText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // When no separator remains, end is npos and substr takes the rest, so the last part is
        // always pushed: "a,,b" gives "a", "", "b", and "" gives one empty part.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::vector<std::vector<std::string>> CsvRows(const std::string& text, std::string* header,
                                              std::vector<std::string>* comments) {
    EXPECT_FALSE(text.empty());
    std::vector<std::string> lines = Split(text, '\n');
    // A text ending in a line end splits into a last empty part, which is dropped here; Split
    // never returns nothing, so back() has a part to read.
    EXPECT_EQ(lines.back(), "") << "the last line ends in a line end";
    lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && lines[first].rfind("# ", 0) == 0) {
        if (comments != nullptr) {
            comments->push_back(lines[first].substr(2));
        }
        ++first;
    }
    *header = first < lines.size() ? lines[first] : "";
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].rfind('#', 0), 0u) << "a comment line among the rows";
        rows.push_back(Split(lines[i], ','));
    }
    return rows;
}

long double ReadReal(const std::string& cell) {
    char* end = nullptr;
    const long double value = std::strtold(cell.c_str(), &end);
    EXPECT_EQ(*end, '\0') << cell;
    return value;
}

bool SameBits(long double a, long double b) {
    // Only the first 10 bytes are compared, so bytes past them never decide the result.
    return std::memcmp(&a, &b, 10) == 0;
}

bool SameBits(const std::vector<long double>& a, const std::vector<long double>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameBits(a[i], b[i])) {
            return false;
        }
    }
    return true;
}
