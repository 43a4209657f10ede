#pragma once

// Waiting without freezing the window: the program has one thread, so a handler that has to
// wait lets the window go on dispatching its events meanwhile. Any handler may then run nested
// inside the wait, including another wait, which runs to its end first.
namespace coop {

// Dispatches every event pending at this moment, each handler to its end, and returns.
void processPendingEvents();

// Waits nSecond seconds by a monotonic clock while dispatching events as they arrive. It sleeps
// on the event queue between events, so a wait costs no processor time of its own. Zero or less
// returns at once without dispatching anything; a handler that runs long makes the wait longer.
void pause(float nSecond);

} // namespace coop
