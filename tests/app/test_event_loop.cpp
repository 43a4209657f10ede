/*
 * Checks two choices made from the desktop's environment: whether GTK dialogs are in use, and
 * whether Qt is told to paint through the socket. The first is a table of plain inputs and
 * answers, while the second changes this process's own environment and puts it back at the end.
 */
#include "app/event_loop.h"
#include "app/paint_transport.h"

#include <gtest/gtest.h>

namespace {

struct DesktopCase {
    const char *name;
    QByteArray theme;
    QByteArray desktop;
    QByteArray session;
    bool gtk;
};

class GtkDialogsTest : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(GtkDialogsTest, KeepsGlibWhereGtkDialogsRun)
{
    const DesktopCase &c = GetParam();
    EXPECT_EQ(usesGtkDialogs(c.theme, c.desktop, c.session), c.gtk);
}

// A gtk3 theme decides for GTK even on KDE, while qt6ct leaves the answer to the desktop and
// session names.
INSTANTIATE_TEST_SUITE_P(
    Desktops, GtkDialogsTest,
    ::testing::Values(DesktopCase{"NoDesktop", "", "", "", false},
                      DesktopCase{"Kde", "", "KDE", "plasma", false},
                      DesktopCase{"Gnome", "", "GNOME", "gnome", true},
                      DesktopCase{"UbuntuSession", "", "ubuntu:GNOME", "ubuntu", true},
                      DesktopCase{"CinnamonPrefixed", "", "X-Cinnamon", "", true},
                      DesktopCase{"XfceBySessionOnly", "", "", "xfce", true},
                      DesktopCase{"GtkThemeOnKde", "gtk3", "KDE", "plasma", true},
                      DesktopCase{"OtherThemeOnKde", "qt6ct", "KDE", "", false}),
    [](const ::testing::TestParamInfo<DesktopCase> &info) { return std::string(info.param.name); });

// Paints through the socket unless the player chose for themselves, and the choice is taken back
// out of the environment afterwards.
TEST(SocketPaints, ChosenUnlessThePlayerChose)
{
    const QByteArray before = qgetenv("QT_XCB_NO_MITSHM");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so this flag
    // is needed to restore the right state.
    const bool wasSet = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");

    // Even "0" counts as the player's choice, so the value must stay as it is.
    qputenv("QT_XCB_NO_MITSHM", "0");
    EXPECT_FALSE(preferSocketPaints());
    EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), "0");

    qunsetenv("QT_XCB_NO_MITSHM");
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    EXPECT_TRUE(preferSocketPaints());
    EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), "1");
#endif
    forgetSocketPaintsChoice();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"));

    if (wasSet)
        qputenv("QT_XCB_NO_MITSHM", before);
}

} // namespace
