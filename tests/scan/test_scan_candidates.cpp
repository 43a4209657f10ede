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

TEST_P(FileCandidate, TrimsSpacesOnlyAndSkipsComments)
{
    EXPECT_EQ(scan::fileCandidate(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FileCandidate,
    ::testing::Values(
        TextCase{"Address", QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1")},
        TextCase{"Empty", QString(), QString()},
        TextCase{"ThreeSpaces", QStringLiteral("   "), QString()},
        TextCase{"SpacesAround", QStringLiteral("  10.0.0.2  "), QStringLiteral("10.0.0.2")},
        // A tab is not a space: the line is probed as it stands.
        TextCase{"Tab", QStringLiteral("\t"), QStringLiteral("\t")},
        TextCase{"TabInsideSpaces", QStringLiteral(" \tgame.host\t "),
                 QStringLiteral("\tgame.host\t")},
        // A line that begins with "#", spaces aside, is a comment.
        TextCase{"Comment", QStringLiteral("# old server"), QString()},
        TextCase{"CommentAfterSpaces", QStringLiteral("   #10.0.0.3"), QString()},
        TextCase{"LoneHash", QStringLiteral("#"), QString()},
        TextCase{"HashAfterTheAddressStays", QStringLiteral("10.0.0.4 # mine"),
                 QStringLiteral("10.0.0.4 # mine")},
        TextCase{"TabThenHashIsNoComment", QStringLiteral("\t# x"), QStringLiteral("\t# x")}),
    [](const auto &info) { return std::string(info.param.name); });

class NicknameOf : public ::testing::TestWithParam<TextCase> {};

TEST_P(NicknameOf, DropsTheRankMarksInFront)
{
    EXPECT_EQ(scan::nicknameOf(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, NicknameOf,
    ::testing::Values(TextCase{"Plain", QStringLiteral("ace"), QStringLiteral("ace")},
                      TextCase{"Operator", QStringLiteral("@ace"), QStringLiteral("ace")},
                      TextCase{"Voice", QStringLiteral("+ace"), QStringLiteral("ace")},
                      TextCase{"HalfOperator", QStringLiteral("%ace"), QStringLiteral("ace")},
                      TextCase{"Admin", QStringLiteral("&ace"), QStringLiteral("ace")},
                      TextCase{"Owner", QStringLiteral("~ace"), QStringLiteral("ace")},
                      TextCase{"SeveralMarks", QStringLiteral("@+ace"), QStringLiteral("ace")},
                      TextCase{"SpacesAround", QStringLiteral("  +ace  "), QStringLiteral("ace")},
                      // Only the marks in front: the rest of the name is the name.
                      TextCase{"MarksInsideStay", QStringLiteral("@a+ce@"),
                               QStringLiteral("a+ce@")},
                      TextCase{"Empty", QString(), QString()},
                      TextCase{"OnlyMarks", QStringLiteral("@+"), QString()},
                      TextCase{"TabStays", QStringLiteral("\tace"), QStringLiteral("\tace")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChannelWhoRequest, AsksForTheWholeLobbyInOneLine)
{
    EXPECT_EQ(scan::channelWhoRequest(), "WHO #skirmora");
}

struct ListCase {
    const char *name;
    QStringList in;
    QStringList out;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class DistinctCandidates : public ::testing::TestWithParam<ListCase> {};

TEST_P(DistinctCandidates, EachOnceInTheOrderFirstMet)
{
    EXPECT_EQ(scan::distinctCandidates(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DistinctCandidates,
    ::testing::Values(ListCase{"Empty", {}, {}},
                      ListCase{"AllDifferent", {"10.0.0.2", "10.0.0.1"}, {"10.0.0.2", "10.0.0.1"}},
                      ListCase{"Repeats", {"a", "b", "a", "c", "b", "a"}, {"a", "b", "c"}},
                      ListCase{"EmptyPiecesAreNoAddress", {"", "a", "", "b", ""}, {"a", "b"}},
                      // Host names are the same host whatever their case; the first spelling stays.
                      ListCase{"CaseOfHostNames",
                               {"Game.Example", "game.example", "GAME.EXAMPLE"},
                               {"Game.Example"}},
                      // Only the exact text is the same address: no lookups, no trimming here.
                      ListCase{"NearMissesStay",
                               {"10.0.0.1", "10.0.0.01", "\t10.0.0.1"},
                               {"10.0.0.1", "10.0.0.01", "\t10.0.0.1"}}),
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
