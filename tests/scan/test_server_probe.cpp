#include "app/main_window.h"

#include "game_server_stub.h"
#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <ostream>

// Game servers of this test live on 127.0.0.1 and 127.0.0.20 to 127.0.0.29.
namespace {

using scantest::GameServerStub;
using scantest::makeReply;

class ServerProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setEndProcess([](int) {});
    }

    QStringList rowTexts(int column = 0) const
    {
        QStringList texts;
        for (int i = 0; i < window.lstGames->topLevelItemCount(); ++i)
            texts << window.lstGames->topLevelItem(i)->text(column);
        return texts;
    }

    double secondsToProbe(const QString &address)
    {
        QElapsedTimer clock;
        clock.start();
        window.Probe(address);
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }

    frmMain window;
};

TEST_F(ServerProbeTest, SendsTheNineByteQueryAsOneDatagram)
{
    GameServerStub server(QStringLiteral("127.0.0.20"));
    ASSERT_TRUE(server.isListening());

    const double seconds = secondsToProbe(QStringLiteral("127.0.0.20"));

    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received().first().data, QByteArray::fromHex("020000200000000000"));
    EXPECT_EQ(window.lblStatus->text(), "Probeing...127.0.0.20");
    EXPECT_GE(seconds, 0.2f);
    EXPECT_EQ(window.WSProbe->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(window.lstGames->topLevelItemCount(), 0);
}

TEST_F(ServerProbeTest, ReplyBecomesARowWithEveryColumn)
{
    GameServerStub server(QStringLiteral("127.0.0.21"));
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("Abcde", "Team <b>CTF</b>", "Can\xe9yon", 0xFF, 0x00)});

    window.Probe(QStringLiteral("127.0.0.21"));

    ASSERT_EQ(window.lstGames->topLevelItemCount(), 1);
    const QTreeWidgetItem *row = window.lstGames->topLevelItem(0);
    EXPECT_EQ(row->text(0), "127.0.0.21");
    EXPECT_EQ(row->data(0, frmMain::TagRole).toString(), "127.0.0.21");
    EXPECT_EQ(row->text(1), QStringLiteral("Abcde") + QString(27, QChar(0)));
    EXPECT_EQ(row->text(2), QStringLiteral("Team <b>CTF</b>") + QString(17, QChar(0)));
    EXPECT_EQ(row->text(3), QString::fromUtf8("Can\u00e9yon") + QString(25, QChar(0)));
    EXPECT_EQ(row->text(4), "255");
    EXPECT_EQ(row->text(5), "0");

    // The list shows the texts without their padding, and markup as the characters it is.
    auto *delegate = qobject_cast<QStyledItemDelegate *>(window.lstGames->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(row->data(1, Qt::DisplayRole), QLocale()), "Abcde");
    EXPECT_EQ(delegate->displayText(row->data(2, Qt::DisplayRole), QLocale()), "Team <b>CTF</b>");
    EXPECT_EQ(delegate->displayText(row->data(4, Qt::DisplayRole), QLocale()), "255");
}

struct RepliesCase {
    const char *name;
    QList<QByteArray> replies;
    QStringList names; // of the rows that come of them
};

void PrintTo(const RepliesCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeReplies : public ServerProbeTest, public ::testing::WithParamInterface<RepliesCase> {};

TEST_P(ProbeReplies, FirstDatagramDecides)
{
    GameServerStub server(QStringLiteral("127.0.0.22"));
    ASSERT_TRUE(server.isListening());
    server.answerWith(GetParam().replies);

    window.Probe(QStringLiteral("127.0.0.22"));

    ASSERT_EQ(server.repliesSent(), GetParam().replies.size());
    QStringList names;
    for (const QString &name : rowTexts(1))
        names << QString(name).remove(QChar(0));
    EXPECT_EQ(names, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ProbeReplies,
    ::testing::Values(
        RepliesCase{"Short160", {makeReply("one", "m", "l", 1, 2, 160)}, {}},
        RepliesCase{"Exactly161", {makeReply("one", "m", "l", 1, 2, 161)}, {}},
        RepliesCase{"TwoFull",
                    {makeReply("one", "m", "l", 1, 2), makeReply("two", "m", "l", 1, 2)},
                    {"one"}},
        RepliesCase{"ShortThenFull",
                    {makeReply("one", "m", "l", 1, 2, 160), makeReply("two", "m", "l", 1, 2)},
                    {}},
        RepliesCase{"EmptyThenFull", {QByteArray(), makeReply("two", "m", "l", 1, 2)}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServerProbeTest, OnlyRepliesWithinTheWaitAreShown)
{
    GameServerStub server(QStringLiteral("127.0.0.23"));
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("in time", "m", "l", 1, 2)}, 20);
    window.Probe(QStringLiteral("127.0.0.23"));
    ASSERT_EQ(rowTexts(), QStringList{"127.0.0.23"});

    server.answerWith({makeReply("late", "m", "l", 1, 2)}, 350);
    window.Probe(QStringLiteral("127.0.0.23"));
    QTRY_COMPARE_WITH_TIMEOUT(server.repliesSent(), 2, 5000);
    // Nothing listens for it any more; give a datagram that got through every chance to show.
    QTest::qWait(100);
    EXPECT_EQ(rowTexts(), QStringList{"127.0.0.23"});
}

TEST_F(ServerProbeTest, DatagramsFromAnyoneButTheServerAreIgnored)
{
    GameServerStub server(QStringLiteral("127.0.0.24"));
    GameServerStub stranger(QStringLiteral("127.0.0.25"));
    QUdpSocket otherPort;
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(stranger.isListening());
    ASSERT_TRUE(otherPort.bind(QHostAddress(QStringLiteral("127.0.0.24")), 0));
    // Both answer the probe's socket before the server does: another address, the server's
    // address from another port.
    server.onQuery([&](const GameServerStub::Received &query) {
        stranger.send(makeReply("stranger", "m", "l", 1, 2), query.from, query.fromPort);
        otherPort.writeDatagram(makeReply("other port", "m", "l", 1, 2), query.from,
                                query.fromPort);
    });
    server.answerWith({makeReply("server", "m", "l", 1, 2)});

    window.Probe(QStringLiteral("127.0.0.24"));

    ASSERT_EQ(server.repliesSent(), 1);
    ASSERT_EQ(rowTexts(), QStringList{"127.0.0.24"});
    EXPECT_EQ(QString(rowTexts(1).first()).remove(QChar(0)), "server");
}

TEST_F(ServerProbeTest, HostNameGivesItsDottedAddress)
{
    GameServerStub server(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(server.isListening());
    server.answerWith({makeReply("local", "m", "l", 1, 2)});

    window.Probe(QStringLiteral("localhost"));

    EXPECT_EQ(window.lblStatus->text(), "Probeing...localhost");
    ASSERT_EQ(rowTexts(), QStringList{"127.0.0.1"});
    EXPECT_EQ(window.lstGames->topLevelItem(0)->data(0, frmMain::TagRole).toString(), "127.0.0.1");
}

struct NothingToSendCase {
    const char *name;
    QString address;
};

void PrintTo(const NothingToSendCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProbeWithoutAddress : public ServerProbeTest,
                            public ::testing::WithParamInterface<NothingToSendCase> {};

TEST_P(ProbeWithoutAddress, SendsNothingAndStillWaits)
{
    const double seconds = secondsToProbe(GetParam().address);

    EXPECT_GE(seconds, 0.2f);
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Probeing...") + GetParam().address);
    EXPECT_EQ(window.WSProbe->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(window.lstGames->topLevelItemCount(), 0);
}

// None of these reaches the resolver: the game speaks IPv4, and a tab is no host name.
INSTANTIATE_TEST_SUITE_P(Addresses, ProbeWithoutAddress,
                         ::testing::Values(NothingToSendCase{"Empty", QString()},
                                           NothingToSendCase{"Tab", QStringLiteral("\t")},
                                           NothingToSendCase{"InnerSpace",
                                                             QStringLiteral("127.0.0.26 x")},
                                           NothingToSendCase{"IPv6Only", QStringLiteral("::1")}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
