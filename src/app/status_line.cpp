#include "app/status_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>

namespace {

// The status line as a screen reader sees it: a status bar whose name, description and text are
// the whole status. Its text interface lets a change arrive as text-changed events that carry the
// new text, which the name-changed event of Qt 6.4 does not.
class StatusLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusLineAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StatusBar)
    {
    }

    static QAccessibleInterface *factory(const QString &className, QObject *object)
    {
        if (className != QLatin1String("StatusLine"))
            return nullptr;
        return new StatusLineAccessible(static_cast<StatusLine *>(object));
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if ((kind == QAccessible::Name && widget()->accessibleName().isEmpty()) ||
            kind == QAccessible::Description)
            return whole();
        return QAccessibleWidget::text(kind);
    }

    QString text(int startOffset, int endOffset) const override
    {
        return whole().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(whole().size()); }
    // Read-only and without a caret: no selection, no caret to move.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString whole() const { return static_cast<const QLabel *>(widget())->text(); }
};

} // namespace

StatusLine::StatusLine(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(StatusLineAccessible::factory);
        return true;
    }();
    (void)accessible;
    // Addresses and host names from the network land here: never read them as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setToolTip(text);
}

void StatusLine::setStatus(const QString &text)
{
    const QString before = this->text();
    setText(text);
    setToolTip(text);
    // What a screen reader announces: the new text itself, in the event.
    if (text != before && QAccessible::isActive()) {
        QAccessibleTextUpdateEvent changed(this, 0, before, text);
        QAccessible::updateAccessibility(&changed);
    }
}

QString StatusLine::shownText() const
{
    // One line: a line end from the network would otherwise push the rest out of sight.
    QString line = text();
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    return fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
}

void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
