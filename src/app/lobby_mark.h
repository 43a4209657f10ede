#pragma once

#include <QIcon>

// The Chat Lobby tab's mark while someone who named the player waits there.
namespace lobbymark {

inline constexpr int Size = 10;

// Its tool tip, which a screen reader hears as the tab's description.
inline constexpr char Text[] = "Someone in the lobby named you or wrote to you";

// A red dot, which reads on light and dark tabs alike.
QIcon icon();

} // namespace lobbymark
