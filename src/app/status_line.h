#pragma once

#include <QLabel>

// The status line: one line of plain text in a place of fixed size. A text that does not fit is
// drawn cut, ending in "...", and is whole in its tool tip and for a screen reader, which hears
// each new text as a change of the line's text.
class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(const QString &text, QWidget *parent = nullptr);

    void setStatus(const QString &text);

    // The text as drawn: the whole text, or as much as fits followed by "...".
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
