/*
 * Turns the bundled Font Awesome SVG files into icons of a single tint and reports their
 * proportions. A name and style become a resource path, the path a cached renderer, and the icon
 * engine draws from that renderer at whatever size and pixel ratio is asked for. A file that
 * cannot be parsed gives an empty icon and an aspect of 0.
 */
#include "ui/look/Icons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace duoscope::ui {
namespace {

QString resourcePath(const QString& name, IconStyle style) {
    const QString folder =
        style == IconStyle::Solid ? QStringLiteral("solid") : QStringLiteral("regular");
    return QStringLiteral(":/fontawesome/") + folder + QLatin1Char('/') + name +
           QStringLiteral(".svg");
}

// One parsed renderer per icon file; the UI thread is the only user.
std::shared_ptr<QSvgRenderer> rendererFor(const QString& path) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.find(path);
    if (found != cache.end())
        return found.value();
    auto renderer = std::make_shared<QSvgRenderer>(path);
    // A failed load is cached as null too, so a bad name is parsed only once and callers must
    // check the result.
    if (!renderer->isValid())
        renderer.reset();
    cache.insert(path, renderer);
    return renderer;
}

// Returns the largest centred rectangle with the proportions of content that fits in box. Content
// of 200 by 100 in a 50 by 50 box scales by 0.25 to 50 by 25, placed 12.5 down. Empty input
// returns early, which also avoids dividing by zero.
QRectF fittedRect(const QSizeF& content, const QRectF& box) {
    if (content.isEmpty() || box.isEmpty())
        return {};
    const qreal scale = std::min(box.width() / content.width(), box.height() / content.height());
    const QSizeF size = content * scale;
    return {box.x() + (box.width() - size.width()) / 2,
            box.y() + (box.height() - size.height()) / 2, size.width(), size.height()};
}

// Draws the SVG's shape, whatever colours it names (Font Awesome fills with currentColor, which
// QtSvg draws black), in one tint: the shape is rendered alone, then the tint replaces its colour
// while keeping its coverage.
class TintedSvgEngine final : public QIconEngine {
public:
    // The renderer must not be null, since the drawing and sizing methods use it unchecked; faIcon
    // makes sure of that.
    TintedSvgEngine(std::shared_ptr<QSvgRenderer> renderer, QColor tint)
        : m_renderer(std::move(renderer))
        , m_tint(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The pixmap is rendered at the device's pixel ratio, so it stays sharp when drawn into
        // the logical rectangle.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return pixmap(size, mode, state, scale);
    }

    // Gives the size of the fitted shape, while pixmap keeps the full requested size and leaves
    // the rest transparent.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QRectF fitted = fittedRect(m_renderer->viewBoxF().size(), QRectF(QPointF(), size));
        return {static_cast<int>(std::lround(fitted.width())),
                static_cast<int>(std::lround(fitted.height()))};
    }

    QIconEngine* clone() const override { return new TintedSvgEngine(m_renderer, m_tint); }

    QString key() const override { return QStringLiteral("duoscope-tinted-svg"); }

private:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal ratio) {
        // Rounds up so that a fractional size loses no edge: 15 at a ratio of 1.5 is 22.5 and
        // becomes 23 pixels.
        const QSize devicePixels(static_cast<int>(std::ceil(size.width() * ratio)),
                                 static_cast<int>(std::ceil(size.height() * ratio)));
        QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // An empty size makes a null image, which cannot be painted on; the result is then a null
        // pixmap.
        if (!image.isNull()) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            m_renderer->render(&painter, fittedRect(m_renderer->viewBoxF().size(),
                                                    QRectF(QPointF(), QSizeF(devicePixels))));
            // SourceIn scales the tint by the alpha already in the image, so the shape must be
            // drawn first: a half-covered edge pixel gets half the tint's opacity.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor tint = m_tint;
            if (mode == QIcon::Disabled)
                tint.setAlphaF(tint.alphaF() * 0.45f);
            painter.fillRect(image.rect(), tint);
        }
        QPixmap result = QPixmap::fromImage(std::move(image));
        // Makes a 40-pixel image at ratio 2 count as 20 logical units wide.
        result.setDevicePixelRatio(ratio);
        return result;
    }

    std::shared_ptr<QSvgRenderer> m_renderer;
    QColor m_tint;
};

} // namespace

QIcon faIcon(const QString& name, IconStyle style, const QColor& tint) {
    auto renderer = rendererFor(resourcePath(name, style));
    if (!renderer)
        return {};
    // The icon takes ownership of the engine.
    return QIcon(new TintedSvgEngine(std::move(renderer), tint));
}

qreal faAspect(const QString& name, IconStyle style) {
    auto renderer = rendererFor(resourcePath(name, style));
    if (!renderer)
        return 0;
    const QSizeF box = renderer->viewBoxF().size();
    return box.height() > 0 ? box.width() / box.height() : 0;
}

// The height is kept and the width follows the aspect: at 1.25, a height of 16 gives a width of
// 20. An unknown icon gets width 0.
QSize faSizeForHeight(const QString& name, IconStyle style, int height) {
    return {static_cast<int>(std::lround(height * faAspect(name, style))), height};
}

} // namespace duoscope::ui
