#include "support/form_controls.h"

#include "chat/chat_session.h"
#include "scan/server_list_model.h"

#include <QAbstractProxyModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>

namespace testsupport {

// A lookup through control() happens here and fails the test at once if the child is missing; the
// members given just the window and a name store these and search later.
FormControls::FormControls(const QWidget &window)
    : TabStrip1(control<QTabWidget>(window, "TabStrip1")),
      TimerLazy(control<QTimer>(window, "TimerLazy")), WSChat(window, "WSChat"),
      WSProbe(window, "WSProbe"), picBottom(control<QWidget>(window, "picBottom")),
      cmdRunGame(control<QPushButton>(window, "cmdRunGame")),
      lblStatus(control<QLabel>(window, "lblStatus")),
      fraHelp(control<QGroupBox>(window, "fraHelp")), picHelp(window, "picHelp"),
      txtHelp(window, "txtHelp"), fraGameScan(control<QGroupBox>(window, "fraGameScan")),
      cmdUserINI(control<QPushButton>(window, "cmdUserINI")),
      cmdScan(control<QPushButton>(window, "cmdScan")), lstGames(window, "lstGames"),
      fraLobby(control<QGroupBox>(window, "fraLobby")),
      fraIRC(control<QGroupBox>(window, "fraIRC")), Label1(control<QLabel>(window, "Label1")),
      txtIRCNick(control<QLineEdit>(window, "txtIRCNick")),
      cmdIRCConnect(control<QPushButton>(window, "cmdIRCConnect")), txtChat(window, "txtChat"),
      lstChatUsers(window, "lstChatUsers"), txtChatMsg(window, "txtChatMsg"),
      chatSession(control<chat::ChatSession>(window, "chatSession"))
{
}

QAbstractSocket::SocketState FormControls::chatSocketState() const
{
    // find() rather than get(), because a socket that is not made yet is a normal state here and
    // must not fail the test.
    const QTcpSocket *socket = WSChat.find();
    return socket ? socket->state() : QAbstractSocket::UnconnectedState;
}

QString FormControls::chatTranscript() const
{
    return chatSession ? chatSession->transcript().text() : QString();
}

QString FormControls::chatShown() const
{
    QString shown;
    if (const QPlainTextEdit *box = txtChat.find()) {
        for (QTextBlock line = box->document()->firstBlock(); line.isValid(); line = line.next())
            shown += line.text() + u'\n';
    }
    return shown;
}

QString FormControls::chatHostList() const
{
    QString hosts;
    if (chatSession) {
        // The comma comes before each host, so two hosts a and b give ",a,b". Splitting that on
        // commas yields an empty first entry, which callers have to allow for.
        for (const chat::LobbyState::HostRecord &record : chatSession->lobby().hosts())
            hosts += u',' + record.host;
    }
    return hosts;
}

bool FormControls::connectAttemptEnded(int timeoutMs) const
{
    // The wait ends on any other text, so calling this before Connect has been pressed returns
    // true at once.
    return QTest::qWaitFor(
        [this] { return lblStatus->text() != QLatin1String("IRC Connecting....wait.."); },
        timeoutMs);
}

int FormControls::gameRows() const
{
    return lstGames->model()->rowCount();
}

QString FormControls::gameCell(int row, int column) const
{
    return lstGames->model()->index(row, column).data().toString();
}

QString FormControls::gameField(int row, int column) const
{
    return lstGames->model()->index(row, column).data(scan::ServerListModel::FieldRole).toString();
}

QStringList FormControls::gameAddresses() const
{
    // Rows are read through the view's own model, so the order is the one displayed and an index
    // here fits gameCell() and gameField().
    QStringList addresses;
    for (int row = 0; row < gameRows(); ++row)
        addresses
            << lstGames->model()->index(row, 0).data(scan::ServerListModel::TagRole).toString();
    return addresses;
}

void FormControls::addGameRows(const QStringList &addresses) const
{
    // Through the proxies that order and filter what the list shows.
    QAbstractItemModel *shown = lstGames->model();
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(shown))
        shown = proxy->sourceModel();
    auto *rows = qobject_cast<scan::ServerListModel *>(shown);
    ASSERT_NE(rows, nullptr);
    for (const QString &address : addresses) {
        probe::ServerRow row;
        row.address = address;
        row.name = QStringLiteral("A server");
        rows->append(row);
    }
    rows->flush();
}

bool FormControls::scanAndWait(int timeoutMs) const
{
    cmdScan->click();
    return QTest::qWaitFor([this] { return cmdScan->text() == QLatin1String("Scan for Games"); },
                           timeoutMs);
}

} // namespace testsupport
