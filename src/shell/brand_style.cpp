/*
 * A proxy over Fusion that paints check boxes, radio buttons and non-editable combo boxes itself
 * and passes other elements on to the base style. Qt asks pixelMetric() and subControlRect() for
 * sizes and areas, then calls drawPrimitive() or drawComplexControl() to paint into them. The
 * combo box painter takes its arrow area from subControlRect(), so the painted block and the area
 * Qt works with stay the same. No state is kept between calls; colours follow the option's state
 * flags.
 */
#include "shell/brand_style.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::shell {

namespace {

class BrandStyle : public QProxyStyle {
public:
    BrandStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Width and height must agree, since the radio button is drawn as an ellipse filling its
        // rectangle; equal sides keep it a circle.
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight || metric == PM_ExclusiveIndicatorWidth ||
            metric == PM_ExclusiveIndicatorHeight) {
            return 16;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // A partly checked box counts as on for its fill; the mark drawn below then tells the two
        // apart.
        const bool on = option->state & (State_On | State_NoChange);
        const bool hover = option->state & State_MouseOver;
        const bool round = element == PE_IndicatorRadioButton;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled)) painter->setOpacity(0.4);
        // Half a pixel in on each side, so the 1 px outline falls within one row of pixels rather
        // than across two: a 16 px indicator gives a 15 px box.
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        if (round) {
            shape.addEllipse(box);
        } else {
            shape.addRoundedRect(box, 4, 4);
        }
        const QColor accent = qcolor(hover ? config::COLOR_ACCENT_HOVER : config::COLOR_ACCENT);
        painter->fillPath(shape, on ? accent : qcolor(config::COLOR_BG_CARD));
        painter->setPen(QPen(on || hover ? accent : qcolor(config::COLOR_BORDER_ACCENT), 1));
        painter->drawPath(shape);
        // The order of these tests matters: a round indicator that is on gets its dot first, then
        // the partial state gets a bar, and only a fully checked box is left for the tick.
        if (on && round) {
            const qreal dot = box.width() * 0.36;
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            painter->drawEllipse(box.center(), dot / 2, dot / 2);
        } else if (option->state & State_NoChange) {
            painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
                              QPointF(box.right() - box.width() * 0.28, box.center().y()));
        } else if (on) {
            // Points are shares of the box, so the tick scales with it; in a 15 px box it runs
            // from about (3.9, 7.8) down to (6.5, 10.4) and up to (11.3, 5).
            QPainterPath tick(QPointF(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52));
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.69);
            tick.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.33);
            painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
        painter->restore();
    }

    // A combo box: an elevated rounded field with an accent arrow block at its right.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || combo == nullptr || combo->editable) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const bool hover = (option->state & State_MouseOver) && (option->state & State_Enabled);
        const QRectF field = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(field, COMBO_RADIUS, COMBO_RADIUS);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled)) painter->setOpacity(0.4);
        painter->fillPath(shape, qcolor(config::COLOR_BG_ELEVATED));
        const QRectF arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
        // The arrow block is a plain rectangle; clipping it to the field gives it the rounded
        // right corners. The outline comes after the clip is lifted, or its outer half would be
        // cut off.
        painter->setClipPath(shape);
        painter->fillRect(QRectF(arrow.left(), field.top(), field.right() - arrow.left(), field.height()),
                          qcolor(hover ? config::COLOR_ACCENT_HOVER : config::COLOR_ACCENT));
        painter->setClipping(false);
        painter->setPen(QPen(qcolor(option->state & State_HasFocus ? config::COLOR_BORDER_ACCENT : config::COLOR_BORDER), 1));
        painter->drawPath(shape);
        painter->restore();
        // Drawn after restore(), so draw_chevron() sets its own opacity for a disabled box.
        draw_chevron(arrow, option->state, painter);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox || (sub != SC_ComboBoxArrow && sub != SC_ComboBoxEditField)) {
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
        const QRect area = option->rect;
        // QRect::right() is left + width - 1, hence the + 1. A field 200 px wide from x = 0 has
        // its arrow from 174 to 199 and its text from 10 to 168.
        const int arrow_left = area.right() + 1 - COMBO_ARROW_WIDTH;
        if (sub == SC_ComboBoxArrow) return {arrow_left, area.top(), COMBO_ARROW_WIDTH, area.height()};
        return QRect(QPoint(area.left() + 10, area.top() + 1), QPoint(arrow_left - 6, area.bottom() - 1));
    }

private:
    static constexpr qreal COMBO_RADIUS = 6;
    static constexpr int COMBO_ARROW_WIDTH = 26;

    // The drop-down arrow of combo boxes: a light chevron.
    static void draw_chevron(const QRectF& area, State state, QPainter* painter) {
        // A third of the smaller side, at most 4: the 26 px block of a 30 px high box gives 4, an
        // area 9 px high gives 3.
        const qreal half = std::min<qreal>(4, std::min(area.width(), area.height()) / 3);
        const QPointF centre = area.center();
        QPainterPath chevron(QPointF(centre.x() - half, centre.y() - half / 2));
        chevron.lineTo(centre.x(), centre.y() + half / 2);
        chevron.lineTo(centre.x() + half, centre.y() - half / 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(state & State_Enabled)) painter->setOpacity(0.4);
        painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(chevron);
        painter->restore();
    }
};

}  // namespace

QStyle* make_brand_style() { return new BrandStyle; }

}  // namespace quarvel::shell
