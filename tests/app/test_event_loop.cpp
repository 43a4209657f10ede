#include "app/event_loop.h"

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

} // namespace
