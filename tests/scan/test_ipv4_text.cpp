/*
 * Holds the text-to-address and address-to-text functions of the scan against Qt's own results. A
 * table of named texts fixes the expected number for each form and compares both readers with it.
 * A sweep then has no expected values at all: it feeds generated texts to the two readers and
 * collects those on which they disagree. The way back, from number to dotted text, is compared
 * with QHostAddress. The random parts use fixed seeds, so a failure comes back on the next run.
 */
#include "scan/ipv4_text.h"

#include "support/qt_ipv4_reading.h"
#include "support/qt_printers.h"

#include <QHostAddress>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// The scan reads addresses without Qt Network; what it reads must be what the sockets read.
namespace {

using testsupport::qtIpv4Reading;

struct TextCase {
    const char *name;
    QString text;
    std::optional<quint32> ipv4;
};

// GoogleTest finds this by its name and the argument's namespace, and prints the case's name where
// it would otherwise dump the struct's bytes.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class Ipv4FromText : public ::testing::TestWithParam<TextCase> {};

TEST_P(Ipv4FromText, ReadsAsTheSocketsRead)
{
    EXPECT_EQ(scan::ipv4FromText(GetParam().text), GetParam().ipv4);
    // Checks the table itself: if this line alone fails, the expected value is not what Qt reads,
    // and the scan's reader agrees with the table.
    EXPECT_EQ(qtIpv4Reading(GetParam().text), GetParam().ipv4);
}

// The first number is the highest byte: 127 * 2^24 + 1 = 2130706433, the value the one-number case
// spells in decimal.
constexpr quint32 Loopback = 0x7f000001;

// The zero is added as a QChar because fromLatin1 stops at the first zero byte of a C string.
QString withZero(const char *before, const QString &after)
{
    return QString::fromLatin1(before) + QChar(0) + after;
}

// With fewer than four numbers the last one fills the bytes left: "127.1" is 127 and then 1 in
// three bytes, so 16777216 (2^24) is one too many there. After "::ffff:" the dotted part is
// stricter, and neither octal nor a short form is taken. The names become test name suffixes, so
// each must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, Ipv4FromText,
    ::testing::Values(
        TextCase{"Dotted", QStringLiteral("127.0.0.1"), Loopback},
        TextCase{"Highest", QStringLiteral("255.255.255.255"), 0xffffffff},
        TextCase{"Zero", QStringLiteral("0.0.0.0"), 0},
        TextCase{"ThreeNumbers", QStringLiteral("127.0.1"), Loopback},
        TextCase{"TwoNumbers", QStringLiteral("127.1"), Loopback},
        TextCase{"OneNumber", QStringLiteral("2130706433"), Loopback},
        TextCase{"Hex", QStringLiteral("0x7F.0.0.0x1"), Loopback},
        TextCase{"HexWhole", QStringLiteral("0x7f000001"), Loopback},
        TextCase{"Octal", QStringLiteral("0177.0.0.01"), Loopback},
        TextCase{"Binary", QStringLiteral("0b1111111.0.0.1"), Loopback},
        TextCase{"PlusAndInnerSpace", QStringLiteral("+127.\t0.+0.1"), Loopback},
        TextCase{"WhiteSpaceAround", QStringLiteral("\r\n 127.0.0.1 \t"), Loopback},
        TextCase{"UnicodeSpaceAround", QString::fromUtf8("127.0.0.1\u00a0"), Loopback},
        TextCase{"ZeroEndsIt", withZero("127.0.0.1", QStringLiteral("junk")), Loopback},
        TextCase{"NotAsciiAfterZero", withZero("127.0.0.1", QString::fromUtf8("\u00e9")),
                 std::nullopt},
        TextCase{"ByteOverflows", QStringLiteral("256.0.0.1"), std::nullopt},
        TextCase{"LastOverflows", QStringLiteral("127.16777216"), std::nullopt},
        TextCase{"WholeOverflows", QStringLiteral("4294967296"), std::nullopt},
        TextCase{"NotOctal", QStringLiteral("08.0.0.1"), std::nullopt},
        TextCase{"BarePrefix", QStringLiteral("0x.0.0.1"), std::nullopt},
        TextCase{"Minus", QStringLiteral("-0.0.0.1"), std::nullopt},
        TextCase{"FiveNumbers", QStringLiteral("1.2.3.4.5"), std::nullopt},
        TextCase{"TrailingDot", QStringLiteral("1.2.3."), std::nullopt},
        TextCase{"InnerWord", QStringLiteral("127.0.0.1 x"), std::nullopt},
        TextCase{"WithPort", QStringLiteral("127.0.0.1:19400"), std::nullopt},
        TextCase{"HostName", QStringLiteral("localhost"), std::nullopt},
        TextCase{"Empty", QString(), std::nullopt},
        TextCase{"Mapped", QStringLiteral("::ffff:127.0.0.1"), Loopback},
        TextCase{"MappedInHex", QStringLiteral("0:0:0:0:0:FFFF:7f00:1"), Loopback},
        TextCase{"MappedWithScope", QStringLiteral("::ffff:127.0.0.1%eth0"), Loopback},
        TextCase{"MappedNotOctal", QStringLiteral("::ffff:0177.0.0.1"), std::nullopt},
        TextCase{"MappedShort", QStringLiteral("::ffff:127.1"), std::nullopt},
        TextCase{"Unspecified", QStringLiteral("::"), 0},
        TextCase{"IPv6Loopback", QStringLiteral("::1"), std::nullopt},
        TextCase{"Compatible", QStringLiteral("::127.0.0.1"), std::nullopt},
        TextCase{"IPv6", QStringLiteral("fe80::1"), std::nullopt},
        TextCase{"TwoDoubleColons", QStringLiteral("::ffff::1"), std::nullopt},
        TextCase{"LongGroup", QStringLiteral("::0ffff:127.0.0.1"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Every text of up to five characters from those that matter, and many longer ones made of the
// pieces addresses are made of: the same reading as Qt's, or the first texts that differ.
TEST(Ipv4FromText, AgreesWithTheSocketsOnManyTexts)
{
    QStringList differ;
    qint64 checked = 0;
    const auto check = [&](const QString &text) {
        ++checked;
        // Two empty readings are equal, so a text that only one side takes for an address counts
        // as a difference too. The list stops at ten to keep the failure message short.
        if (scan::ipv4FromText(text) != qtIpv4Reading(text) && differ.size() < 10)
            differ << text;
    };
    const QString letters = QStringLiteral("017fxb.: +%-");
    const qsizetype count = letters.size();
    qint64 texts = 1;
    // texts is count to the power of length: 1 for the empty text, then 12, 144 and so on up to
    // 248832 for five characters.
    for (int length = 0; length <= 5; ++length, texts *= count) {
        for (qint64 n = 0; n < texts; ++n) {
            QString text;
            // n is read as a number in base 12, lowest digit first: for length 2, n = 14 gives
            // digits 2 and 1, the text "71". Each n below texts therefore gives a different text.
            for (qint64 rest = n, i = 0; i < length; ++i, rest /= count)
                text += letters.at(rest % count);
            check(text);
        }
    }
    // Pieces on both sides of a limit, such as 255 and 256 or "ffff" and "fffff", let the joined
    // texts land just inside and just outside what is valid.
    const QStringList pieces = {"0",
                                "00",
                                "1",
                                "127",
                                "255",
                                "256",
                                "0x7f",
                                "0XFF",
                                "0b1",
                                "ffff",
                                "FFFF",
                                "fffff",
                                "7f00",
                                "4294967295",
                                "08",
                                "011",
                                "+1",
                                " 1",
                                "-1",
                                "::",
                                ":",
                                ".",
                                "%eth0",
                                "\t",
                                "1.2.3.4",
                                "::ffff:",
                                "0.0.0.0",
                                "g",
                                QString(QChar(0)),
                                QString(QChar(0xa0)),
                                QString(QChar(0xe9))};
    QRandomGenerator random(20);
    for (int i = 0; i < 300000; ++i) {
        QString text;
        // The upper bound is exclusive, so a text has 1 to 11 pieces.
        for (int n = random.bounded(1, 12); n > 0; --n)
            text += pieces.at(random.bounded(pieces.size()));
        check(text);
        // Random pieces seldom begin with a whole mapped prefix, so each text is also tried behind
        // one to reach the reading of what follows it.
        check(QStringLiteral("::ffff:") + text);
    }
    // The streamed part is evaluated only when the check fails, so first() is never called on an
    // empty list.
    EXPECT_TRUE(differ.isEmpty()) << differ.size() << " of " << checked << " texts read otherwise, "
                                  << "the first: " << ::testing::PrintToString(differ.first());
}

TEST(Ipv4Text, DottedAsTheSocketsWriteIt)
{
    QRandomGenerator random(4);
    QList<quint32> addresses = {0, 1, 0x7f000001, 0x0a00ff10, 0xffffffff};
    for (int i = 0; i < 1000; ++i)
        addresses << random.generate();
    for (const quint32 address : addresses)
        EXPECT_EQ(scan::ipv4Text(address), QHostAddress(address).toString()) << address;
}

} // namespace
