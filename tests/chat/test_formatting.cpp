/*
 * Checks chat::withoutFormatting against a table of strings, each holding a text and the words
 * that should remain of it. Gtest runs the one parameterized body once per row, so a new rule
 * needs a new row and no new code. The rows cover toggles, colours with their digits, hex colours,
 * and control characters that are not formatting and must come through.
 */
#include "chat/formatting.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

struct FormattingCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold no spaces
    // or punctuation.
    const char *name;
    QString text;
    QString shown;
};

class WithoutFormatting : public ::testing::TestWithParam<FormattingCase> {};

TEST_P(WithoutFormatting, LeavesTheWords)
{
    EXPECT_EQ(chat::withoutFormatting(GetParam().text), GetParam().shown);
}

// The literals are split after a code because a hex escape takes in every hex digit that follows:
// "\x03" "04red" is the code and then 04red, while "\x0304" would be one escape. A colour takes at
// most two digits, so code, 123 leaves 3. A comma goes only with a digit after it and a foreground
// before it: 04,12x leaves x, but 04,x leaves ,x.
INSTANTIATE_TEST_SUITE_P(
    Codes, WithoutFormatting,
    ::testing::Values(FormattingCase{"Plain", "room 101, 4,5", "room 101, 4,5"},
                      FormattingCase{"Toggles",
                                     "\x02"
                                     "b\x02 \x1di\x1d \x1fu\x1f \x16r\x16 \x1es\x1e \x11m\x11\x0f!",
                                     "b i u r s m!"},
                      FormattingCase{"Colour",
                                     "\x03"
                                     "04red\x03 and more",
                                     "red and more"},
                      FormattingCase{"ColourOnBackground",
                                     "\x03"
                                     "04,12x",
                                     "x"},
                      FormattingCase{"OneDigitEach",
                                     "\x03"
                                     "4,2x",
                                     "x"},
                      FormattingCase{"AtMostTwoDigits",
                                     "\x03"
                                     "123",
                                     "3"},
                      FormattingCase{"CommaWithoutADigitStays",
                                     "\x03"
                                     "04,x",
                                     ",x"},
                      FormattingCase{"NoForegroundNoBackground",
                                     "\x03"
                                     ",05x",
                                     ",05x"},
                      FormattingCase{"ColourAtTheEnd", "x\x03", "x"},
                      FormattingCase{"HexColour",
                                     "\x04"
                                     "FF00aa,00ff00hex\x04!",
                                     "hex!"},
                      FormattingCase{"ShortHexIsNoColour",
                                     "\x04"
                                     "FF00x",
                                     "FF00x"},
                      FormattingCase{"CtcpActionShowsItsWords",
                                     "\x01"
                                     "ACTION waves\x01",
                                     "ACTION waves"},
                      FormattingCase{"OtherControlsStay", "\x1b[0m\x07\t", "\x1b[0m\x07\t"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
