#pragma once

// The places and sizes of the window's controls, in twips, and the layout pass that runs on
// every resize. No widget in here: the window copies the result onto its controls.
struct TwipRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;

    bool operator==(const TwipRect &o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

struct FormLayout {
    // The window's outer size, borders and title bar included.
    float windowWidth = 0;
    float windowHeight = 0;

    TwipRect tabStrip{120, 120, 5415, 3015};
    TwipRect fraLobby{120, 3240, 10815, 3975};
    TwipRect fraGameScan{5760, 120, 3135, 3015};
    TwipRect fraHelp{8880, 120, 2535, 2895};
    TwipRect lstGames{120, 240, 2835, 2055};
    TwipRect cmdScan{1560, 2400, 1335, 495};
    TwipRect cmdUserINI{120, 2400, 1335, 495};
    // The list's filters, on the buttons' row to the left of them.
    TwipRect chkHideEmpty{120, 2498, 1200, 300};
    TwipRect chkHideFull{1380, 2498, 1080, 300};
    TwipRect txtFilter{2520, 2498, 2000, 300};
    TwipRect txtChat{120, 240, 5295, 3015};
    TwipRect lstChatUsers{5520, 240, 1875, 3375};
    TwipRect txtChatMsg{120, 3360, 5340, 300};
    TwipRect picHelp{120, 240, 2295, 975};
    TwipRect txtHelp{120, 1320, 2295, 1335};
    TwipRect cmdRunGame{9600, 120, 1455, 435};

    bool operator==(const FormLayout &o) const;
};

// Runs the layout pass over the outer window size already in the layout. A step that would give a
// negative width or height is refused: that one value stays and the pass goes on. A window
// narrower or lower than 5000 twips is grown to 5000 and laid out again, width first, unless
// windowResizable is false (a minimised or maximised window refuses a change of its own size).
void layoutPass(FormLayout &layout, bool windowResizable = true);
