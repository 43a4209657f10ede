// What a screen reader is told while a player uses the lobby: the real program in a real window,
// driven by keyboard and mouse, its AT-SPI events heard by a listener as a screen reader hears
// them. Each change of the status line and each new transcript line must arrive as an event that
// carries its text.

#include "program_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using namespace e2e;

namespace {

// The IRC server at 127.0.0.78, or the next byte free; the other player comes from x + 100.
constexpr int ServerByte = 78;

// One AT-SPI event of the program, as the listener reported it.
struct ScreenReaderEvent {
    QString type;
    QString role;
    QString name;
    QString text; // what the event itself carries; empty when it carries no text
};

// Hears the program's AT-SPI events through a small helper script, for the length of the test.
class ScreenReaderEvents {
public:
    explicit ScreenReaderEvents(const DesktopSession &desktop) : m_desktop(desktop) {}

    bool start(qint64 programPid, const QString &helperScript)
    {
        return m_helper.start(QStringLiteral("/usr/bin/python3"),
                              {helperScript, QString::number(programPid)},
                              m_desktop.environment()) &&
               m_helper.readLine(StepMs) == QLatin1String("ready");
    }

    // Reads events until one inserts text that contains `wanted` into a control of the role (and
    // of the name, when one is given); true when one came in time.
    bool waitForInsert(const QString &wanted, const QString &role, const QString &name = {})
    {
        return waitUntil(
            [&] {
                readPending();
                for (const ScreenReaderEvent &event : m_events)
                    if (isInsert(event, role, name) && event.text.contains(wanted))
                        return true;
                return false;
            },
            StepMs);
    }

    // The texts inserted into controls of the role (and name), in the order they came.
    QStringList inserted(const QString &role, const QString &name = {})
    {
        readPending();
        QStringList texts;
        for (const ScreenReaderEvent &event : m_events)
            if (isInsert(event, role, name))
                texts.append(event.text);
        return texts;
    }

    // The events of a type from controls of the role and name, in the order they came.
    QList<ScreenReaderEvent> ofType(const QString &type, const QString &role, const QString &name)
    {
        readPending();
        QList<ScreenReaderEvent> found;
        for (const ScreenReaderEvent &event : m_events)
            if (event.type == type && event.role == role && event.name == name)
                found.append(event);
        return found;
    }

    QString errors() const { return m_helper.errors(); }

private:
    static bool isInsert(const ScreenReaderEvent &event, const QString &role, const QString &name)
    {
        return event.type == QLatin1String("object:text-changed:insert") && event.role == role &&
               (name.isEmpty() || event.name == name);
    }

    void readPending()
    {
        for (QString line; !(line = m_helper.readLine(1)).isEmpty();) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            m_events.append({object.value(QLatin1String("type")).toString(),
                             object.value(QLatin1String("role")).toString(),
                             object.value(QLatin1String("name")).toString(),
                             object.value(QLatin1String("data")).toString()});
        }
    }

    const DesktopSession &m_desktop;
    BackgroundProcess m_helper;
    QList<ScreenReaderEvent> m_events;
};

class ScreenReaderTest : public ProgramTest {
protected:
    ScreenReaderTest() : ProgramTest(ServerByte) {}

    void TearDown() override
    {
        m_events.reset();
        ProgramTest::TearDown();
    }

    void startProgram()
    {
        ASSERT_NO_FATAL_FAILURE(ProgramTest::startProgram(text("text"), text("Nickname")));
        m_events = std::make_unique<ScreenReaderEvents>(m_desktop);
        ASSERT_TRUE(m_events->start(m_program.processId(), text(E2E_SOURCE_DIR "/atspi_events.py")))
            << m_events->errors().toStdString();
    }

    // Clicks the middle of a control found by its role and name.
    void clickOn(const QString &role, const QString &name)
    {
        AccessibleNode tree;
        ASSERT_TRUE(m_tree->waitFor(
            [&](const AccessibleNode &t) {
                const AccessibleNode *node = t.find(role, name);
                return node && node->showing && node->enabled;
            },
            StepMs, &tree))
            << name.toStdString() << " never showed";
        ASSERT_TRUE(m_desktop.click(tree.find(role, name)->centre()));
    }

    std::unique_ptr<ScreenReaderEvents> m_events;
};

TEST_F(ScreenReaderTest, StatusChangesAndTranscriptLinesArriveWithTheirText)
{
    testsupport::IrcClient falcon(m_irc.clientAddress());
    ASSERT_TRUE(falcon.connectTo(m_irc.address())) << m_irc.output().toStdString();
    ASSERT_TRUE(falcon.registerAs(text("Falcon")));
    ASSERT_TRUE(falcon.join(text("#skirmora")));
    ASSERT_NO_FATAL_FAILURE(startProgram());

    // Enter in the nickname box connects; each step of the connection is told, in order.
    ASSERT_NO_FATAL_FAILURE(clickOn(text("text"), text("Nickname")));
    ASSERT_TRUE(m_desktop.type(text("Night Owl")));
    ASSERT_TRUE(m_desktop.key(text("Return")));
    // The status line's name is its text: only its role tells it apart.
    const QString status = text("status bar");
    EXPECT_TRUE(m_events->waitForInsert(text("Connected to AfterNET IRC Server."), status))
        << m_events->inserted(status).join(u'|').toStdString();
    const QStringList told = m_events->inserted(status);
    const QStringList steps{text("IRC Connecting....wait.."), text("Connected to IRC server."),
                            text("Connected to AfterNET IRC Server.")};
    qsizetype at = 0;
    for (const QString &step : steps) {
        at = told.indexOf(step, at);
        EXPECT_GE(at, 0) << step.toStdString()
                         << " was never told: " << told.join(u'|').toStdString();
        at = qMax<qsizetype>(at, 0);
    }

    // Another player's line, control characters and all, reaches the screen reader whole.
    ASSERT_FALSE(falcon.waitForLine(text(":Night_Owl!"), StepMs).isEmpty());
    falcon.sendRaw("PRIVMSG #skirmora :Anyone up for a \x1b[1mdogfight\x1b[0m tonight?\r\n");
    const QString transcript = text("Chat transcript");
    EXPECT_TRUE(m_events->waitForInsert(QStringLiteral(" PRIVMSG #skirmora :Anyone up for a "
                                                       "\u241b[1mdogfight\u241b[0m tonight?"),
                                        text("text"), transcript))
        << m_events->inserted(text("text"), transcript).join(u'|').toStdString();

    // So does the player's own line, and the status line's word on a command it does not know.
    ASSERT_NO_FATAL_FAILURE(clickOn(text("text"), text("Chat message")));
    ASSERT_TRUE(m_desktop.key(text("ctrl+a")));
    ASSERT_TRUE(m_desktop.type(text("/part #elsewhere")));
    ASSERT_TRUE(m_desktop.key(text("Return")));
    EXPECT_TRUE(m_events->waitForInsert(text("Not sent: the lobby knows /me TEXT"), status))
        << m_events->inserted(status).join(u'|').toStdString();
    // The refused line stays in the box to be mended; this one replaces it.
    ASSERT_TRUE(m_desktop.key(text("ctrl+a")));
    ASSERT_TRUE(m_desktop.type(text("Count me in")));
    ASSERT_TRUE(m_desktop.key(text("Return")));
    EXPECT_TRUE(m_events->waitForInsert(text(">> Count me in"), text("text"), transcript))
        << m_events->inserted(text("text"), transcript).join(u'|').toStdString();

    // The server goes: the loss is told on the status line and in the transcript.
    m_irc.stop();
    EXPECT_TRUE(m_events->waitForInsert(text("Lost the connection to the chat server"), status))
        << m_events->inserted(status).join(u'|').toStdString();
    EXPECT_TRUE(
        m_events->waitForInsert(text("Lost the connection to the chat"), text("text"), transcript));
}

// Named by another player while on another panel: the Chat Lobby tab tells it in its description,
// once however many lines name the player.
TEST_F(ScreenReaderTest, BeingNamedIsToldOnceOnTheLobbyTab)
{
    testsupport::IrcClient falcon(m_irc.clientAddress());
    ASSERT_TRUE(falcon.connectTo(m_irc.address())) << m_irc.output().toStdString();
    ASSERT_TRUE(falcon.registerAs(text("Falcon")));
    ASSERT_TRUE(falcon.join(text("#skirmora")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(clickOn(text("text"), text("Nickname")));
    ASSERT_TRUE(m_desktop.type(text("Owl")));
    ASSERT_TRUE(m_desktop.key(text("Return")));
    ASSERT_FALSE(falcon.waitForLine(text(":Owl!"), StepMs).isEmpty());
    ASSERT_NO_FATAL_FAILURE(clickOn(text("page tab"), text("Game Scan")));

    const QString transcript = text("Chat transcript");
    for (const char *said : {"Owl: join my server", "owl, are you there?"}) {
        falcon.send(text("PRIVMSG #skirmora :") + text(said));
        EXPECT_TRUE(m_events->waitForInsert(text(said), text("text"), transcript)) << said;
    }
    const QString changed = text("object:property-change:accessible-description");
    const QList<ScreenReaderEvent> told =
        m_events->ofType(changed, text("page tab"), text("Chat Lobby"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().text, text("Someone in the lobby named you or wrote to you"));
}

} // namespace
