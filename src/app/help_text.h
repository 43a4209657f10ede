#pragma once

namespace helppanel {

// The help panel's 20 lines; the fixed-pitch font keeps the aircraft aligned.
inline constexpr char Text[] = "\r\n"
                               "\r\n"
                               "Velmora Falqueron - Multiplayer Doodahrix\r\n"
                               "        |\\\r\n"
                               "        | \\__________\r\n"
                               "     <[__o__|___|____>\r\n"
                               "       -o-        -o-\r\n"
                               "\t\t\tby the Multiplayer Doodahrix team\r\n"
                               "\r\n"
                               "\r\n"
                               "\r\n"
                               "Multiplayer Doodahrix on the web:\r\n"
                               "   https://doodahrix.example.org/\r\n"
                               "\r\n"
                               "\r\n"
                               "\r\n"
                               "The Velmora Falqueron multiplayer community:\r\n"
                               "   https://skirmora.example.net/\r\n"
                               "Meet other pilots in its forum:\r\n"
                               "   https://skirmora.example.net/forum/\r\n";

} // namespace helppanel
