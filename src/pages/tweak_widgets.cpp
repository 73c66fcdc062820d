#include "pages/tweak_widgets.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>

#include "shell/page_host.h"
#include "shell/theme.h"

namespace quarvel::pages {

using shell::qcolor;
using shell::qstring;
using shell::theme_font;

namespace {

QString hex(std::string_view color) { return qstring(color); }

// A button reads "&" as the mark of its shortcut key; the labels mean the sign.
QString button_text(std::string_view text) { return qstring(text).replace('&', "&&"); }

// How a button that is on in its look shows while an action holds it off: its fill
// sunk halfway into the panel, its text faint.
QString held_fill(const ButtonLook& look) {
    if (!look.enabled || look.fill == "transparent") return hex(look.fill);
    return qstring(shell::mix_hex(look.fill, config::COLOR_BG_PANEL, 0.5));
}

}  // namespace

namespace {

// A wrapped label that asks for its full width limit (a plain wrapped label asks
// for about eighty characters) and measures its height at the width it gets.
class Paragraph : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override {
        // Measured the way the label wraps: a width a fraction short of the text
        // would wrap its last word onto a line the layout never gave room for.
        const QRect line = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                      Qt::AlignLeft | Qt::TextWordWrap, text());
        const int natural = line.width() + contentsMargins().left() + contentsMargins().right();
        const int width = std::min(maximumWidth(), natural);
        return {width, heightForWidth(width)};
    }
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};

}  // namespace

QLabel* paragraph(const QString& text, const TextStyle& style, int max_width, QWidget* parent) {
    auto* label = new Paragraph(text, parent);
    label->setFont(theme_font(style.px, style.bold));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumWidth(max_width);
    set_label_color(label, style.color);
    return label;
}

void add_paragraph(QBoxLayout* column, QLabel* paragraph) { column->addWidget(paragraph, 0, Qt::AlignLeft); }

void show_status(QLabel* label, const StatusLine& status) {
    label->setText(qstring(status.text));
    set_label_color(label, status.color);
    label->setVisible(!status.text.empty());
}

QLabel* pill_label(const PillStyle& style, QWidget* parent) {
    auto* pill = new QLabel(parent);
    pill->setFont(theme_font(style.px, true));
    pill->setAlignment(Qt::AlignCenter);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

void paint_pill(QLabel* pill, const PillLook& look, const PillStyle& style) {
    pill->setText(qstring(look.text));
    pill->setStyleSheet(QString("QLabel { color: %1; background: %2; border-radius: %3px; padding: 3px 8px; }")
                            .arg(hex(look.foreground), hex(look.background))
                            .arg(style.radius));
    pill->adjustSize();
}

QPushButton* flat_button(const QString& text, const FlatButtonStyle& style, std::function<void()> on_click,
                         QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedHeight(style.height);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, button, [on_click = std::move(on_click)] {
        if (on_click) on_click();
    });
    return button;
}

void paint_flat_button(QPushButton* button, const ButtonLook& look, const FlatButtonStyle& style) {
    const QString border = look.border.empty() ? QString("none") : QString("1px solid %1").arg(hex(look.border));
    button->setText(button_text(look.text));
    button->setFont(theme_font(style.px, look.bold));
    button->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: %3; border-radius: %4px; "
                                  "padding: 0 8px; }"
                                  "QPushButton:hover { background: %5; }"
                                  "QPushButton:disabled { background: %6; color: %7; }")
                              .arg(hex(look.fill), hex(look.foreground), border)
                              .arg(style.radius)
                              .arg(hex(look.hover), held_fill(look), hex(config::COLOR_TEXT_FAINT)));
    button->setEnabled(look.enabled);
}

QPushButton* outline_button(const QString& text, QSize size, int px, std::string_view hover,
                            std::function<void()> on_click, QWidget* parent, std::string_view foreground) {
    auto* button = flat_button(text, {.height = size.height(), .radius = 8, .px = px}, std::move(on_click), parent);
    // The width asked for, or more where the installed font runs wider than the
    // one the size was chosen for.
    const int text_width = QFontMetrics(theme_font(px)).horizontalAdvance(text) + 24;
    button->setFixedWidth(std::max(size.width(), text_width));
    paint_flat_button(button,
                      {.text = text.toStdString(),
                       .fill = "transparent",
                       .hover = std::string(hover),
                       .foreground = std::string(foreground),
                       .border = std::string(config::COLOR_BORDER)},
                      {.height = size.height(), .radius = 8, .px = px});
    return button;
}

QLineEdit* text_entry(std::string_view fill, QWidget* parent) {
    auto* entry = new QLineEdit(parent);
    entry->setFixedHeight(36);
    entry->setFont(theme_font(12));
    entry->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                 "padding: 0 12px; }"
                                 "QLineEdit:focus { border-color: %4; }")
                             .arg(qstring(fill), qstring(config::COLOR_TEXT), qstring(config::COLOR_BORDER),
                                  qstring(config::COLOR_BORDER_ACCENT)));
    return entry;
}

void ToggleParts::paint(const ToggleLook& look) {
    if (!alive()) return;
    paint_pill(pill, look.pill, pill_style);
    paint_flat_button(apply, look.apply, button_style);
    paint_flat_button(revert, look.revert, button_style);
    show_status(status, look.status);
}

void ToggleParts::set_working() {
    if (!alive()) return;
    enable(false, false);
    show_status(status, {std::string(WORKING_TEXT), std::string(config::COLOR_TEXT_DIM)});
}

void ToggleParts::enable(bool apply_enabled, bool revert_enabled) {
    if (!alive()) return;
    apply->setEnabled(apply_enabled);
    revert->setEnabled(revert_enabled);
}

LogAction log_to(const shell::PageHost& host) {
    return [log = host.shared_activity_log()](const std::string& message, bool ok) { log->append(message, ok); };
}

shell::RoundedFrame* card_frame(qreal radius, std::string_view border, QWidget* parent) {
    const QColor edge = border == "transparent" ? QColor(Qt::transparent) : qcolor(border);
    return new shell::RoundedFrame(qcolor(config::COLOR_BG_CARD), edge, radius, parent);
}

QVBoxLayout* strip_topped_column(QWidget* card, shell::StopList stops, int above) {
    auto* layers = new QVBoxLayout(card);
    layers->setContentsMargins(0, above, 0, 0);
    layers->setSpacing(0);
    auto* strip_row = new QHBoxLayout;
    strip_row->setContentsMargins(26, 0, 26, 0);
    strip_row->addWidget(new shell::GradientStrip(std::move(stops), Qt::Horizontal, 3, card));
    layers->addLayout(strip_row);
    return layers;
}

RowColumns split_row(QWidget* card) {
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(16);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    line->addLayout(text, 1);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    line->addLayout(controls, 0);
    return {text, controls};
}

}  // namespace quarvel::pages
