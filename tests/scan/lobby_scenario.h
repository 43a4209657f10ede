#pragma once

// The lobby as players meet it: the player who scans, in the real window with the files the
// program ships, and the other players, each hosting a game server on the address it chats from.
#include "app/main_window.h"
#include "support/form_controls.h"
#include "support/headless_dialogs.h"
#include "support/qt_printers.h"
#include "support/test_support.h"

#include "game_server_stub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace scantest {

// Loopback addresses 127.0.block.1 to 127.0.block.254 for a test's players and their game
// servers, away from the fixed 127.0.0.x addresses of the other tests. Held through a lock file
// for the test's life, so a copy of the test in another build folder waits for this one.
class AddressBlock {
public:
    explicit AddressBlock(int block)
        : m_block(block),
          m_lock(QDir::temp().filePath(QStringLiteral("doodahrix-test-127.0.%1.x.lock").arg(block)))
    {
        m_lock.setStaleLockTime(0); // stale only when its process is gone
        m_locked = m_lock.tryLock(240000);
    }

    bool isLocked() const { return m_locked; }
    // The address of player i, counted from 0.
    QString address(int i) const { return QStringLiteral("127.0.%1.%2").arg(m_block).arg(i + 1); }

private:
    int m_block;
    QLockFile m_lock;
    bool m_locked = false;
};

// The list in order, for lists whose order does not matter, such as a scan's rows.
inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A game server on the address a player chats from, answering with a row named after the player.
inline std::unique_ptr<GameServerStub> hostedGame(const QString &address, const QString &nick)
{
    auto server = std::make_unique<GameServerStub>(address);
    EXPECT_TRUE(server->isListening()) << address.toStdString();
    server->answerWith({makeReply("Game of " + nick.toLatin1(), "Dogfight", "Canyon", 2, 8)});
    return server;
}

// The player who scans: the window over a program folder of its own holding the ips.txt the
// program ships (empty) and a settings.ini that names the chat server.
class ScanningPlayer {
public:
    explicit ScanningPlayer(const QString &chatServer)
    {
        const QString source = qEnvironmentVariable("DOODAHRIX_SOURCE_DIR");
        EXPECT_FALSE(source.isEmpty()) << "DOODAHRIX_SOURCE_DIR names the source folder";
        EXPECT_TRUE(QFile::copy(source + QStringLiteral("/assets/dist/ips.txt"), ipsPath()));
        EXPECT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath("settings.ini"),
                                           "IRCServer=" + chatServer.toLatin1() + "\r\n"));
    }

    QString ipsPath() const { return QDir(folder.path()).filePath(QStringLiteral("ips.txt")); }

    // Connects as "pilot" and waits until the user list holds this many users.
    bool enterLobby(int users, int timeoutMs = 20000)
    {
        controls.txtIRCNick->setText(QStringLiteral("pilot"));
        controls.cmdIRCConnect->click();
        return QTest::qWaitFor(
            [&] {
                const QListWidget *list = controls.lstChatUsers.find(); // made by the connection
                return list && list->count() == users;
            },
            timeoutMs);
    }

    bool isConnected() const
    {
        return controls.chatSocketState() == QAbstractSocket::ConnectedState;
    }

    // Presses "Scan for Games" and waits for its end. Its seconds.
    double scan()
    {
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(controls.scanAndWait(60000));
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }

    // The addresses of the rows, in order, but for the row of the window's own address: that one
    // is the address of every test's chat connection, where another test may have a game server.
    QStringList rowAddresses() const
    {
        const QString own = ownAddress();
        QStringList addresses;
        for (const QString &address : controls.gameAddresses())
            if (address != own)
                addresses << address;
        return addresses;
    }
    // A column of the row of that address as shown: its name unless told.
    QString gameAt(const QString &address, int column = 1) const
    {
        const int row = static_cast<int>(controls.gameAddresses().indexOf(address));
        return row < 0 ? QString() : controls.gameCell(row, column);
    }
    QString status() const { return controls.lblStatus->text(); }
    QString ownAddress() const
    {
        bool isIPv4 = false;
        const quint32 ipv4 = controls.WSChat->localAddress().toIPv4Address(&isIPv4);
        return isIPv4 ? QHostAddress(ipv4).toString() : QStringLiteral("127.0.0.1");
    }

    // Declared before the window, so the folder and the dialogs stay the test's until it has gone.
    QTemporaryDir folder;
    dialogs::ScopedHeadless headless;
    frmMain window{folder.path()};
    testsupport::FormControls controls{window};
};

} // namespace scantest
