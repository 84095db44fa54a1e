// SPDX-License-Identifier: GPL-3.0-or-later
#include "C_FlagBar.h"

#include "ControlAccessibility.h"
#include "ControlLooks.h"
#include "ControlMath.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tonvara {

namespace {
const QColor kBackground(63, 63, 61);
}

C_FlagBar::C_FlagBar(QWidget *parent) : QWidget(parent)
{
    prepareKeyboardUse(*this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kWidth, kHeight);
}

QSize C_FlagBar::sizeHint() const
{
    return {kWidth, kHeight};
}

void C_FlagBar::setValue(bool value)
{
    // Value is stored as switch state differing from the invert flag. With ValueInvert set,
    // setValue(true) turns the switch off.
    setOn(value != m_valueInvert);
}

void C_FlagBar::setOn(bool on)
{
    // The change is taken before m_on is overwritten. The mark is cleared and assistive tools are
    // told only on a real change; the repaint always happens.
    const bool changed = on != m_on;
    m_on = on;
    // A change of the switch state also takes the difference mark off.
    if (changed)
        m_marked = false;
    update();
    if (changed)
        announceChecked(this);
}

void C_FlagBar::toggle()
{
    if (!isEnabled())
        return;
    // The switch flips before Click, so handlers read the new state.
    setOn(!m_on);
    emit Click();
}

void C_FlagBar::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
    announceDescription(this);
}

void C_FlagBar::setValueInvert(bool invert)
{
    // Only the flag changes; m_on and the face stay, so value() reads the opposite.
    m_valueInvert = invert;
    update();
}

void C_FlagBar::setButtonStyle(int style)
{
    // Only style 0 is accepted; the size is reset to the fixed face size.
    if (style != 0)
        return; // only one face pair exists
    m_buttonStyle = style;
    setFixedSize(kWidth, kHeight);
    update();
}

void C_FlagBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    drawRockerFace(p, QRect(0, 0, kWidth, kHeight), m_on);
    if (hasFocus())
        drawFocusMark(p, rect());
    if (m_marked)
        drawDifferenceMark(p, QRect(0, 0, kWidth, kHeight));
}

void C_FlagBar::resizeEvent(QResizeEvent *)
{
    update();
}

void C_FlagBar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Compared in twips: a press exactly on the middle (420) leaves the switch as it was.
    const double xTwips = event->position().x() * kTwipsPerPixel;
    // A press on either side sets that state even if it is already set. Click is raised in all
    // three cases, including the middle.
    if (xTwips > kMidpointTwips)
        setOn(true);
    else if (xTwips < kMidpointTwips)
        setOn(false);
    else
        update();
    emit Click();
}

void C_FlagBar::keyPressEvent(QKeyEvent *event)
{
    // Space or Enter goes through toggle, so a disabled switch stays as it is.
    if (takePressKey(*event))
        toggle();
}

} // namespace tonvara
