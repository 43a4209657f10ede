#include "app/fonts.h"

#include <QStringList>

namespace fonts {

QFont dialog()
{
    QFont font;
    // The scalable twin first: Windows draws the bitmap MS Sans Serif only through GDI.
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    // Hinted along the vertical only, which Qt draws with DirectWrite on Windows: GDI's full
    // hinting loses the one-pixel stem of some fonts at this size (under Wine, Liberation Sans
    // shows no capital I). On Linux it is fontconfig's slight hinting, Debian's default.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QFont fixed()
{
    QFont font;
    font.setFamilies({QStringLiteral("Courier"), QStringLiteral("Courier New"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(9.75);
    return font;
}

} // namespace fonts
