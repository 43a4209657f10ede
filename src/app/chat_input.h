#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;

// The message box's keys as players know them from other chat programs. Tab completes the
// nickname being typed from the user list, without its rank marks, the player who spoke last
// first among several; Tab again takes the next, and at the start of the line the nickname is
// followed by ": ". With nothing to complete, Tab moves the focus on as anywhere else. Up and
// Down go through the lines sent in this session, as a shell does, and after the newest comes
// back what was being typed.
class ChatInput : public QObject {
public:
    // The user list's entries, marks included, and the player's own nickname (never offered).
    ChatInput(QLineEdit *box, std::function<QStringList()> users, std::function<QString()> ownNick,
              QObject *parent);

    static constexpr int MaxHistory = 100;

    // A player spoke: they come first among the nicknames a Tab offers.
    void noteSpeaker(const QString &nick);
    // A line the lobby took: Up brings it back.
    void noteSent(const QString &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool complete();
    QStringList candidatesFor(const QString &prefix) const;
    void showCandidate();
    void recall(int step);

    QLineEdit *m_box = nullptr;
    std::function<QStringList()> m_users;
    std::function<QString()> m_ownNick;
    QStringList m_speakers; // the latest first

    // The completion under way: the text around the word, the nicknames it offers and the one
    // shown, and the box as it left it, so that any other change starts a new one.
    QString m_before;
    QString m_after;
    QStringList m_candidates;
    qsizetype m_shown = 0;
    QString m_completedText;
    int m_completedCursor = -1;

    QStringList m_history;
    qsizetype m_historyAt = 0; // m_history.size(): the line being typed
    QString m_draft;
};
