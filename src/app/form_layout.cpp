#include "app/form_layout.h"

#include <initializer_list>

namespace {

constexpr float MinimumOuterSize = 5000;

// A platform control refuses a negative size and keeps the one it has.
void setSize(float &property, float value)
{
    if (value >= 0)
        property = value;
}

} // namespace

bool FormLayout::operator==(const FormLayout &o) const
{
    return windowWidth == o.windowWidth && windowHeight == o.windowHeight &&
           tabStrip == o.tabStrip && fraLobby == o.fraLobby && fraGameScan == o.fraGameScan &&
           fraHelp == o.fraHelp && lstGames == o.lstGames && cmdScan == o.cmdScan &&
           cmdUserINI == o.cmdUserINI && chkHideEmpty == o.chkHideEmpty &&
           chkHideFull == o.chkHideFull && txtFilter == o.txtFilter && txtChat == o.txtChat &&
           lstChatUsers == o.lstChatUsers && txtChatMsg == o.txtChatMsg && picHelp == o.picHelp &&
           txtHelp == o.txtHelp && cmdRunGame == o.cmdRunGame;
}

void layoutPass(FormLayout &l, bool windowResizable)
{
    setSize(l.tabStrip.height, l.windowHeight - 1150);
    setSize(l.tabStrip.width, l.windowWidth - 350);

    for (TwipRect *frame : {&l.fraLobby, &l.fraGameScan, &l.fraHelp})
        frame->top = l.tabStrip.top + 350;
    for (TwipRect *frame : {&l.fraLobby, &l.fraGameScan, &l.fraHelp})
        frame->left = l.tabStrip.left + 100;
    for (TwipRect *frame : {&l.fraLobby, &l.fraGameScan, &l.fraHelp})
        setSize(frame->height, l.tabStrip.height - 450);
    for (TwipRect *frame : {&l.fraLobby, &l.fraGameScan, &l.fraHelp})
        setSize(frame->width, l.tabStrip.width - 250);

    setSize(l.lstGames.width, l.fraGameScan.width - 250);
    setSize(l.lstGames.height, l.fraGameScan.height - 1000);
    l.cmdScan.top = l.fraGameScan.height - 620;
    l.cmdUserINI.top = l.fraGameScan.height - 620;
    l.cmdScan.left = l.fraGameScan.width - 1500;
    l.cmdUserINI.left = l.fraGameScan.width - 3000;
    // Centred on the buttons; the text takes the room that is left before them.
    for (TwipRect *filter : {&l.chkHideEmpty, &l.chkHideFull, &l.txtFilter})
        filter->top = l.cmdUserINI.top + 98;
    setSize(l.txtFilter.width, l.cmdUserINI.left - 120 - l.txtFilter.left);

    // The user list and the message box follow the transcript's size, not its far edges.
    setSize(l.txtChat.width, l.fraLobby.width - l.lstChatUsers.width - 400);
    setSize(l.txtChat.height, l.fraLobby.height - 700);
    l.lstChatUsers.left = l.txtChat.width + 250;
    setSize(l.lstChatUsers.height, l.txtChat.height + 400);
    setSize(l.txtChatMsg.width, l.txtChat.width - 15);
    l.txtChatMsg.top = l.txtChat.height + 300;

    setSize(l.picHelp.width, l.fraHelp.width - 250);
    setSize(l.txtHelp.width, l.fraHelp.width - 250);
    setSize(l.txtHelp.height, l.fraHelp.height - 1500);

    l.cmdRunGame.left = l.windowWidth - 1700;

    // Growing the window is a resize of its own, so a whole pass runs inside each correction.
    if (windowResizable && l.windowWidth < MinimumOuterSize) {
        l.windowWidth = MinimumOuterSize;
        layoutPass(l, windowResizable);
    }
    if (windowResizable && l.windowHeight < MinimumOuterSize) {
        l.windowHeight = MinimumOuterSize;
        layoutPass(l, windowResizable);
    }
}
