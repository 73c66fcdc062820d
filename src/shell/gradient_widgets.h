#pragma once

// The brand's widgets: gradient strips and patches, the gradient progress bar, the
// primary and secondary gradient buttons, gradient brand text, the version badge,
// and pictures (the glowing logo, its watermark) that follow the screen's device
// pixel ratio. All paint with QPainter at the widget's own device pixel ratio, so
// they stay sharp on scaled displays. Sizes are logical pixels. UI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include "shell/color.h"
#include "shell/config.h"

class QPainter;

namespace quarvel::shell {

// ---------------------------------------------------------------- painting

// Device pixels per logical pixel of what a painter draws on: the screen's ratio
// when painting a window, the target's when a widget is rendered into an image.
qreal device_pixel_ratio(const QPainter& painter);

// Fills a rectangle (rounded when radius > 0) with a gradient running along its
// width (Qt::Horizontal) or height, every colour at the given alpha.
void paint_gradient(QPainter& painter, const QRectF& rect, const StopList& stops,
                    Qt::Orientation direction = Qt::Horizontal, qreal radius = 0, double alpha = 1.0);

// A rounded outline of the given thickness in a horizontal gradient, hollow inside:
// the outer rounded rectangle minus the one inset by `thickness` (corner radius
// reduced by the same).
void paint_gradient_ring(QPainter& painter, const QRectF& rect, const StopList& stops, qreal radius = 8,
                         qreal thickness = 1.5, double alpha = 1.0);

// ---------------------------------------------------------------- strips and patches

// A fixed-size rounded rectangle filled with a gradient (the top bar's 4 x 40 bar).
class GradientPatch : public QWidget {
    Q_OBJECT

public:
    GradientPatch(QSize size, StopList stops = config::BRAND_STOPS, Qt::Orientation direction = Qt::Vertical,
                  qreal radius = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StopList stops_;
    Qt::Orientation direction_;
    qreal radius_;
};

GradientPatch* gradient_patch(QWidget* parent, int width, int height, StopList stops = config::BRAND_STOPS,
                              Qt::Orientation direction = Qt::Vertical, qreal radius = 0);

// A thin gradient line: `thickness` across, whatever the layout gives along its
// orientation. A stop list ending in the surface colour fades the line out.
class GradientStrip : public QWidget {
    Q_OBJECT

public:
    explicit GradientStrip(StopList stops = config::BRAND_STOPS, Qt::Orientation orientation = Qt::Horizontal,
                           int thickness = 2, QWidget* parent = nullptr);

    void set_stops(const StopList& stops);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StopList stops_;
    Qt::Orientation orientation_;
};

// ---------------------------------------------------------------- progress bar

// A pill-shaped progress bar: the track in one colour, the filled part holding the
// whole stop list squeezed into its width.
class GradientBar : public QWidget {
    Q_OBJECT

public:
    explicit GradientBar(int width = 300, int height = 6, std::string_view track = config::COLOR_BG_CARD,
                         StopList stops = config::BRAND_STOPS, QWidget* parent = nullptr);

    // Clamps to 0..1. Repaints only when the filled part moves by a whole device pixel,
    // so driving it 50 times a second costs next to nothing.
    void set(double value);
    double get() const { return value_; }

    // The filled width in device pixels for a bar `width_px` wide: int(width_px *
    // value), and 0 when that is under 2 pixels (too thin to show as a pill).
    static int fill_width_px(int width_px, double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int current_fill_px() const;

    QColor track_;
    StopList stops_;
    double value_ = 0.0;
    int painted_fill_px_ = -1;
};

// ---------------------------------------------------------------- buttons

// max(140, int(characters x 7.6) + 34): a button's width when none is given.
int gradient_button_width(const QString& text);

struct ButtonOptions {
    std::optional<int> width{};   // default from the text (gradient_button_width)
    std::optional<int> height{};  // default 32
    int corner_radius = 8;
    std::optional<QFont> font{};  // default: bold 12 (primary) or bold 11 (outline)
    std::function<void()> command{};
};

// The primary button: a BUTTON_STOPS pill with centred white text. It fires its
// command on the press of the left button, not the release. Disabled (setEnabled)
// it shows the fill at 35 % and #9AA3C7 text, and ignores hover and clicks.
class GradientButton : public QWidget {
    Q_OBJECT

public:
    explicit GradientButton(const QString& text = {}, ButtonOptions options = {}, QWidget* parent = nullptr);

    void set_text(const QString& text);
    QString text() const { return text_; }
    void set_command(std::function<void()> command);

    // The rest colour of the text, shown at once (even while disabled, until the next
    // change of enabled state, which shows the rest or the disabled colour).
    void set_text_color(const QColor& color);
    // The colour the text is drawn in now.
    QColor shown_text_color() const;
    bool hovered() const { return hovered_; }

    static constexpr std::string_view DISABLED_TEXT_COLOR = "#9AA3C7";

protected:
    // What a button looks like in one state.
    struct Face {
        StopList stops;
        bool ring = false;  // an outline instead of a fill
        double alpha = 1.0;
    };
    struct Look {
        Face normal;
        Face hover;
        Face disabled;
        QColor rest_text;
        bool white_text_on_hover = false;
        int font_px = 12;
    };
    GradientButton(const QString& text, ButtonOptions options, Look look, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const Face& current_face() const;

    QString text_;
    Look look_;
    QFont font_;
    int corner_radius_;
    std::function<void()> command_;
    QColor rest_text_;
    QColor text_color_;
    bool hovered_ = false;
};

struct OutlineStops {
    StopList ring = config::BRAND_STOPS;
    StopList fill = config::BUTTON_STOPS;
};

// The secondary button: a 1.5 px gradient ring with COLOR_TEXT text; under the
// pointer it fills with the fill stops and the text turns white. A caller may set
// another rest colour (set_text_color) to show a result on it.
class GradientOutlineButton : public GradientButton {
    Q_OBJECT

public:
    explicit GradientOutlineButton(const QString& text = {}, ButtonOptions options = {}, OutlineStops stops = {},
                                   QWidget* parent = nullptr);
};

// ---------------------------------------------------------------- brand text

// Bold text filled with one gradient across the whole word, at px logical pixels,
// with `tracking` extra logical pixels between characters (each character placed
// by its own advance, no kerning between them).
class BrandText : public QWidget {
    Q_OBJECT

public:
    BrandText(const QString& text, int px, qreal tracking = 0, StopList stops = config::BRAND_STOPS,
              QWidget* parent = nullptr);

    // Room around the glyphs, so antialiased edges and overhangs are never clipped.
    // Text set under the word lines up with it when indented by PAD_X.
    static constexpr int PAD_X = 2;
    static constexpr int PAD_Y = 1;

    void set(const QString& text, int px, qreal tracking = 0, StopList stops = config::BRAND_STOPS);
    void set_text(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString text_;
    int px_;
    qreal tracking_;
    StopList stops_;
};

BrandText* brand_text(QWidget* parent, const QString& text, int px, qreal tracking = 0,
                      StopList stops = config::BRAND_STOPS);
void set_brand_text(BrandText* label, const QString& text, int px, qreal tracking = 0,
                    StopList stops = config::BRAND_STOPS);

// ---------------------------------------------------------------- version badge

// max(40, 14 + 7 x characters) by 22.
QSize version_badge_size(const QString& text);

// A pill in the BUTTON_STOPS gradient, corner radius 7, the text centred in bold 11
// white.
class VersionBadge : public QWidget {
    Q_OBJECT

public:
    explicit VersionBadge(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

VersionBadge* version_badge(QWidget* parent, const QString& text);

// ---------------------------------------------------------------- pictures

// A fixed-size picture rendered for the device pixel ratio of the screen it is on,
// again whenever that ratio changes (a window moved to another display).
class DisplayImage : public QWidget {
    Q_OBJECT

public:
    using Render = std::function<QImage(qreal dpr)>;

    DisplayImage(QSize size, Render render, QWidget* parent = nullptr);
    // Shows a decoded picture (an avatar), resampled to the widget's size.
    DisplayImage(QSize size, const QImage& source, QWidget* parent = nullptr);

    void set_render(Render render);
    void set_source(const QImage& source);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Render render_;
    QImage shown_;
};

// The glowing logo: int(logo_px x spread) square, the logo at logo_px in its middle.
DisplayImage* logo_with_glow(QWidget* parent, int logo_px, double spread = 1.6);
// The faint logo watermark, px x px.
DisplayImage* logo_watermark(QWidget* parent, int px, double opacity = 0.12);
// The plain logo, px x px (the title bar's 18 x 18 mark).
DisplayImage* logo_label(QWidget* parent, int px);
// An image file at a logical size; a missing file shows nothing but keeps its place.
DisplayImage* load_display_image(QWidget* parent, const std::filesystem::path& path, QSize size);

}  // namespace quarvel::shell
