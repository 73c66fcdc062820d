#pragma once

// A plain surface of the theme: a rounded rectangle with a fill and a 1-pixel
// border, painted antialiased at the device pixel ratio. Cards, the page panel,
// the user card and the confirmation dialog are built on it.

#include <QColor>
#include <QWidget>

namespace quarvel::shell {

class RoundedFrame : public QWidget {
    Q_OBJECT
public:
    RoundedFrame(QColor fill, QColor border, qreal radius, QWidget* parent = nullptr);

    void set_fill(const QColor& fill);
    void set_border(const QColor& border);
    const QColor& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;
    qreal radius_;
};

}  // namespace quarvel::shell
