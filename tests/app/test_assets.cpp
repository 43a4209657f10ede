#include "app/main_window.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The pictures are made by assets/make_images.sh and embedded as resources; a redraw must keep
// their size, their single frame and their palette of at most 256 colours.
struct Picture {
    const char *name;
    const char *resource;
    QByteArray format;
    QSize size;
};

void PrintTo(const Picture &picture, std::ostream *os)
{
    *os << picture.name;
}

class AssetTest : public ::testing::TestWithParam<Picture> {};

TEST_P(AssetTest, IsAOneFramePalettePictureOfItsSize)
{
    const Picture &picture = GetParam();
    QImageReader reader(QString::fromLatin1(picture.resource));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format(), picture.format);
    EXPECT_EQ(reader.size(), picture.size);
    EXPECT_EQ(reader.imageCount(), 1);

    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), picture.size);
    // Qt decodes a GIF to true colour, so count the colours the pixels use.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    EXPECT_LE(colours.size(), 256);
}

INSTANTIATE_TEST_SUITE_P(Embedded, AssetTest,
                         ::testing::Values(Picture{"banner", ":/banner.gif", "gif", {1632, 66}},
                                           Picture{"icon", ":/icon.png", "png", {32, 32}}),
                         [](const ::testing::TestParamInfo<Picture> &info) {
                             return std::string(info.param.name);
                         });

TEST(AssetInWindow, BannerIsShownUnscaledAndIconIsSet)
{
    QTemporaryDir folder;
    frmMain window(folder.path());
    // The banner is read when the Help panel is chosen, not for the window's first paint.
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("picHelp")), nullptr);
    window.findChild<QTabWidget *>(QStringLiteral("TabStrip1"))->setCurrentIndex(2);
    auto *picHelp = window.findChild<QLabel *>(QStringLiteral("picHelp"));
    ASSERT_NE(picHelp, nullptr);
    EXPECT_FALSE(picHelp->hasScaledContents());
    EXPECT_EQ(picHelp->pixmap().size(), QSize(1632, 66));
    EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(32, 32)));
}

} // namespace
