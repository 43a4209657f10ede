#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QRect>
#include <QSize>
#include <QVariant>

#include <memory>

namespace {

// Set while Qt's own reader works for us, so that it finds its built-in PNG handler and not this
// plugin again.
thread_local bool qtReads = false;

class QtReads {
public:
    QtReads() { qtReads = true; }
    ~QtReads() { qtReads = false; }
    QtReads(const QtReads &) = delete;
    QtReads &operator=(const QtReads &) = delete;
};

bool startsAsPng(QIODevice *device)
{
    return device && device->isReadable() && device->peek(8) == QByteArrayView("\x89PNG\r\n\x1a\n");
}

// Qt's own PNG reader, reached through a reader told the format: the pixels, the sizes and the
// texts are Qt's.
class PngHandler : public QImageIOHandler {
public:
    bool canRead() const override
    {
        if (m_reader) { // its header read already
            const QtReads qt;
            return m_reader->canRead();
        }
        if (!startsAsPng(device()))
            return false;
        setFormat("png");
        return true;
    }

    int imageCount() const override
    {
        const QtReads qt;
        return reader().imageCount();
    }

    bool read(QImage *image) override
    {
        const QtReads qt;
        return reader().read(image);
    }

    bool supportsOption(ImageOption option) const override
    {
        return option == Size || option == ImageFormat || option == ScaledSize ||
               option == ClipRect || option == ScaledClipRect;
    }

    QVariant option(ImageOption option) const override
    {
        const QtReads qt;
        switch (option) {
        case Size:
            return reader().size();
        case ImageFormat:
            return reader().imageFormat();
        case ScaledSize:
            return reader().scaledSize();
        case ClipRect:
            return reader().clipRect();
        case ScaledClipRect:
            return reader().scaledClipRect();
        default:
            return {};
        }
    }

    void setOption(ImageOption option, const QVariant &value) override
    {
        if (option == ScaledSize)
            reader().setScaledSize(value.toSize());
        else if (option == ClipRect)
            reader().setClipRect(value.toRect());
        else if (option == ScaledClipRect)
            reader().setScaledClipRect(value.toRect());
    }

private:
    QImageReader &reader() const
    {
        if (!m_reader) {
            m_reader = std::make_unique<QImageReader>(device(), "png");
            m_reader->setAutoDetectImageFormat(false);
        }
        return *m_reader;
    }

    mutable std::unique_ptr<QImageReader> m_reader;
};

// Claims the PNG images, which Qt reads itself; main() brings it in. Without it, Qt first loads
// every image plugin to ask whether it reads the file, for the window's icon and for the frames
// the style draws from PNGs: GIF, ICO and JPEG with its library, 0.2 MB and a millisecond of the
// start-up. They load when an image of theirs is read, such as the Help panel's banner, or a file
// named .png that holds no PNG.
class PngReaderPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "png_reader.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override
    {
        if (qtReads || format != "png" || (device && !startsAsPng(device)))
            return {};
        return CanRead;
    }

    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new PngHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

} // namespace

#include "png_reader.moc"
