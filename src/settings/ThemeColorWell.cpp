/*
 * Keeps a colour, paints it as a button face and lets a colour panel change it. A pick in the
 * panel is stored first and then announced, whereas setColor() called from outside only repaints.
 */
#include "settings/ThemeColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

namespace quillmar {

ThemeColorWell::ThemeColorWell(QWidget* parent)
    : QPushButton(parent) {
    setFixedSize(30, 24);
    connect(this, &QPushButton::clicked, this, &ThemeColorWell::activate);
}

ThemeColorWell::~ThemeColorWell() {
    deactivate();
}

void ThemeColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ThemeColorWell::activate() {
    // An open panel is reused and raised. A closed one deletes itself, which empties the guarded
    // pointer, so the next click creates a new panel from the current colour.
    if (!panel_) {
        panel_ = new QColorDialog(color_);
        panel_->setAttribute(Qt::WA_DeleteOnClose);
        panel_->setOption(QColorDialog::ShowAlphaChannel);
        panel_->setOption(QColorDialog::NoButtons);
        connect(panel_, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
            setColor(color);
            emit colorChanged(color);
        });
    }
    panel_->show();
    panel_->raise();
}

void ThemeColorWell::deactivate() {
    if (panel_) {
        // Disconnected before closing, so that nothing the panel does while it closes is reported
        // as a pick.
        panel_->disconnect(this);
        panel_->close();
    }
    panel_.clear();
}

void ThemeColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 1 keeps the 2 wide outline of the active state inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    painter.fillPath(path, color_);
    painter.setPen(QPen(palette().color(QPalette::Mid), isActive() ? 2 : 1));
    painter.drawPath(path);
}

} // namespace quillmar
