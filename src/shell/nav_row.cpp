#include "shell/nav_row.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "shell/config.h"
#include "shell/theme.h"
#include "shell/theme_label.h"

namespace quarvel::shell {

QString nav_icon_font() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"Segoe Fluent Icons", "Segoe MDL2 Assets"}) {
            if (installed.contains(name)) return QString(name);
        }
        return QString();
    }();
    return family;
}

std::pair<QString, QFont> nav_icon(const NavItem& item) {
    const QString icon_family = nav_icon_font();
    if (icon_family.isEmpty()) return {qstring(plain_emoji(item.emoji)), theme_font(14)};
    QFont font(icon_family);
    font.setPixelSize(15);
    return {QString::fromUcs4(&item.glyph, 1), font};
}

namespace {

NavIcon* nav_icon_widget(const NavItem& item, QWidget* parent) {
    auto [text, font] = nav_icon(item);
    return new NavIcon(std::move(text), std::move(font), parent);
}

}  // namespace

NavIcon::NavIcon(QString text, QFont font, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setFixedSize(24, 24);
    setFont(font);
}

void NavIcon::set_color(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void NavIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

NavBadge::NavBadge(QWidget* parent) : QWidget(parent) {
    setFixedSize(46, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void NavBadge::set(const QString& text, const QColor& fill) {
    if (text == text_ && fill == fill_) return;
    text_ = text;
    fill_ = fill;
    update();
}

void NavBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    painter.setPen(qcolor(config::COLOR_TEXT));
    painter.setFont(theme_font(10, true));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

NavRow::NavRow(const NavItem& item, std::string row_colour, QWidget* parent)
    : QWidget(parent),
      row_colour_(std::move(row_colour)),
      icon_(nav_icon_widget(item, this)),
      label_(new QLabel(qstring(item.label), this)),
      badge_(new NavBadge(this)) {
    setFixedHeight(38);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QString("nav_") + qstring(item.key));

    label_->setFont(theme_font(13));
    for (QWidget* part : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(label_)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(12);
    row->addWidget(icon_);
    row->addWidget(label_, 1);
    row->addSpacing(6 - row->spacing());
    row->addWidget(badge_);
    repaint_look();
}

void NavRow::set_active(bool active) {
    active_ = active;
    repaint_look();
}

void NavRow::repaint_look() {
    NavRowLook look = nav_row_look(active_, hover_, row_colour_);
    bool first = look_.background.empty();
    if (!first && look.background == look_.background && look.icon == look_.icon && look.label == look_.label &&
        look.bold == look_.bold) {
        return;
    }
    if (first || look.icon != look_.icon) icon_->set_color(QColor(qstring(look.icon)));
    if (first || look.label != look_.label || look.bold != look_.bold) {
        set_label_color(label_, look.label);
        label_->setFont(theme_font(13, look.bold));
    }
    look_ = look;
    update();
}

void NavRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(qstring(look_.background)));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    if (active_) {
        // A short bar in the row's own gradient colour marks the open page.
        painter.setBrush(QColor(qstring(row_colour_)));
        painter.drawRoundedRect(QRectF(0, 10, 3, height() - 20), 1.5, 1.5);
    }
}

void NavRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
}

void NavRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    if (!active_) repaint_look();
}

void NavRow::leaveEvent(QEvent*) {
    hover_ = false;
    if (!active_) repaint_look();
}

}  // namespace quarvel::shell
