#pragma once

// Before the application starts, on X11: the window's paints go to the X server through its
// socket rather than through shared memory, unless the player chose (QT_XCB_NO_MITSHM). With
// shared memory Qt waits, before painting a place again, until the server has read what it put
// there last: a round trip, and two thread switches, for every chat line, which cost the window
// more than sending the few kilobytes of a line. True when it chose; once the application exists,
// forgetSocketPaintsChoice() gives the programs the player starts from it (the game) the
// environment as it was.
bool preferSocketPaints();
void forgetSocketPaintsChoice();
