#include "app/main_window.h"

#include "app/text_lines.h"
#include "game/settings_file.h"
#include "scan/probe_reply.h"
#include "scan/scan_candidates.h"

#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QUrl>

namespace {

constexpr float ProbeWaitSeconds = 0.2f;
constexpr int ResolveLimitMs = 5000;

// Shows the fixed-size texts of a server row as the game does, without their zero padding.
class ServerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        if (value.userType() == QMetaType::QString)
            return QStyledItemDelegate::displayText(probe::displayText(value.toString()), locale);
        return QStyledItemDelegate::displayText(value, locale);
    }
};

QHostAddress firstIPv4(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        if (isIPv4)
            return QHostAddress(ipv4);
    }
    return {};
}

// The IPv4 address to probe: the address itself, or the first IPv4 address of a host name. The
// window goes on with its events while the resolver works, for at most ResolveLimitMs, so that
// the listening window only starts once the query can go out. Null when there is none.
QHostAddress probeAddress(const QString &ip)
{
    if (ip.isEmpty())
        return {};
    const QHostAddress literal(ip);
    if (!literal.isNull())
        return firstIPv4({literal});
    // Text that cannot be a host name (a tab, inner spaces) is never handed to the resolver.
    if (QUrl::toAce(ip).isEmpty())
        return {};

    QEventLoop loop;
    QObject receiver; // dropping it on return drops a result that comes too late
    bool done = false;
    QHostInfo result;
    const int lookupId = QHostInfo::lookupHost(ip, &receiver, [&](const QHostInfo &info) {
        result = info;
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(ResolveLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        QHostInfo::abortHostLookup(lookupId);
        return {};
    }
    return result.error() == QHostInfo::NoError ? firstIPv4(result.addresses()) : QHostAddress();
}

void addServerRow(QTreeWidget *list, const probe::ServerRow &row)
{
    auto *item = new QTreeWidgetItem(list);
    item->setText(0, row.address);
    item->setData(0, frmMain::TagRole, row.address);
    item->setText(1, row.name);
    item->setText(2, row.gameMode);
    item->setText(3, row.level);
    item->setText(4, row.players);
    item->setText(5, row.maxPlayers);
}

QString dottedIPv4(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

} // namespace

void frmMain::connectGameScan()
{
    lstGames->setItemDelegate(new ServerRowDelegate(lstGames));
    connect(cmdScan, &QPushButton::clicked, this, &frmMain::cmdScan_Click);
    connect(WSProbe, &QUdpSocket::readyRead, this, &frmMain::WSProbe_DataArrival);
}

void frmMain::cmdScan_Click()
{
    lstGames->clear();
    // The disabled window is what keeps a second scan, or anything else, from starting meanwhile.
    setEnabled(false);

    const int userCount = lstChatUsers->count();
    for (int i = 0; i < userCount; ++i) {
        DoEvents();
        // A names reply may have rebuilt the list shorter meanwhile.
        if (i >= lstChatUsers->count())
            break;
        lstChatUsers->setCurrentRow(i);
        sendWhoRequest(scan::whoRequest(lstChatUsers->item(i)->text()));
    }

    const textlines::ReadResult ips = textlines::read(
        QDir(settings::programFolder()).filePath(QString::fromLatin1(scan::IpsFileName)));
    for (const QString &line : ips.lines) {
        DoEvents();
        const QString candidate = scan::fileCandidate(line);
        if (!candidate.isEmpty())
            Probe(candidate);
    }

    // Taken once, after the file: hosts that WHO replies add from now on wait for the next scan.
    const QStringList hosts = scan::chatHostPieces(ChatHostList);
    for (const QString &host : hosts) {
        DoEvents();
        Probe(host);
    }

    lblStatus->setText(QStringLiteral("Finished Game Scan"));
    setEnabled(true);
    WSProbe->abort();
}

void frmMain::Probe(const QString &IP)
{
    lblStatus->setText(QStringLiteral("Probeing...") + IP);
    DoEvents();
    const QByteArray query = probe::query();

    // Tied to the one server: the socket takes datagrams from its address and port only.
    if (WSProbe->state() == QAbstractSocket::UnconnectedState) {
        const QHostAddress address = probeAddress(IP);
        if (!address.isNull())
            WSProbe->connectToHost(address, probe::Port);
    }
    if (WSProbe->state() == QAbstractSocket::ConnectedState)
        WSProbe->write(query);

    Pause(ProbeWaitSeconds);
    WSProbe->abort();
}

void frmMain::WSProbe_DataArrival()
{
    while (WSProbe->state() == QAbstractSocket::ConnectedState && WSProbe->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = WSProbe->receiveDatagram();
        if (!datagram.isValid())
            break;
        const bool fromServer = datagram.senderAddress().isEqual(
                                    WSProbe->peerAddress(), QHostAddress::ConvertV4MappedToIPv4) &&
                                datagram.senderPort() == WSProbe->peerPort();
        if (!fromServer)
            continue;
        if (const auto row =
                probe::parseReply(datagram.data(), dottedIPv4(datagram.senderAddress())))
            addServerRow(lstGames, *row);
        // One datagram per probe: whatever else arrives is dropped with the socket.
        WSProbe->abort();
        return;
    }
}

void frmMain::sendWhoRequest(const QString &request)
{
    // A chat connection never made, or lost: the scan goes on without asking.
    if (WSChat->state() != QAbstractSocket::ConnectedState)
        return;
    IRCSend(request);
}
