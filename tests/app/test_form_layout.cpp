/*
 * Checks layoutPass with worked numbers: laidOut sets a window size in twips, runs the pass and
 * hands back the FormLayout it filled in, and the tests compare its rectangles with expected ones.
 * The pass changes its argument in place, so a second pass over the same layout starts from what
 * the first one left, which the refused-step test relies on. The flag passed as second argument
 * decides whether the pass may raise a small window to 5000 twips.
 */
#include "app/form_layout.h"

#include <gtest/gtest.h>

#include <ostream>

// Must stay outside the unnamed namespace: GoogleTest finds it by argument-dependent lookup, which
// searches the namespace of TwipRect.
void PrintTo(const TwipRect &r, std::ostream *os)
{
    *os << "{" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << "}";
}

namespace {

FormLayout laidOut(float width, float height)
{
    FormLayout layout;
    layout.windowWidth = width;
    layout.windowHeight = height;
    layoutPass(layout);
    return layout;
}

TEST(FormLayout, WorkedExample)
{
    // The frames are 12000 - 600 by 9000 - 1600, and their contents follow from the frame:
    // lstGames is 11400 - 250 wide and 7400 - 1000 high.
    const FormLayout l = laidOut(12000, 9000);
    EXPECT_EQ(l.tabStrip, (TwipRect{120, 120, 11650, 7850}));
    for (const TwipRect &frame : {l.fraLobby, l.fraGameScan, l.fraHelp})
        EXPECT_EQ(frame, (TwipRect{220, 470, 11400, 7400}));
    EXPECT_EQ(l.lstGames, (TwipRect{120, 240, 11150, 6400}));
    EXPECT_EQ(l.cmdScan, (TwipRect{9900, 6780, 1335, 495}));
    EXPECT_EQ(l.cmdUserINI, (TwipRect{8400, 6780, 1335, 495}));
    EXPECT_EQ(l.txtChat, (TwipRect{120, 240, 9125, 6700}));
    EXPECT_EQ(l.lstChatUsers, (TwipRect{9375, 240, 1875, 7100}));
    EXPECT_EQ(l.txtChatMsg, (TwipRect{120, 7000, 9110, 300}));
    EXPECT_EQ(l.picHelp, (TwipRect{120, 240, 11150, 975}));
    EXPECT_EQ(l.txtHelp, (TwipRect{120, 1320, 11150, 5900}));
    EXPECT_EQ(l.cmdRunGame, (TwipRect{10300, 120, 1455, 435}));
}

TEST(FormLayout, MinimumIsFiveThousandTwips)
{
    const FormLayout exact = laidOut(5000, 5000);
    EXPECT_EQ(exact.windowWidth, 5000);
    EXPECT_EQ(exact.windowHeight, 5000);

    const FormLayout narrow = laidOut(4999, 6000);
    EXPECT_EQ(narrow.windowWidth, 5000);
    EXPECT_EQ(narrow.windowHeight, 6000);
    // The width is raised before the rectangles are worked out, so the whole layout matches, not
    // just the size.
    EXPECT_EQ(narrow, laidOut(5000, 6000));
}

TEST(FormLayout, TooSmallEndsLaidOutAsMinimum)
{
    const FormLayout small = laidOut(4000, 3000);
    EXPECT_EQ(small.windowWidth, 5000);
    EXPECT_EQ(small.windowHeight, 5000);
    EXPECT_EQ(small, laidOut(5000, 5000));
}

TEST(FormLayout, RefusedStepKeepsOldValueAndPassGoesOn)
{
    FormLayout l = laidOut(12000, 9000);
    // A window that may not change its own size, with a Help panel under 1500 twips high.
    l.windowWidth = 8000;
    // 2500 - 1600 leaves the frames 900 high.
    l.windowHeight = 2500;
    layoutPass(l, false);
    EXPECT_EQ(l.fraHelp.height, 900);
    EXPECT_EQ(l.txtHelp.height, 5900); // refused: 900 - 1500 is negative
    EXPECT_EQ(l.txtHelp.width, 7150);  // later steps still ran
    EXPECT_EQ(l.cmdRunGame.left, 6300);
    EXPECT_EQ(l.lstGames.height, 6400); // 900 - 1000 refused as well
    EXPECT_EQ(l.cmdScan.top, 280);
}

TEST(FormLayout, AbsurdSizesNeverGiveNegativeSizes)
{
    for (float size : {0.0f, -100000.0f, 1e9f, 3e38f}) {
        FormLayout l;
        l.windowWidth = size;
        l.windowHeight = size;
        layoutPass(l, false);
        for (const TwipRect &r : {l.tabStrip, l.fraLobby, l.fraGameScan, l.fraHelp, l.lstGames,
                                  l.txtChat, l.lstChatUsers, l.txtChatMsg, l.picHelp, l.txtHelp}) {
            EXPECT_GE(r.width, 0) << size;
            EXPECT_GE(r.height, 0) << size;
        }
        // The same layout again, now free to grow, must come up to the minimum even from a
        // negative size.
        layoutPass(l, true);
        EXPECT_GE(l.windowWidth, 5000);
        EXPECT_GE(l.windowHeight, 5000);
    }
}

} // namespace
