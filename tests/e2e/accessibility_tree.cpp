/*
 * Turns the JSON lines of a helper process into trees of AccessibleNode. start() launches the
 * helper, read() sends it a numbered request and takes the answer bearing that number, and
 * waitFor() repeats read() until a condition accepts the tree. The desktop must be up before
 * start(), because the helper gets its environment at launch.
 */
#include "accessibility_tree.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace e2e {

namespace {

AccessibleNode fromJson(const QJsonObject &object)
{
    AccessibleNode node;
    node.role = object.value(QLatin1String("role")).toString();
    node.name = object.value(QLatin1String("name")).toString();
    node.text = object.value(QLatin1String("text")).toString();
    const QJsonArray rect = object.value(QLatin1String("rect")).toArray();
    // Any other length leaves the rect null. For example, [10, 20, 300, 40] is x, y, width and
    // height, so centre() gives (159, 39).
    if (rect.size() == 4)
        node.rect = QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
    node.showing = object.value(QLatin1String("showing")).toBool();
    node.enabled = object.value(QLatin1String("enabled")).toBool();
    node.focused = object.value(QLatin1String("focused")).toBool();
    node.selected = object.value(QLatin1String("selected")).toBool();
    for (const QJsonValue &child : object.value(QLatin1String("children")).toArray())
        node.children.append(fromJson(child.toObject()));
    return node;
}

} // namespace

const AccessibleNode *AccessibleNode::find(const QString &wantedRole,
                                           const QString &wantedName) const
{
    // Parents are tested before their children, depth first. The pointer leads into this tree and
    // is valid only while the tree lives unchanged.
    if (role == wantedRole && (wantedName.isEmpty() || name == wantedName))
        return this;
    for (const AccessibleNode &child : children) {
        if (const AccessibleNode *found = child.find(wantedRole, wantedName))
            return found;
    }
    return nullptr;
}

AccessibilityTree::AccessibilityTree(const DesktopSession &desktop) : m_desktop(desktop)
{
}

AccessibilityTree::~AccessibilityTree() = default;

bool AccessibilityTree::start(qint64 programPid, const QString &helperScript)
{
    // The system's own interpreter: the AT-SPI bindings come with it.
    return m_helper.start(QStringLiteral("/usr/bin/python3"),
                          {helperScript, QString::number(programPid)}, m_desktop.environment());
}

AccessibleNode AccessibilityTree::read(int timeoutMs)
{
    // Numbers begin at 1, so an empty line or an object without "seq", which reads as 0, never
    // matches.
    const int seq = ++m_sequence;
    m_helper.write("tree " + QByteArray::number(seq) + '\n');
    QDeadlineTimer deadline(timeoutMs);
    // An answer that came too late for an earlier read is skipped.
    while (!deadline.hasExpired()) {
        const QString line =
            m_helper.readLine(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)));
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value(QLatin1String("seq")).toInt() == seq)
            return fromJson(object);
    }
    return {};
}

bool AccessibilityTree::waitFor(const std::function<bool(const AccessibleNode &)> &condition,
                                int timeoutMs, AccessibleNode *last)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const AccessibleNode tree =
            read(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)));
        const bool held = condition(tree);
        // Stored before the result is acted on, so the caller gets the very tree that was judged,
        // on success and on time-out.
        if (last)
            *last = tree;
        if (held)
            return true;
        // Tested after the condition, so even a zero time-out judges one reading.
        if (deadline.hasExpired())
            return false;
        // A condition that never holds makes this a pause of about 100 ms that still processes
        // events.
        waitUntil([] { return false; }, 100);
    }
}

} // namespace e2e
