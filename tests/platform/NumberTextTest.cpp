/*
 * Tests the program's number-text conversions. StrToFloat and StrToInt must accept plain decimal
 * text with an optional sign and surrounding spaces, and must throw ConversionError with a quoted
 * message for anything else. FloatToStr, StreamReal and FormatChartValue must each write one fixed
 * format, ChangeFileExt must swap a path's extension, and WithFullStop must end messages. Each
 * test walks a table of cases under SCOPED_TRACE, so a failure names its input. The last test
 * repeats a sample of these under a comma-decimal locale to show that writing and reading still
 * use a point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/NumberText.h"
#include "support/CommaLocale.h"

namespace {

// The expected value is a long double so that StrToFloat's extended result is compared exactly,
// with no rounding through double.
struct RealCase {
    const char* text;
    long double value;
};

TEST(StrToFloat, AcceptsTheNumbersUsersType) {
    const RealCase cases[] = {
        {"1000", 1000.0L},
        {"5E18", 5e18L},
        {"5e18", 5e18L},
        {"  5E18  ", 5e18L},
        {"-0.5", -0.5L},
        {"+1.5", 1.5L},
        {".5", 0.5L},
        {"1.", 1.0L},
        {"0.001", 0.001L},
        {"1e-3", 0.001L},
        {"1E+3", 1000.0L},
        {"-0", -0.0L},
        {"000250", 250.0L},
        // Too small to represent: the nearest extended real, not an error.
        {"1e-99999", 0.0L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const long double value = StrToFloat(c.text);
        EXPECT_EQ(value, c.value);
        // EXPECT_EQ treats -0 and +0 as equal, so the sign bit is checked on its own; this is what
        // makes the "-0" case require a negative zero.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    }
}

TEST(StrToFloat, KeepsExtendedPrecision) {
    // 0.1 as an extended real differs from the double 0.1 widened.
    EXPECT_EQ(StrToFloat("0.1"), 0.1L);
    // 0.1L and the widened double 0.1 differ in their low bits, so passing both checks shows the
    // text is not parsed through a double.
    EXPECT_NE(StrToFloat("0.1"), static_cast<long double>(0.1));
    // Beyond the range of a double, within that of an extended real.
    EXPECT_EQ(StrToFloat("1e400"), 1e400L);
    // 1e-400 lies below the smallest double subnormal, so a parse through double would give 0
    // here.
    EXPECT_EQ(StrToFloat("1e-400"), 1e-400L);
}

TEST(StrToFloat, RejectsEverythingElseWithTheProgramsMessage) {
    // Only spaces are trimmed, as "\t1" and "1\n" show. Overflow such as "1e99999" is an error,
    // unlike the underflow to 0 accepted above. Hex forms, inf, nan, suffixes, comma decimals and
    // a non-ASCII digit are all refused.
    const char* cases[] = {"",    " ",     "   ",   "1,5",     "1e",   "--1",   "0x10",
                           "inf", "nan",   "-inf",  "1e99999", "1 e5", "5E 18", "5 E18",
                           "abc", "1.2.3", ".",     "+",       "-",    "e5",    "\t1",
                           "1\n", "1e+",   "0x1p3", "1f",      "1d",   "١"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // If no exception is thrown, ADD_FAILURE records it; any exception other than
        // ConversionError escapes and fails the test.
        try {
            StrToFloat(text);
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(StrToInt, AcceptsDecimalIntegersInThe32BitRange) {
    // INT32_MIN is taken from numeric_limits because the literal 2147483648 does not fit in an int
    // before it is negated.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"10000", 10000},
        {" -5 ", -5},
        {"+7", 7},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StrToInt(text), value);
    }
}

TEST(StrToInt, RejectsEverythingElseWithTheProgramsMessage) {
    // Each end of the range is tested one past its limit, along with forms that are not plain
    // decimal integers.
    const char* cases[] = {"",    " ",   "2147483648", "-2147483649", "99999999999999999999",
                           "1.5", "1e4", "0x10",       "$10",         "1 0",
                           "ten", "+",   "--1"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// At most 15 significant digits, with a capital E and no plus sign or leading exponent zeros. The
// switch to exponent form happens between 1E-5 and 0.0001 at the small end and between
// 999999999999999 and 1E15 at the large end. For example, 1/3 gives fifteen 3s, and
// 12345678901234567 gives 1.23456789012346E16. Negative zero writes as "0".
TEST(FloatToStr, WritesTheGeneralRealFormat) {
    const std::pair<double, const char*> cases[] = {
        {5e18, "5E18"},
        {0.00001, "1E-5"},
        {0.0001, "0.0001"},
        {1.6021e-19, "1.6021E-19"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {9.999999999999999e14, "1E15"},  // rounds up to 16 digits before the integer part
        {1e14, "100000000000000"},
        {0.0, "0"},
        {-0.0, "0"},
        {1000.0, "1000"},
        {1000.0000000000001, "1000"},
        {0.001, "0.001"},
        {0.00099999999999999999, "0.001"},
        {0.25, "0.25"},
        {-1.2, "-1.2"},
        {100.0, "100"},
        {123456.789, "123456.789"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {-2.5e-7, "-2.5E-7"},
        {12345678901234567.0, "1.23456789012346E16"},
        {0.003, "0.003"},
        {1e-3 / 3, "0.000333333333333333"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FloatToStr(value), text);
    }
}

// Six significant digits, as in %g: lowercase e, a sign, and at least two exponent digits, so
// 0.00001 gives "1e-05" and -245.699123 gives "-245.699".
TEST(StreamReal, WritesWhatADefaultStreamWrites) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {999.0, "999"},
        {0.99876543, "0.998765"},
        {0.00001, "1e-05"},
        {1500000.0, "1.5e+06"},
        {-12.3456789, "-12.3457"},
        {-10.0, "-10"},
        {1e6, "1e+06"},
        {123456.0, "123456"},
        {0.0001, "0.0001"},
        {2.0, "2"},
        {-245.699123, "-245.699"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StreamReal(value), text);
    }
}

// Only a dot in the last path component counts: "old.dir/run" gains an extension and "run.tar.gz"
// loses only ".gz". An existing extension is replaced whatever its case. A leading dot counts as
// an extension, so ".profile" becomes ".BB", and a path ending in a slash gets ".BB" as its whole
// name.
TEST(ChangeFileExt, ReplacesOrAppendsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"run.txt", "run.BB"},
        {"run", "run.BB"},
        {"run.bb", "run.BB"},
        {"run.BB", "run.BB"},
        {"old.dir/run", "old.dir/run.BB"},
        {"/data/a.b/run.tar.gz", "/data/a.b/run.tar.BB"},
        {"/data/sample", "/data/sample.BB"},
        {".profile", ".BB"},
        {"dir/", "dir/.BB"},
    };
    for (const auto& [path, changed] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ChangeFileExt(path, ".BB"), changed);
    }
}

// A full stop is added only when the last character's code is above the full stop's. So 'e' and
// '2' gain one, while '.', ' ' and ')' do not, and an empty message stays empty.
TEST(WithFullStop, AppendsAFullStopAfterCharactersAboveIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"'abc' is not a valid floating point value", "'abc' is not a valid floating point value."},
        {"The thickness should be positive.", "The thickness should be positive."},
        {"ends in a space ", "ends in a space "},
        {"(in brackets)", "(in brackets)"},
        {"count 12", "count 12."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(WithFullStop(message), shown);
    }
}

TEST(FormatChartValue, GroupsThousandsAndKeepsTwoToThreeDecimals) {
    const std::pair<double, const char*> cases[] = {
        {0, "0.00"},
        {1, "1.00"},
        {0.001, "0.001"},
        {0.2, "0.20"},
        {-10, "-10.00"},
        {1234.5, "1,234.50"},
        {-1234567.125, "-1,234,567.125"},
        {999.9995, "1,000.00"},
        {0.12345, "0.123"},
        {-0.0004, "0.00"},
        {100000, "100,000.00"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FormatChartValue(value), text);
    }
}

}  // namespace

// The desktop program takes LC_NUMERIC from the user's environment; under a locale whose decimal
// separator is a comma every number must still be written and read with a point.
TEST(NumberTextInACommaLocale, WritesAndReadsTheSameTextsAsInC) {
    // The comma-decimal locale is set for the rest of this test.
    const ScopedLocale german(CommaLocale());
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%g", 1.5);
    // This guard stops the test if the locale does not really write a comma, since otherwise every
    // check below would pass without proving anything.
    ASSERT_STREQ(buffer, "1,5") << "the locale in use does not write a decimal comma";

    EXPECT_EQ(FloatToStr(1), "1");
    EXPECT_EQ(FloatToStr(300), "300");
    EXPECT_EQ(FloatToStr(0.001), "0.001");
    EXPECT_EQ(FloatToStr(5e18), "5E18");
    EXPECT_EQ(FloatToStr(1.6021e-19), "1.6021E-19");
    EXPECT_EQ(FloatToStr(-12.3456789012345678), "-12.3456789012346");
    EXPECT_EQ(StreamReal(0.99876543), "0.998765");
    EXPECT_EQ(StreamReal(1500000), "1.5e+06");
    EXPECT_EQ(StreamReal(-12.3456789), "-12.3457");
    // The thousands separator stays a comma and the decimal mark stays a point, whatever
    // LC_NUMERIC says.
    EXPECT_EQ(FormatChartValue(1234.5), "1,234.50");
    EXPECT_EQ(FormatChartValue(-0.0004), "0.00");
    EXPECT_EQ(FormatChartValue(0.5), "0.50");
    EXPECT_EQ(StrToFloat("1.5"), 1.5L);
    EXPECT_EQ(StrToFloat(" 5E18 "), 5e18L);
    // A comma is still refused even though the locale uses one.
    EXPECT_THROW(StrToFloat("1,5"), ConversionError);
    EXPECT_EQ(StrToInt("10000"), 10000);
}
