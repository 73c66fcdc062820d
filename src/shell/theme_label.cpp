#include "shell/theme_label.h"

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

void set_label_color(QLabel* label, std::string_view color) {
    label->setStyleSheet(QString("QLabel { color: %1; background: transparent; }").arg(qstring(color)));
}

}  // namespace quarvel::shell
