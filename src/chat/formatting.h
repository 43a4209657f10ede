#pragma once

#include <QString>

namespace chat {

// The text without the formatting codes IRC clients put into messages, as the transcript shows
// it: bold (0x02), italic (0x1D), underline (0x1F), strikethrough (0x1E), monospace (0x11),
// reverse (0x16), reset (0x0F) and the CTCP delimiter (0x01) alone; colour (0x03) with the
// "NN[,NN]" that follows it, up to two digits each, the comma only when a digit follows; hex colour
// (0x04) with "RRGGBB[,RRGGBB]". Every other character stays, other control characters included.
QString withoutFormatting(const QString &text);

} // namespace chat
