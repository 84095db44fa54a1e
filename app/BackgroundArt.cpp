// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace tonvara {

namespace {

// Three shared colours: kPanelFace is the middle stop of the brushed face gradient, kCaption is
// the gold of the panel titles and the right-column volume titles, and kCaptionDim is the grey of
// the title-strip name and the bottom-row labels.
const QColor kPanelFace(52, 54, 55);
const QColor kCaption(236, 200, 96);
const QColor kCaptionDim(190, 196, 200);

// A recessed panel: dark fill, a thin shadow on top-left and a highlight on bottom-right.
void drawPanel(QPainter &p, const QRectF &r)
{
    // The rounded rectangle uses a 6-pixel corner radius and is filled darker towards the bottom,
    // then outlined by a 1.5-pixel near-black pen. The highlight is one half-transparent line
    // drawn a pixel below the bottom edge and inset 6 pixels at each end, so it stays clear of the
    // rounded corners.
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(44, 46, 47));
    fill.setColorAt(1, QColor(36, 38, 39));
    p.fillPath(path, fill);
    p.setPen(QPen(QColor(18, 19, 20), 1.5));
    p.drawPath(path);
    p.setPen(QPen(QColor(96, 100, 104, 160), 1));
    p.drawLine(r.bottomLeft() + QPointF(6, 1), r.bottomRight() + QPointF(-6, 1));
}

// The text is drawn twice: first a black shadow at alpha 150, offset one pixel right and down,
// then the caption colour at the given point. Drawing the shadow first lets the colour cover it.
// The point is the left end of the text's baseline, and the size is set in pixels. The SansSerif
// style hint lets Qt pick another sans-serif font where Liberation Sans is missing.
void drawCaption(QPainter &p, const QPointF &at, const QString &text, const QColor &colour,
                 int pixelSize = 13)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(at + QPointF(1, 1), text);
    p.setPen(colour);
    p.drawText(at, text);
}

void drawScrew(QPainter &p, QPointF c)
{
    QRadialGradient g(c - QPointF(1.5, 1.5), 6);
    g.setColorAt(0, QColor(170, 174, 178));
    g.setColorAt(1, QColor(70, 72, 74));
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(g);
    p.drawEllipse(c, 4.5, 4.5);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
}

} // namespace

QImage renderBackground()
{
    // RGB32 has no alpha channel, which is why the face gradient below first covers every pixel of
    // the image.
    QImage image(kBackgroundWidth, kBackgroundHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Brushed metal: a vertical gradient with fine horizontal grain from a fixed seed, so
    // every start draws the same picture.
    QLinearGradient face(0, 0, 0, kBackgroundHeight);
    face.setColorAt(0, QColor(74, 77, 79));
    face.setColorAt(0.5, kPanelFace);
    face.setColorAt(1, QColor(40, 42, 43));
    p.fillRect(image.rect(), face);
    QRandomGenerator grain(350);
    // Antialiasing is off while the grain is drawn, so each 1-pixel row lands exactly on one pixel
    // row and does not blend into its neighbours. It is switched back on for the rounded shapes
    // and text.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < kBackgroundHeight; ++y) {
        // bounded(-6, 7) excludes its upper end, so shade runs from -6 to 6. A positive shade
        // lightens the row with white at alpha shade*3, up to 18. A negative shade darkens it with
        // black at alpha -shade*4; for example -5 gives alpha 20. Zero draws fully transparent
        // white and leaves the row unchanged.
        const int shade = grain.bounded(-6, 7);
        p.fillRect(QRect(0, y, kBackgroundWidth, 1),
                   shade >= 0 ? QColor(255, 255, 255, shade * 3) : QColor(0, 0, 0, -shade * 4));
    }
    p.setRenderHint(QPainter::Antialiasing);

    // Top strip with the product name area on the right.
    QLinearGradient strip(0, 0, 0, 46);
    strip.setColorAt(0, QColor(30, 32, 33));
    strip.setColorAt(1, QColor(22, 23, 24));
    p.fillRect(QRectF(0, 0, kBackgroundWidth, 46), strip);
    // A 2-pixel gold rule at alpha 180 marks the lower edge of the 46-pixel strip.
    p.setPen(QPen(QColor(236, 200, 96, 180), 2));
    p.drawLine(QPointF(0, 46), QPointF(kBackgroundWidth, 46));
    drawCaption(p, QPointF(22, 30), QStringLiteral("DIGITAL KARAOKE PROCESSOR"), kCaptionDim, 15);

    // Left panels: MUSIC MODE, MIC MODE, EFF MODE; the bottom row; the right column.
    drawPanel(p, QRectF(10, 54, 704, 152));
    drawPanel(p, QRectF(10, 212, 704, 148));
    drawPanel(p, QRectF(10, 368, 704, 160));
    drawPanel(p, QRectF(10, 536, 704, 100));
    // With a 160-pixel step, the three right panels start at y 54, 214 and 374, each 150 pixels
    // tall.
    for (int k = 0; k < 3; ++k)
        drawPanel(p, QRectF(724, 54 + 160.0 * k, 200, 150));
    drawPanel(p, QRectF(724, 536, 200, 100));

    // The MIC MODE sliders sit on the window itself: give their row the sliders' own grey.
    p.fillRect(QRect(20, 243, 680, 114), QColor(61, 63, 63));

    drawCaption(p, QPointF(24, 74), QStringLiteral("MUSIC MODE"), kCaption);
    drawCaption(p, QPointF(24, 232), QStringLiteral("MIC MODE"), kCaption);
    drawCaption(p, QPointF(24, 390), QStringLiteral("EFF MODE"), kCaption);
    // Each volume caption sits 20 pixels below the top of its right panel: 74 = 54+20, 234 =
    // 214+20 and 394 = 374+20.
    drawCaption(p, QPointF(734, 74), QStringLiteral("MUSIC VOL(SET)"), kCaption, 12);
    drawCaption(p, QPointF(734, 234), QStringLiteral("MIC VOL(SET)"), kCaption, 12);
    drawCaption(p, QPointF(734, 394), QStringLiteral("EFF VOL(SET)"), kCaption, 12);
    drawCaption(p, QPointF(108, 580), QStringLiteral("KEY:"), kCaptionDim, 12);
    drawCaption(p, QPointF(96, 613), QStringLiteral("INPUT:"), kCaptionDim, 12);
    drawCaption(p, QPointF(406, 613), QStringLiteral("EXCITER:"), kCaptionDim, 12);
    drawCaption(p, QPointF(760, 571), QStringLiteral("DEVICE"), kCaptionDim, 11);
    drawCaption(p, QPointF(860, 571), QStringLiteral("LOCAL"), kCaptionDim, 11);

    // Screw centres are 6 pixels in from the left and top. The x of 928 is 6 pixels in from the
    // right of the 934-pixel width.
    for (QPointF c : {QPointF(6, 6), QPointF(928, 6), QPointF(6, 642), QPointF(928, 642)})
        drawScrew(p, c);
    return image;
}

} // namespace tonvara
