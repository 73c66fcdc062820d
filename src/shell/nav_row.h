#pragma once

// One row of the sidebar's page navigation: icon, label and a badge that is hidden
// until a page gives it a text. The whole row is one click target with the hand
// pointer; moving between its parts is not leaving it.

#include <utility>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "shell/dashboard_model.h"
#include "shell/nav_tables.h"

class QLabel;

namespace quarvel::shell {

class NavBadge : public QWidget {
    Q_OBJECT
public:
    explicit NavBadge(QWidget* parent);
    void set(const QString& text, const QColor& fill);
    QString text() const { return text_; }
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor fill_;
};

// The row's icon: one glyph or emoji centred in a fixed box. Painted directly, not a
// label: the box never changes size, so the layout has nothing to measure, and an
// emoji is costly to lay out.
class NavIcon : public QWidget {
public:
    NavIcon(QString text, QFont font, QWidget* parent);
    QString text() const { return text_; }
    void set_color(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

class NavRow : public QWidget {
    Q_OBJECT
public:
    NavRow(const NavItem& item, std::string row_colour, QWidget* parent);

    void set_active(bool active);
    bool active() const { return active_; }
    bool hovered() const { return hover_; }
    NavBadge* badge() const { return badge_; }
    // The look last painted, so a row is only recoloured when it changes.
    const NavRowLook& look() const { return look_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void repaint_look();

    std::string row_colour_;
    bool active_ = false;
    bool hover_ = false;
    NavRowLook look_;
    NavIcon* icon_;
    QLabel* label_;
    NavBadge* badge_;
};

// The first of the Windows icon fonts that is installed, looked up once; empty
// when there is none (the rows then show emoji).
QString nav_icon_font();

// The icon a row shows for `item` and the font it is shown in.
std::pair<QString, QFont> nav_icon(const NavItem& item);

}  // namespace quarvel::shell
