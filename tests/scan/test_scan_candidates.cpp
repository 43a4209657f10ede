#include "scan/scan_candidates.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TextCase {
    const char *name;
    QString in;
    QString out;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileCandidate : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileCandidate, TrimsSpacesOnly)
{
    EXPECT_EQ(scan::fileCandidate(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FileCandidate,
    ::testing::Values(TextCase{"Address", QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1")},
                      TextCase{"Empty", QString(), QString()},
                      TextCase{"ThreeSpaces", QStringLiteral("   "), QString()},
                      TextCase{"SpacesAround", QStringLiteral("  10.0.0.2  "),
                               QStringLiteral("10.0.0.2")},
                      // A tab is not a space: the line is probed as it stands.
                      TextCase{"Tab", QStringLiteral("\t"), QStringLiteral("\t")},
                      TextCase{"TabInsideSpaces", QStringLiteral(" \tgame.host\t "),
                               QStringLiteral("\tgame.host\t")},
                      TextCase{"NoCommentSyntax", QStringLiteral("# old server"),
                               QStringLiteral("# old server")}),
    [](const auto &info) { return std::string(info.param.name); });

class WhoRequest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WhoRequest, AsksForTheBareName)
{
    EXPECT_EQ(scan::whoRequest(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WhoRequest,
    ::testing::Values(
        TextCase{"Plain", QStringLiteral("ace"), QStringLiteral("WHO ace")},
        TextCase{"Operator", QStringLiteral("@ace"), QStringLiteral("WHO ace")},
        TextCase{"SpacesAround", QStringLiteral("  ace  "), QStringLiteral("WHO ace")},
        TextCase{"VoiceStays", QStringLiteral("+ace"), QStringLiteral("WHO +ace")},
        TextCase{"Empty", QString(), QStringLiteral("WHO ")},
        // Every "@" goes before the trim, so spaces they held in go too.
        TextCase{"AtSignsAnywhere", QStringLiteral("@ a@ce @"), QStringLiteral("WHO ace")},
        TextCase{"OnlyAnAt", QStringLiteral("@"), QStringLiteral("WHO ")},
        TextCase{"TabStays", QStringLiteral("\tace"), QStringLiteral("WHO \tace")}),
    [](const auto &info) { return std::string(info.param.name); });

struct PiecesCase {
    const char *name;
    QString list;
    QStringList pieces;
};

void PrintTo(const PiecesCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChatHostPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(ChatHostPieces, SplitsAtEveryComma)
{
    EXPECT_EQ(scan::chatHostPieces(GetParam().list), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ChatHostPieces,
    ::testing::Values(PiecesCase{"Empty", QString(), {}},
                      PiecesCase{"TwoHosts", QStringLiteral(",alpha,beta"), {"", "alpha", "beta"}},
                      PiecesCase{"Repeats", QStringLiteral(",alpha,alpha"), {"", "alpha", "alpha"}},
                      PiecesCase{"EmptyHost", QStringLiteral(",,beta"), {"", "", "beta"}},
                      PiecesCase{"LoneComma", QStringLiteral(","), {"", ""}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
