#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;

// The message box's keys as players know them from other chat programs. Tab completes the
// nickname being typed from the user list, without its rank marks, the player who spoke last
// first among several; Tab again takes the next, and at the start of the line the nickname is
// followed by ": ". With nothing to complete, Tab does nothing: it never takes the focus away
// from what is being typed; Ctrl+Tab and Shift+Tab move the focus on. Up and Down go through the
// lines sent in this session, as a shell does, and after the newest comes back what was being
// typed; a recalled line that is edited keeps its edit until a line is sent, or Escape brings
// back the lines as they were sent.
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
    void complete();
    void passFocusOn(bool backwards);
    QStringList candidatesFor(const QString &prefix) const;
    void showCandidate();
    void recall(int step);
    bool dropEdits();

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
    // The lines sent as the player has left them since, then the line being typed.
    QStringList m_working;
    qsizetype m_historyAt = 0; // m_history.size(): the line being typed
    bool m_passingOn = false;
};
