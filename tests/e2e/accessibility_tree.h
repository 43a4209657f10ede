#pragma once

#include "desktop_session.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace e2e {

// One control as a screen reader sees it.
struct AccessibleNode {
    QString role;
    QString name;
    QString text; // the text of a text box, empty for others
    QRect rect;   // on the screen
    bool showing = false;
    bool enabled = false;
    bool focused = false;
    bool selected = false;
    QList<AccessibleNode> children;

    // The first node, this one or below, of the role and name (an empty name matches any).
    const AccessibleNode *find(const QString &role, const QString &name = QString()) const;
    QPoint centre() const { return rect.center(); }
};

// Reads a running program's controls over AT-SPI, through a small helper script that stays
// running for the length of the test.
class AccessibilityTree {
public:
    explicit AccessibilityTree(const DesktopSession &desktop);
    ~AccessibilityTree();

    bool start(qint64 programPid, const QString &helperScript);
    // The program's application node with its windows, empty (no children) when it is not there.
    AccessibleNode read(int timeoutMs = 5000);

    // Reads until the condition holds on a fresh tree, or the time is up; returns the last tree.
    bool waitFor(const std::function<bool(const AccessibleNode &)> &condition, int timeoutMs,
                 AccessibleNode *last = nullptr);

private:
    const DesktopSession &m_desktop;
    BackgroundProcess m_helper;
    int m_sequence = 0;
};

} // namespace e2e
