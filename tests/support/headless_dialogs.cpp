/*
 * Replaces the window's dialogs with a recorder, so that tests run without anyone to answer them.
 * Messages and file filters go into shared lists, and file answers are taken from a shared queue
 * in the order they were added. The state is global to the process, so ScopedHeadless clears it on
 * entry and on exit to keep tests apart.
 */
#include "support/headless_dialogs.h"

namespace dialogs {

namespace {

QList<QString> g_openFileAnswers;
bool g_headless = false;

class Recorder : public StandIn {
public:
    void message(const QString &title, const QString &text, Icon icon) override
    {
        shownMessages().append({title, text, icon});
    }
    QString openFile(const QString &filter) override
    {
        openFileFilters().append(filter);
        // takeFirst() must not be called on an empty list, hence the check.
        return g_openFileAnswers.isEmpty() ? QString() : g_openFileAnswers.takeFirst();
    }
};

Recorder g_recorder;

void clearRecords()
{
    shownMessages().clear();
    openFileFilters().clear();
    g_openFileAnswers.clear();
}

} // namespace

QList<ShownMessage> &shownMessages()
{
    static QList<ShownMessage> shown;
    return shown;
}

QList<QString> &openFileFilters()
{
    static QList<QString> filters;
    return filters;
}

void queueOpenFileAnswer(const QString &path)
{
    g_openFileAnswers.append(path);
}

void setHeadless(bool headless)
{
    g_headless = headless;
    setStandIn(headless ? &g_recorder : nullptr);
}

// The old setting is saved in the initializer, before setHeadless() overwrites it, so nested
// scopes unwind correctly.
ScopedHeadless::ScopedHeadless() : m_wasHeadless(g_headless)
{
    setHeadless(true);
    clearRecords();
}

ScopedHeadless::~ScopedHeadless()
{
    setHeadless(m_wasHeadless);
    clearRecords();
}

} // namespace dialogs
