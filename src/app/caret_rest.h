#pragma once

#include <QObject>
#include <QTimer>

// A text caret blinks until the player has neither typed nor clicked for a while, then stays lit
// and still until they do, as the desktop toolkits' carets do: each blink wakes the program and
// repaints its box twice a second, for a player who has turned away to read.
class CaretRest : public QObject {
    Q_OBJECT

public:
    static constexpr int RestAfterMs = 10000;

    // Watches the whole application's input from now on.
    explicit CaretRest(QObject *parent = nullptr, int restAfterMs = RestAfterMs);
    ~CaretRest() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rest();
    void wake();

    QTimer m_idle;
    int m_flashTime = 0; // the blink's period while awake
    bool m_resting = false;
};
