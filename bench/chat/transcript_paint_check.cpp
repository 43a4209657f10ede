// Checks that the transcript box, which paints only the lines that came when it can, shows after
// every catch-up exactly the pixels of the same box painted afresh: lines arrive one to BATCH at a
// time, the box catches up directly or on its own timer, the player scrolls back now and then,
// the box changes width. Reads the window's pixels from Qt's offscreen platform.
// Usage: QT_QPA_PLATFORM=offscreen transcript_paint_check [BATCH [FAMILY POINTS]]

#include "app/transcript_box.h"
#include "app/transcript_view.h"
#include "chat/transcript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

void turn(int ms)
{
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (clock.elapsed() < ms);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int batch = argc > 1 ? std::atoi(argv[1]) : 5;
    QWidget window;
    window.resize(700, 500);
    if (argc > 3) {
        QFont font(QString::fromLocal8Bit(argv[2]));
        font.setPointSizeF(std::atof(argv[3]));
        window.setFont(font);
    }
    auto *box = new TranscriptBox(&window);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setGeometry(8, 16, 576, 382);
    chat::Transcript transcript(QStringLiteral("txtChat\r\n"));
    TranscriptView view(transcript, box);
    window.show();
    turn(20);

    const QString scripts = QStringLiteral(" Çąęţşğ ÅÄÖ ñ ßẞ 汉字 ひらがな Привет مرحبا ∑∫ ɡʝʃ ῼ");
    int differing = 0;
    int k = 0;
    constexpr int Steps = 400;
    for (int step = 0; step < Steps; ++step) {
        for (int i = 0; i < 1 + step * 7 % std::max(1, batch); ++i, ++k)
            transcript.display(QStringLiteral(":pilot%1!pilot@127.0.0.9 PRIVMSG #skirmora :message "
                                              "%2, looking for a wingman tonight, anyone up for "
                                              "a dogfight over the canyon?%3")
                                   .arg(k % 50)
                                   .arg(k)
                                   .arg(k % 3 ? QString(k % 13 * 7, u'x') : scripts));
        QScrollBar *bar = box->verticalScrollBar();
        if (step % 37 == 5) // the player scrolls back, and the box stays there while lines come
            bar->setSliderPosition(bar->value() - 5 - step % 11);
        if (step % 37 == 25) // and back at the end, where it follows again
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
        if (step % 41 == 9)
            box->resize(box->width() - 1 + 2 * (step % 2), box->height());
        if (step % 20 == 1)
            turn(TranscriptView::FrameMs + 50); // the box's own timer
        else
            view.updateView();
        turn(10);
        const QImage shown =
            window.windowHandle()
                ->screen()
                ->grabWindow(window.winId(), box->x(), box->y(), box->width(), box->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown != fresh) {
            ++differing;
            std::printf("step %d: the box differs from the same box painted afresh\n", step);
        }
    }
    std::printf("%d of %d catch-ups differ\n", differing, Steps);
    return differing == 0 ? 0 : 1;
}
