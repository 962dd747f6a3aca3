/*
 * Checks the conversions between doubles and plain decimal text, and the rounding of a double to a
 * 32-bit integer. The writer and the reader are first tested apart on tables of cases, then
 * chained, so that a value must come back from its own text unchanged. Reader and rounder answer
 * with an optional that is empty when they refuse, which is why the reader tests assert
 * has_value() before they look at a number.
 */
#include "window/numbertext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

using window::numberToText;
using window::roundToInt32;
using window::textToNumber;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Finite values come out without an exponent, rounded to 15 significant digits and without
// trailing zeros after the point. 57 / 265 is 0.21509433962264150..., so its fifteenth digit
// rounds up from 1 to 2. Negative zero loses its sign.
TEST(NumberToText, WritesPlainDecimalsWithFifteenSignificantDigits)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {57.0 / 265.0, "0.215094339622642"},
        {6.0 / 240.0, "0.025"},
        {50, "50"},
        {71.9, "71.9"},
        {0.5, "0.5"},
        {1e-7, "0.0000001"},
        {1e20, "100000000000000000000"},
        {291.6, "291.6"},
        {std::floor(5250.0 / 18 * 10) / 10, "291.6"},
        {-3.25, "-3.25"},
        {-2.5e-10, "-0.00000000025"},
        {0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},                           // 0.30000000000000004
        {123456789012345678.0, "123456789012346000"}, // rounded, then zeros
        {999999999999999.5, "1000000000000000"},      // the rounding carries into a new digit
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberToText(c.value), QString::fromLatin1(c.text)) << c.text;

    // The smallest subnormal: 323 zeros after the point, then 15 digits.
    EXPECT_EQ(numberToText(std::numeric_limits<double>::denorm_min()),
              QStringLiteral("0.") + QString(323, QLatin1Char('0')) +
                  QStringLiteral("494065645841247"));
}

// Digits may be absent on one side of the point but not on both: "." is refused below. The
// comparison is exact, so the reader has to reach the same double as the compiler does for the
// literal.
TEST(TextToNumber, ReadsDecimalsWithOptionalPointsSignAndBlanks)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0.5", 0.5},
        {".5", 0.5},
        {"5.", 5},
        {"-3.25", -3.25},
        {"-.5", -0.5},
        {"007", 7},
        {" \t12 \t", 12},
        {"0.215094339622642", 0.215094339622642},
        {"100000000000000000000", 1e20},
    };
    for (const auto& c : cases) {
        const auto value = textToNumber(QString::fromLatin1(c.text));
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
}

// The words numberToText writes for infinities and NaN are refused as well, so only finite values
// make the round trip. Line feeds do not count as blanks, though spaces and tabs do.
TEST(TextToNumber, RefusesAnythingElse)
{
    const char* const cases[] = {
        "",     " \t",   "abc", "1e3", "1E3",  "inf", "nan", "Infinity",
        "NaN",  "1 2",   "0,5", "+5",  "--1",  ".",   "-",   "-.",
        "1..2", "1.2.3", "5-",  "- 5", "0x10", "\n5", "5\n", "1_000",
    };
    for (const char* text : cases)
        EXPECT_FALSE(textToNumber(QString::fromLatin1(text)).has_value()) << '"' << text << '"';

    // Close to 1e400, past the largest double of about 1.8e308: overflow is refused, not turned
    // into infinity.
    EXPECT_FALSE(textToNumber(QString(400, QLatin1Char('9'))).has_value()) << "beyond double";
    EXPECT_FALSE(textToNumber(QString(QChar(0x0663))).has_value()) << "a non-ASCII digit";
    EXPECT_FALSE(textToNumber(QStringLiteral("\u00a05")).has_value()) << "a no-break space";
}

TEST(TextToNumber, ValuesBelowTheSmallestDoubleReadAsZero)
{
    // 1e-401, far below the smallest subnormal of about 4.9e-324. Underflow is accepted, unlike
    // overflow.
    const QString tiny = QStringLiteral("0.") + QString(400, QLatin1Char('0')) + '1';
    const auto positive = textToNumber(tiny);
    ASSERT_TRUE(positive.has_value());
    EXPECT_EQ(*positive, 0);
    // -0.0 == 0 holds, so only signbit shows whether the sign of the text is kept.
    EXPECT_FALSE(std::signbit(*positive));

    const auto negative = textToNumber(QLatin1Char('-') + tiny);
    ASSERT_TRUE(negative.has_value());
    EXPECT_EQ(*negative, 0);
    EXPECT_TRUE(std::signbit(*negative));
}

// Every double nearest to a decimal of at most 15 significant digits survives the trip
// through text unchanged, and the text is always plain.
TEST(NumberText, RoundTripsEveryFifteenDigitValue)
{
    std::vector<double> values = {
        0.215094339622642,
        0.025,
        71.9,
        -3.25,
        1e-7,
        1e20,
        291.6,
        0.1,
        123456789012345,
        -0.000123456789012345,
        9.99999999999999e-5,
        1.79769313486231e308,
        2.2250738585072e-308,
        4.94065645841247e-324,
        1e-300,
        1e300,
    };
    // A fixed seed repeats the same values on each run. The ranges below keep them finite and
    // nonzero: the largest possible is just under 1e305, the smallest 1e-320.
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<std::int64_t> mantissa(1, 999999999999999);
    std::uniform_int_distribution<int> exponent(-320, 290);
    for (int i = 0; i < 20000; ++i) {
        const std::string text =
            std::to_string(mantissa(random)) + 'e' + std::to_string(exponent(random));
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        values.push_back(i % 2 ? value : -value);
    }

    for (const double value : values) {
        const QString text = numberToText(value);
        ASSERT_FALSE(text.contains(QLatin1Char('e'))) << text.toStdString();
        // Trailing zeros are wrong only behind a point: "100" is fine, "0.50" is not.
        ASSERT_FALSE(text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')))
            << text.toStdString();
        const auto back = textToNumber(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        ASSERT_EQ(*back, value) << text.toStdString();
    }
}

// The limits apply to the rounded value, not to the input: 2147483647.4 still fits because it
// rounds down. 0.49999999999999994 is the largest double below 0.5; floor(value + 0.5) would give
// 1 for it, since the sum itself rounds to 1.
TEST(RoundToInt32, RoundsHalvesToEvenAndRefusesWhatDoesNotFit)
{
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        double value;
        std::optional<std::int32_t> result;
    } cases[] = {
        {0.4, 0},
        {0.49999999999999994, 0},
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-2.6, -3},
        {2147483647.0, kMax},
        {2147483647.4, kMax},
        {2147483647.5, std::nullopt}, // to even: 2147483648
        {-2147483648.5, kMin},        // to even: -2147483648
        {-2147483648.6, std::nullopt},
        {1e10, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundToInt32(c.value), c.result) << numberToText(c.value).toStdString();
}

} // namespace
