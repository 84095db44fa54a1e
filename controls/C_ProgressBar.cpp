// SPDX-License-Identifier: GPL-3.0-or-later
#include "C_ProgressBar.h"

#include "ControlAccessibility.h"
#include "ControlLooks.h"
#include "ControlMath.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace tonvara {

namespace {

// Fills the whole image before anything else is drawn. Where the frame, gradient and grey columns
// leave gaps, this colour remains: always at x = w - 2, and at x = 1 when fewer than three columns
// are filled.
const QColor kSurface(224, 224, 224);
const QColor kRemainder(192, 192, 192);
const QColor kTextColor(255, 255, 192);
const QColor kStart(255, 0, 0);
const QColor kEnd(0, 0, 255);

// Linear interpolation across the inner columns; the caller only calls it when columns > 0. With w
// = 738, columns = 735 and red goes from 255 to 0: step is about -0.347, so column 100 gives 255 -
// 34.69, which rounds to 220.
int gradientComponent(int start, int end, int columns, int i)
{
    const double step = static_cast<double>(end - start) / columns;
    return std::clamp(roundHalfEven(start + step * i), 0, 255);
}

} // namespace

void drawProgressBar(QImage &image, int percent)
{
    const int w = image.width();
    const int h = image.height();
    if (w < 1 || h < 1)
        return;
    percent = std::clamp(percent, 0, 100);
    image.fill(kSurface);
    QPainter p(&image);
    p.setPen(Qt::NoPen);

    p.fillRect(0, 0, w, 1, Qt::black);
    p.fillRect(0, h - 1, w, 1, Qt::black);
    p.fillRect(0, 0, 1, h, Qt::black);
    p.fillRect(w - 1, 0, 1, h, Qt::black);

    // Measured on the full width, so the gradient covers columns 0 to filled - 3. With w = 738 and
    // 50 %, filled = 369 and the gradient runs from x 1 to x 367. At 0 % the loop does nothing and
    // grey starts at x 2.
    const int filled = roundHalfEven(w * percent / 100.0);
    const int columns = w - 3;
    const int innerHeight = h - 2;
    if (columns > 0 && innerHeight > 0) {
        for (int i = 0; i <= filled - 3; ++i) {
            const QColor c(gradientComponent(kStart.red(), kEnd.red(), columns, i),
                           gradientComponent(kStart.green(), kEnd.green(), columns, i),
                           gradientComponent(kStart.blue(), kEnd.blue(), columns, i));
            p.fillRect(1 + i, 1, 1, innerHeight, c);
        }
        // The first grey column repaints the last gradient one, as the bar always has.
        for (int k = std::max(filled - 3, 1); k <= columns - 1; ++k)
            p.fillRect(1 + k, 1, 1, innerHeight, kRemainder);
    }

    p.setFont(simSunFont(14.25, /*bold=*/true));
    p.setPen(kTextColor);
    // Starts the text about ten pixels left of the middle: w = 738 gives x 359. The rectangle is
    // kept at least one pixel wide and high for very small images.
    const int textLeft = roundHalfEven(w / 2.0 - 10);
    p.drawText(QRect(textLeft, 3, std::max(w - textLeft, 1), std::max(h - 3, 1)),
               Qt::AlignLeft | Qt::AlignTop, QString::number(percent) + QStringLiteral("%"));
}

C_ProgressBar::C_ProgressBar(QWidget *parent) : QWidget(parent)
{
    // Registers the accessibility factory before Qt asks for this bar's interface.
    installControlAccessibility();
    // paintEvent covers every pixel with the drawn image, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(738, 25);
}

QSize C_ProgressBar::sizeHint() const
{
    return {738, 25};
}

void C_ProgressBar::setValue(int percent)
{
    // Only a real change is announced to assistive tools; the repaint happens even when the value
    // is unchanged.
    const int value = std::clamp(percent, 0, 100);
    const bool changed = value != m_value;
    m_value = value;
    if (changed)
        announceValue(this, m_value);
    // Drawn at once: the transmit path writes the value from inside its reply wait.
    repaint();
}

void C_ProgressBar::paintEvent(QPaintEvent *)
{
    // A fresh image the size of the widget is drawn on every paint; the bar keeps no cache.
    QImage image(size(), QImage::Format_RGB32);
    drawProgressBar(image, m_value);
    QPainter p(this);
    p.drawImage(0, 0, image);
}

} // namespace tonvara
