#pragma once

#include <string>
#include <vector>

// Reading the program's CSV files back in tests.

// The parts of a text between separators; a text without any is one part.
std::vector<std::string> Split(const std::string& text, char separator);

// A CSV text's header and the rows below it, each split into its cells, after the comment lines
// ("# ") it opens with (into `comments`, without their mark, when asked). The text must end with a
// line end and hold no comment line among its rows (test failures otherwise).
std::vector<std::vector<std::string>> CsvRows(const std::string& text, std::string* header,
                                              std::vector<std::string>* comments = nullptr);

// A cell as the long double it holds; a cell with anything after the number fails the test.
long double ReadReal(const std::string& cell);

// Whether two long doubles hold the same 80 bits (the padding is not part of the value).
bool SameBits(long double a, long double b);
// Whether two profiles have the same size and every element the same 80 bits.
bool SameBits(const std::vector<long double>& a, const std::vector<long double>& b);
