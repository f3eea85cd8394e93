// Draws the program's interface images (icons, platform tiles, tag badges,
// layer thumbnails) from simple shapes and letters into resources/img/.
// Run through drawimages.sh; the output PNGs are committed, so the program's
// build never runs this.
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

QString g_out;
int g_written = 0;
QList<QImage> g_images; // for the optional contact sheet

const QColor kIcon(0xc4, 0xc9, 0xd1);      // normal glyph
const QColor kIconHover(0xff, 0xff, 0xff); // hovered glyph: lighter
const QColor kDelete(0xd9, 0x4b, 0x43);
const QColor kKeep(0x43, 0xa9, 0x75);
const QColor kAccent(0x22, 0x8b, 0xf6);

QFont boldFont(qreal pixelSize)
{
    QFont f(QStringLiteral("Lato"));
    f.setBold(true);
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    return f;
}

void save(const QImage& img, const QString& rel)
{
    const QString path = g_out + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    ++g_written;
    g_images << img;
}

using Draw = std::function<void(QPainter&, qreal size, const QColor&)>;

QImage render(int size, const Draw& draw, const QColor& colour)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p, size, colour);
    p.end();
    return img;
}

QPen strokePen(qreal size, const QColor& c, qreal widthFraction = 0.1)
{
    QPen pen(c, size * widthFraction, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

void letters(QPainter& p, qreal size, const QColor& c, const QString& text, qreal scale = 0.62)
{
    p.setPen(c);
    qreal px = size * scale;
    if (text.size() > 2)
        px = size * scale * 2.0 / text.size();
    p.setFont(boldFont(px));
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, text);
}

// ---- shapes (drawn in a size × size box) ----

void cross(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c));
    p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
    p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
}

void plus(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c));
    p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
    p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
}

void minus(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.07));
    p.drawLine(QPointF(s * 0.25, s * 0.5), QPointF(s * 0.75, s * 0.5));
}

void box(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(s * 0.27, s * 0.27, s * 0.46, s * 0.46));
}

void triangle(QPainter& p, qreal s, const QColor& c, int direction) // 0 down, 1 right, 2 up, 3 left
{
    QPolygonF poly;
    poly << QPointF(s * 0.2, s * 0.32) << QPointF(s * 0.8, s * 0.32) << QPointF(s * 0.5, s * 0.72);
    QTransform t;
    t.translate(s / 2, s / 2);
    t.rotate(-90.0 * direction);
    t.translate(-s / 2, -s / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(t.map(poly));
}

void chevron(QPainter& p, qreal s, const QColor& c, int direction)
{
    QPolygonF poly;
    poly << QPointF(s * 0.28, s * 0.38) << QPointF(s * 0.5, s * 0.62) << QPointF(s * 0.72, s * 0.38);
    QTransform t;
    t.translate(s / 2, s / 2);
    t.rotate(-90.0 * direction);
    t.translate(-s / 2, -s / 2);
    p.setPen(strokePen(s, c));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(t.map(poly));
}

void ring(QPainter& p, qreal s, const QColor& c, const QString& inner)
{
    p.setPen(strokePen(s, c, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
    if (!inner.isEmpty())
        letters(p, s, c, inner, 0.5);
}

void check(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.11));
    QPolygonF poly;
    poly << QPointF(s * 0.22, s * 0.52) << QPointF(s * 0.42, s * 0.72) << QPointF(s * 0.78, s * 0.3);
    p.drawPolyline(poly);
}

void folder(QPainter& p, qreal s, const QColor& c)
{
    QPainterPath path;
    path.moveTo(s * 0.12, s * 0.25);
    path.lineTo(s * 0.4, s * 0.25);
    path.lineTo(s * 0.48, s * 0.33);
    path.lineTo(s * 0.88, s * 0.33);
    path.lineTo(s * 0.88, s * 0.78);
    path.lineTo(s * 0.12, s * 0.78);
    path.closeSubpath();
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void page(QPainter& p, qreal s, const QColor& c)
{
    QPainterPath path;
    path.moveTo(s * 0.24, s * 0.12);
    path.lineTo(s * 0.6, s * 0.12);
    path.lineTo(s * 0.76, s * 0.28);
    path.lineTo(s * 0.76, s * 0.88);
    path.lineTo(s * 0.24, s * 0.88);
    path.closeSubpath();
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.drawLine(QPointF(s * 0.34, s * 0.5), QPointF(s * 0.66, s * 0.5));
    p.drawLine(QPointF(s * 0.34, s * 0.66), QPointF(s * 0.66, s * 0.66));
}

void magnifier(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.18, s * 0.18, s * 0.44, s * 0.44));
    p.drawLine(QPointF(s * 0.56, s * 0.56), QPointF(s * 0.82, s * 0.82));
}

void curvedArrow(QPainter& p, qreal s, const QColor& c, bool mirrored)
{
    p.save();
    if (mirrored) {
        p.translate(s, 0);
        p.scale(-1, 1);
    }
    p.setPen(strokePen(s, c, 0.09));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(s * 0.3, s * 0.4);
    path.lineTo(s * 0.6, s * 0.4);
    path.cubicTo(s * 0.9, s * 0.4, s * 0.9, s * 0.8, s * 0.6, s * 0.8);
    path.lineTo(s * 0.4, s * 0.8);
    p.drawPath(path);
    QPolygonF head;
    head << QPointF(s * 0.38, s * 0.24) << QPointF(s * 0.2, s * 0.4) << QPointF(s * 0.38, s * 0.56);
    p.drawPolyline(head);
    p.restore();
}

void refresh(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 60 * 16, 290 * 16);
    triangle(p, s * 0.5, c, 1);
}

void trash(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(s * 0.2, s * 0.26), QPointF(s * 0.8, s * 0.26));
    p.drawLine(QPointF(s * 0.4, s * 0.16), QPointF(s * 0.6, s * 0.16));
    QPolygonF bin;
    bin << QPointF(s * 0.28, s * 0.3) << QPointF(s * 0.34, s * 0.86) << QPointF(s * 0.66, s * 0.86)
        << QPointF(s * 0.72, s * 0.3);
    p.drawPolyline(bin);
    p.drawLine(QPointF(s * 0.45, s * 0.42), QPointF(s * 0.45, s * 0.74));
    p.drawLine(QPointF(s * 0.55, s * 0.42), QPointF(s * 0.55, s * 0.74));
}

void gear(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(s / 2, s / 2);
        p.rotate(45.0 * i);
        p.drawRect(QRectF(-s * 0.07, -s * 0.42, s * 0.14, s * 0.2));
        p.restore();
    }
    p.setPen(strokePen(s, c, 0.12));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
}

void disk(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    QPolygonF outline;
    outline << QPointF(s * 0.18, s * 0.18) << QPointF(s * 0.7, s * 0.18) << QPointF(s * 0.82, s * 0.3)
            << QPointF(s * 0.82, s * 0.82) << QPointF(s * 0.18, s * 0.82);
    p.drawPolygon(outline);
    p.drawRect(QRectF(s * 0.32, s * 0.18, s * 0.32, s * 0.18));
    p.drawRect(QRectF(s * 0.3, s * 0.56, s * 0.4, s * 0.26));
}

void downloadArrow(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.09));
    p.drawLine(QPointF(s * 0.5, s * 0.15), QPointF(s * 0.5, s * 0.62));
    QPolygonF head;
    head << QPointF(s * 0.3, s * 0.44) << QPointF(s * 0.5, s * 0.64) << QPointF(s * 0.7, s * 0.44);
    p.drawPolyline(head);
    p.drawLine(QPointF(s * 0.2, s * 0.84), QPointF(s * 0.8, s * 0.84));
}

void star(QPainter& p, qreal s, const QColor& c)
{
    QPolygonF poly;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? s * 0.42 : s * 0.18;
        const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
        poly << QPointF(s / 2 + r * qCos(a), s / 2 + r * qSin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(poly);
}

void smiley(QPainter& p, qreal s, const QColor& c)
{
    ring(p, s, c, QString());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(s * 0.38, s * 0.4), s * 0.05, s * 0.05);
    p.drawEllipse(QPointF(s * 0.62, s * 0.4), s * 0.05, s * 0.05);
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.32, s * 0.36, s * 0.36, s * 0.3), 200 * 16, 140 * 16);
}

void clock(QPainter& p, qreal s, const QColor& c)
{
    ring(p, s, c, QString());
    p.setPen(strokePen(s, c, 0.07));
    p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.28));
    p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.66, s * 0.58));
}

void circleShape(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
}

void polygonShape(QPainter& p, qreal s, const QColor& c)
{
    QPolygonF poly;
    for (int i = 0; i < 5; ++i) {
        const qreal a = qDegreesToRadians(-90.0 + 72.0 * i);
        poly << QPointF(s / 2 + s * 0.32 * qCos(a), s / 2 + s * 0.32 * qSin(a));
    }
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(poly);
}

void splitShape(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.07));
    p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.8, s * 0.2));
    p.setPen(QPen(c, s * 0.04, Qt::DashLine));
    p.drawRect(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
}

void dashedBox(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(QPen(c, s * 0.06, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(s * 0.22, s * 0.22, s * 0.56, s * 0.56));
}

void bolt(QPainter& p, qreal s, const QColor& c)
{
    QPolygonF poly;
    poly << QPointF(s * 0.56, s * 0.1) << QPointF(s * 0.26, s * 0.56) << QPointF(s * 0.48, s * 0.56)
         << QPointF(s * 0.42, s * 0.9) << QPointF(s * 0.74, s * 0.42) << QPointF(s * 0.52, s * 0.42);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(poly);
}

void handleDot(QPainter& p, qreal s, const QColor& c, bool square)
{
    p.setPen(QPen(Qt::black, s * 0.08));
    p.setBrush(c);
    const QRectF r(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    if (square)
        p.drawRect(r);
    else
        p.drawEllipse(r);
}

void stripes(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(QPen(c, s * 0.12));
    for (int i = -2; i <= 2; ++i)
        p.drawLine(QPointF(i * s * 0.5 - s * 0.1, s * 1.1), QPointF(i * s * 0.5 + s * 1.1, -s * 0.1));
}

// Two columns of four dots: a grip that reads at the narrow width of a
// card's edge.
void drag(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawEllipse(QPointF(s * (0.36 + 0.28 * col), s * (0.14 + 0.24 * row)), s * 0.09, s * 0.09);
}

// A jigsaw piece in `body`: a knob on top and on the right, a socket on the
// left.
QPainterPath puzzlePiece(const QRectF& body, qreal knob)
{
    QPainterPath piece;
    piece.setFillRule(Qt::WindingFill);
    piece.addRoundedRect(body, knob * 0.4, knob * 0.4);
    piece.addEllipse(QPointF(body.center().x(), body.top()), knob, knob);
    piece.addEllipse(QPointF(body.right(), body.center().y()), knob, knob);
    QPainterPath socket;
    socket.addEllipse(QPointF(body.left(), body.center().y()), knob * 0.9, knob * 0.9);
    return piece.simplified().subtracted(socket);
}

void extensionsGlyph(QPainter& p, qreal s, const QColor& c)
{
    p.fillPath(puzzlePiece(QRectF(s * 0.2, s * 0.3, s * 0.52, s * 0.52), s * 0.11), c);
}

// Where extensions come from: a globe, with a small piece in front of it.
void extensionHubGlyph(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(QPen(c, s * 0.065));
    p.setBrush(Qt::NoBrush);
    const QRectF globe(s * 0.1, s * 0.1, s * 0.62, s * 0.62);
    p.drawEllipse(globe);
    p.drawEllipse(QRectF(globe.center().x() - s * 0.14, globe.top(), s * 0.28, globe.height()));
    p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    // The piece is cut free of the globe's lines by a clear ring.
    const QPainterPath piece = puzzlePiece(QRectF(s * 0.56, s * 0.6, s * 0.3, s * 0.3), s * 0.07);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.strokePath(piece, QPen(Qt::black, s * 0.1));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillPath(piece, c);
}

// Two overlapping frames: the maximised window goes back to its size.
void restoreGlyph(QPainter& p, qreal s, const QColor& c)
{
    QPen pen = strokePen(s, c, 0.07);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPolygonF back;
    back << QPointF(s * 0.37, s * 0.22) << QPointF(s * 0.78, s * 0.22) << QPointF(s * 0.78, s * 0.63);
    p.drawPolyline(back);
    p.drawRect(QRectF(s * 0.22, s * 0.37, s * 0.41, s * 0.41));
}

// The picture of a world without one of its own: a grass block seen from
// above one corner, on dark green.
void worldPlaceholder(QPainter& p, qreal s, const QColor&)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x4a, 0x22));
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.1, s * 0.1);
    const auto at = [s](qreal x, qreal y) { return QPointF(s * x, s * y); };
    const auto face = [&p](const QPolygonF& polygon, const QColor& colour) {
        p.setBrush(colour);
        p.drawPolygon(polygon);
    };
    const QPointF top = at(0.5, 0.16), left = at(0.17, 0.33), right = at(0.83, 0.33), centre = at(0.5, 0.5);
    const QPointF leftLow = at(0.17, 0.69), rightLow = at(0.83, 0.69), bottom = at(0.5, 0.86);
    face(QPolygonF(QVector<QPointF>{top, right, centre, left}), QColor(0x6d, 0xb3, 0x3f));       // grass on top
    face(QPolygonF(QVector<QPointF>{left, centre, bottom, leftLow}), QColor(0x86, 0x5c, 0x3a));  // soil, lit side
    face(QPolygonF(QVector<QPointF>{centre, right, rightLow, bottom}), QColor(0x6b, 0x47, 0x2c)); // soil, shaded side
    // The grass hangs over the sides' upper edges.
    face(QPolygonF(QVector<QPointF>{left, centre, at(0.5, 0.58), at(0.17, 0.41)}), QColor(0x5a, 0x9a, 0x33));
    face(QPolygonF(QVector<QPointF>{centre, right, at(0.83, 0.41), at(0.5, 0.58)}), QColor(0x4b, 0x82, 0x2b));
    p.setBrush(QColor(0x56, 0x3a, 0x24));
    for (const QPointF& speck : {at(0.27, 0.55), at(0.37, 0.7), at(0.62, 0.68), at(0.73, 0.54)})
        p.drawRect(QRectF(speck, QSizeF(s * 0.05, s * 0.05)));
}

void database(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.22, s * 0.14, s * 0.56, s * 0.2));
    p.drawLine(QPointF(s * 0.22, s * 0.24), QPointF(s * 0.22, s * 0.76));
    p.drawLine(QPointF(s * 0.78, s * 0.24), QPointF(s * 0.78, s * 0.76));
    p.drawArc(QRectF(s * 0.22, s * 0.4, s * 0.56, s * 0.2), 180 * 16, 180 * 16);
    p.drawArc(QRectF(s * 0.22, s * 0.66, s * 0.56, s * 0.2), 180 * 16, 180 * 16);
}

void longArrow(QPainter& p, qreal s, const QColor& c)
{
    p.setPen(strokePen(s, c, 0.09));
    p.drawLine(QPointF(s * 0.12, s * 0.5), QPointF(s * 0.86, s * 0.5));
    QPolygonF head;
    head << QPointF(s * 0.64, s * 0.28) << QPointF(s * 0.86, s * 0.5) << QPointF(s * 0.64, s * 0.72);
    p.drawPolyline(head);
}

// The glyph for a general icon name (without "_h").
Draw glyphFor(const QString& name)
{
    using namespace std::placeholders;
    if (name == "CLOSE" || name == "CLOSE_ALT" || name == "FIND_CLOSE" || name == "EDITION_CROSS")
        return cross;
    if (name == "ADD")
        return plus;
    if (name == "MIN")
        return minus;
    if (name == "MAX")
        return box;
    if (name == "RESTORE")
        return restoreGlyph;
    if (name == "EXTENSIONS")
        return extensionsGlyph;
    if (name == "EXTENSION_HUB")
        return extensionHubGlyph;
    if (name.startsWith("ARROW_DOWN") || name == "TRIANGLE_DOWN")
        return [](QPainter& p, qreal s, const QColor& c) { triangle(p, s, c, 0); };
    if (name.startsWith("ARROW_RIGHT"))
        return [](QPainter& p, qreal s, const QColor& c) { triangle(p, s, c, 1); };
    if (name == "FIND_NEXT")
        return [](QPainter& p, qreal s, const QColor& c) { chevron(p, s, c, 0); };
    if (name == "FIND_PREV")
        return [](QPainter& p, qreal s, const QColor& c) { chevron(p, s, c, 2); };
    if (name == "STEP_NEXT")
        return [](QPainter& p, qreal s, const QColor& c) { chevron(p, s, c, 1); };
    if (name == "STEP_PREV")
        return [](QPainter& p, qreal s, const QColor& c) { chevron(p, s, c, 3); };
    if (name == "FOLDER")
        return folder;
    if (name == "FILE")
        return page;
    if (name == "FIND" || name == "LOOKUP_CHUNK" || name == "LOOKUP_BLOCK" || name == "CHUNK_LOCATOR")
        return magnifier;
    if (name == "UNDO")
        return [](QPainter& p, qreal s, const QColor& c) { curvedArrow(p, s, c, false); };
    if (name == "REDO" || name == "GOTO")
        return [](QPainter& p, qreal s, const QColor& c) { curvedArrow(p, s, c, true); };
    if (name == "REFRESH")
        return refresh;
    if (name == "TRASH" || name == "PRUNER_LAYER_TRASH")
        return trash;
    if (name == "SETTINGS")
        return gear;
    if (name == "SAVE")
        return disk;
    if (name == "DOWNLOAD" || name == "EXTENSION_INSTALLED")
        return downloadArrow;
    if (name == "SUCCESS" || name == "EDITION_CHECK" || name == "STEP_COMPLETE")
        return [](QPainter& p, qreal s, const QColor& c) { ring(p, s, c, QString()); check(p, s, c); };
    if (name == "ERROR")
        return [](QPainter& p, qreal s, const QColor& c) { ring(p, s, c, "!"); };
    if (name == "INFO")
        return [](QPainter& p, qreal s, const QColor& c) { ring(p, s, c, "i"); };
    if (name == "TOOLTIP")
        return [](QPainter& p, qreal s, const QColor& c) { ring(p, s, c, "?"); };
    if (name == "STEP_FAILED")
        return [](QPainter& p, qreal s, const QColor& c) { ring(p, s, c, QString()); cross(p, s, c); };
    if (name == "STEP_INCOMPLETE")
        return [](QPainter& p, qreal s, const QColor& c) { ring(p, s, c, QString()); };
    if (name == "STEP_IN_PROGRESS")
        return [](QPainter& p, qreal s, const QColor& c) {
            ring(p, s, c, QString());
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPie(QRectF(s * 0.24, s * 0.24, s * 0.52, s * 0.52), 90 * 16, 180 * 16);
        };
    if (name == "CONVERTER_ARROW")
        return longArrow;
    if (name == "STAR_SMALL")
        return star;
    if (name == "HAPPY")
        return smiley;
    if (name == "DRAG")
        return drag;
    if (name == "DATABASE" || name == "DATA")
        return database;
    if (name == "CHANGE_MADE")
        return [](QPainter& p, qreal s, const QColor& c) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
        };
    if (name == "EQUALS")
        return [](QPainter& p, qreal s, const QColor& c) { letters(p, s, c, "="); };
    if (name == "GREATER_THAN")
        return [](QPainter& p, qreal s, const QColor& c) { letters(p, s, c, ">"); };
    if (name == "LESS_THAN")
        return [](QPainter& p, qreal s, const QColor& c) { letters(p, s, c, "<"); };
    if (name == "PRUNER_BOX")
        return box;
    if (name == "PRUNER_CIRCLE")
        return circleShape;
    if (name == "PRUNER_SPLIT")
        return splitShape;
    if (name == "PRUNER_POLYGON")
        return polygonShape;
    if (name == "PRUNER_TIME")
        return clock;
    if (name == "PRUNER_VOID")
        return dashedBox;
    if (name == "PRUNER_OPTIMIZE")
        return bolt;
    if (name == "SLICER")
        return [](QPainter& p, qreal s, const QColor& c) { splitShape(p, s, c); };
    // Anything else: its initials.
    QString initials;
    for (const QString& word : name.split('_', Qt::SkipEmptyParts))
        initials += word.at(0);
    initials = initials.left(2);
    return [initials](QPainter& p, qreal s, const QColor& c) { letters(p, s, c, initials, 0.5); };
}

void generalIcon(const QString& name, bool withHover, int size = 64, QColor colour = kIcon)
{
    const Draw draw = glyphFor(name);
    save(render(size, draw, colour), "img/icons/" + name + ".png");
    if (withHover)
        save(render(size, draw, kIconHover), "img/icons/" + name + "_h.png");
}

void hoverOnly(const QString& name)
{
    save(render(64, glyphFor(name), kIconHover), "img/icons/" + name + "_h.png");
}

// A rounded tile with letters: logos, platforms, tag badges.
Draw tile(const QColor& fill, const QString& text, const QColor& ink = Qt::white, qreal radius = 0.2)
{
    return [=](QPainter& p, qreal s, const QColor& tint) {
        p.setPen(Qt::NoPen);
        p.setBrush(tint.isValid() ? tint : fill);
        p.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * radius, s * radius);
        letters(p, s, ink, text, 0.5);
    };
}

void tileWithHover(const QString& rel, int size, const QColor& fill, const QString& text)
{
    const Draw draw = tile(fill, text);
    save(render(size, draw, fill), rel + ".png");
    save(render(size, draw, fill.lighter(135)), rel + "_h.png");
}

// SPLIT_DELETE is the canvas on which the pruner paints split and polygon
// layers: it erases what a layer keeps and strokes the border, so the picture
// is a plain delete pattern, 310 × 310, fully opaque to its square corners
// (an erased region must be the only transparent part).
void splitCanvas()
{
    const Draw draw = [](QPainter& p, qreal s, const QColor&) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(0, 0, s, s), QColor(0x23, 0x28, 0x30));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setClipRect(QRectF(0, 0, s, s));
        QColor stripe = kDelete;
        stripe.setAlpha(150);
        p.setPen(QPen(stripe, s * 0.05));
        for (int i = -12; i <= 12; ++i)
            p.drawLine(QPointF(i * s * 0.125 - s * 0.1, s * 1.1), QPointF(i * s * 0.125 + s * 1.1, -s * 0.1));
    };
    save(render(310, draw, QColor()), "img/icons/pruner_thumbnails/SPLIT_DELETE.png");
}

void thumbnail(const QString& name)
{
    if (name == "SPLIT_DELETE") {
        splitCanvas();
        return;
    }
    const bool keep = name.contains("KEEP");
    const bool inverse = name.contains("INVERSE");
    const QColor colour = name == "TIME" ? kAccent : (keep ? kKeep : kDelete);
    Draw shape = box;
    if (name.startsWith("CIRCLE"))
        shape = circleShape;
    else if (name.startsWith("SPLIT"))
        shape = splitShape;
    else if (name == "TIME")
        shape = clock;
    const Draw draw = [=](QPainter& p, qreal s, const QColor&) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x23, 0x28, 0x30));
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.12, s * 0.12);
        if (inverse) {
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84), s * 0.08, s * 0.08);
            shape(p, s, QColor(0x23, 0x28, 0x30));
        } else {
            shape(p, s, colour);
        }
    };
    save(render(64, draw, QColor()), "img/icons/pruner_thumbnails/" + name + ".png");
}

void drawAll()
{
    // Logos.
    save(render(256, tile(kAccent, "V", Qt::white, 0.22), kAccent), "img/icons/LOGO.png");
    // The tools' tiles in the accents of their tabs.
    tileWithHover("img/icons/LOGO_EDITOR", 128, QColor(0x2d, 0xc2, 0x73), "N");
    tileWithHover("img/icons/LOGO_CONVERTER", 128, QColor(0x32, 0x63, 0xf0), "C");
    tileWithHover("img/icons/LOGO_PRUNER", 128, QColor(0xd5, 0x4e, 0x47), "P");

    // Tag badges: 16 px and five times that.
    struct Tag { const char* name; const char* text; QColor colour; };
    const Tag tags[] = {
        {"BYTE", "b", QColor(0x5b, 0x8d, 0xd6)},     {"SHORT", "s", QColor(0x4f, 0xa3, 0xc7)},
        {"INT", "i", QColor(0x49, 0xa8, 0x8c)},      {"LONG", "l", QColor(0x6b, 0xa8, 0x4c)},
        {"FLOAT", "f", QColor(0xc7, 0x9a, 0x3f)},    {"DOUBLE", "d", QColor(0xc9, 0x7a, 0x3c)},
        {"STRING", "T", QColor(0xb0, 0x5c, 0xb8)},   {"BYTE_ARRAY", "[b]", QColor(0x4a, 0x6f, 0xa8)},
        {"INT_ARRAY", "[i]", QColor(0x3a, 0x86, 0x70)}, {"LONG_ARRAY", "[l]", QColor(0x55, 0x86, 0x3d)},
        {"LIST", "[ ]", QColor(0x8a, 0x8f, 0x99)},   {"COMPOUND", "{}", QColor(0xd0, 0xa8, 0x3a)},
    };
    for (const Tag& t : tags) {
        const Draw draw = tile(t.colour, t.text, Qt::white, 0.18);
        save(render(16, draw, t.colour), QString("img/icons/tags/%1.png").arg(t.name));
        save(render(80, draw, t.colour), QString("img/icons/tags/%1_5x.png").arg(t.name));
    }

    // World files.
    save(render(64, [](QPainter& p, qreal s, const QColor& c) { page(p, s, c); letters(p, s * 1.0, c, ""); }, kIcon),
         "img/icons/files/map.png");
    save(render(64, tile(QColor(0x6a, 0x74, 0x82), "P"), QColor()), "img/icons/files/player.png");

    // General icons.
    const char* const withHover[] = {"ADD", "CHUNK_LOCATOR", "DATABASE", "CLOSE", "CLOSE_ALT", "FOLDER", "FILE",
                                     "REFRESH", "MAX", "RESTORE", "MIN", "SETTINGS", "EXTENSIONS", "SAVE", "GOTO", "INFO",
                                     "DATA", "RESOURCES", "MAPPINGS", "TRASH", "EXTENSION_INSTALLED",
                                     "EXTENSION_HUB", "SLICER"};
    for (const char* n : withHover)
        generalIcon(n, true);
    // The banner icons sit on coloured boxes: white.
    generalIcon("ERROR", false, 64, Qt::white);
    generalIcon("SUCCESS", false, 64, Qt::white);
    const char* const single[] = {"CHANGE_MADE", "FIND_CLOSE", "FIND_NEXT", "FIND_PREV", "TRIANGLE_DOWN", "DRAG",
                                  "TOOLTIP", "HAPPY", "STAR_SMALL", "AUTHOR",
                                  "EDITION_CHECK", "EDITION_CROSS", "DOWNLOAD"};
    for (const char* n : single)
        generalIcon(n, false);
    generalIcon("ARROW_DOWN", false, 64, kIcon);
    generalIcon("ARROW_DOWN_WHITE", false, 64, Qt::white);
    generalIcon("ARROW_DOWN_BLACK", false, 64, Qt::black);
    generalIcon("ARROW_RIGHT", false, 64, kIcon);
    generalIcon("ARROW_RIGHT_WHITE", false, 64, Qt::white);
    generalIcon("ARROW_RIGHT_BLACK", false, 64, Qt::black);
    generalIcon("FIND", false, 80);
    generalIcon("UNDO", false, 80);
    generalIcon("REDO", false, 80);
    hoverOnly("LOOKUP_CHUNK");
    hoverOnly("LOOKUP_BLOCK");

    // Extension placeholder.
    save(render(128, tile(QColor(0x2c, 0x32, 0x3a), "EXT", QColor(0x75, 0x80, 0x8f), 0.1), QColor()),
         "img/misc/extension_thumbnail.png");

    // Pruner layer kinds and handles.
    for (const char* n : {"BOX", "CIRCLE", "SPLIT", "POLYGON", "TIME", "VOID", "OPTIMIZE", "LAYER_TRASH"})
        generalIcon(QString("PRUNER_") + n, true);
    for (const char* n : {"BOX_TOP_LEFT", "BOX_BOTTOM_RIGHT", "SPLIT_CENTER"})
        save(render(32, [](QPainter& p, qreal s, const QColor& c) { handleDot(p, s, c, true); }, Qt::white),
             QString("img/icons/PRUNER_%1.png").arg(n));
    for (const char* n : {"CIRCLE_CENTER", "CIRCLE_RADIUS", "SPLIT_ANGLE"})
        save(render(32, [](QPainter& p, qreal s, const QColor& c) { handleDot(p, s, c, false); }, Qt::white),
             QString("img/icons/PRUNER_%1.png").arg(n));
    save(render(40, stripes, kDelete), "img/icons/PRUNER_PATTERN_DELETE.png");
    save(render(40, stripes, kKeep), "img/icons/PRUNER_PATTERN_KEEP.png");

    // Pruner layer thumbnails.
    for (const char* n : {"BOX_DELETE", "BOX_KEEP", "BOX_DELETE_INVERSE", "BOX_KEEP_INVERSE", "CIRCLE_DELETE",
                          "CIRCLE_KEEP", "CIRCLE_DELETE_INVERSE", "CIRCLE_KEEP_INVERSE", "SPLIT_DELETE",
                          "SPLIT_KEEP", "TIME"})
        thumbnail(n);

    // Converter wizard.
    for (const char* n : {"STEP_INCOMPLETE", "STEP_IN_PROGRESS", "STEP_COMPLETE", "STEP_FAILED", "STEP_PREV",
                          "STEP_NEXT", "CONVERTER_ARROW"})
        generalIcon(n, false);

    // Comparison operators.
    for (const char* n : {"EQUALS", "GREATER_THAN", "LESS_THAN"})
        generalIcon(n, true);

    // Platforms, each with its hover tile.
    tileWithHover("img/platforms/JAVA", 64, QColor(0xc2, 0x5b, 0x3a), "J");
    tileWithHover("img/platforms/BEDROCK", 64, QColor(0x5d, 0x68, 0x76), "B");
    tileWithHover("img/platforms/X360", 64, QColor(0x3f, 0x9a, 0x3f), "X");
    tileWithHover("img/platforms/PS3", 64, QColor(0x2f, 0x5f, 0xb3), "P3");
    tileWithHover("img/platforms/WIIU", 64, QColor(0x2a, 0xa0, 0xc8), "U");
    tileWithHover("img/platforms/FILE", 64, QColor(0x8a, 0x6d, 0xc2), "F");

    // The built-in resource pack's picture.
    save(render(64, tile(QColor(0x5a, 0x8f, 0x3a), "R", Qt::white, 0.1), QColor()), "img/misc/pack.png");
    // A world's picture when it has none.
    save(render(64, worldPlaceholder, QColor()), "img/misc/world.png");
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: drawimages <fonts folder> <output folder>\n");
        return 2;
    }
    const QString fonts = QString::fromLocal8Bit(argv[1]);
    g_out = QString::fromLocal8Bit(argv[2]);
    QFontDatabase::addApplicationFont(fonts + "/Lato-Bold.ttf");
    QFontDatabase::addApplicationFont(fonts + "/Lato-Regular.ttf");
    drawAll();
    // DRAWIMAGES_SHEET=<file>: also writes every image on one dark sheet, for review.
    const QString sheet = qEnvironmentVariable("DRAWIMAGES_SHEET");
    if (!sheet.isEmpty()) {
        const int cell = 72, cols = 16;
        QImage out(cols * cell, ((g_images.size() + cols - 1) / cols) * cell, QImage::Format_ARGB32);
        out.fill(QColor(0x1d, 0x21, 0x28));
        QPainter p(&out);
        for (int i = 0; i < g_images.size(); ++i) {
            const QImage img = g_images[i].scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawImage((i % cols) * cell + 4, (i / cols) * cell + 4, img);
        }
        p.end();
        out.save(sheet);
    }
    std::printf("%d images written to %s\n", g_written, qPrintable(g_out));
    return 0;
}
