#include "shell/theme_label.h"

#include <QPalette>

#include "shell/theme.h"

namespace quarvel::shell {

QLabel* text_label(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(theme_font(style.px, style.bold));
    label->setWordWrap(style.wrap);
    set_label_color(label, style.color);
    return label;
}

// Through the palette rather than a style sheet of the label's own: each such
// sheet is parsed for its label and keeps a style cache beside it, megabytes over
// the hundreds of labels the pages hold.
void set_label_color(QLabel* label, std::string_view color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(qstring(color)));
    label->setPalette(palette);
}

}  // namespace quarvel::shell
