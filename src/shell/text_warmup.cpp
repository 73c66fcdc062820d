#include "shell/text_warmup.h"

#include <functional>
#include <memory>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "shell/nav_row.h"
#include "shell/nav_tables.h"
#include "shell/theme.h"

namespace quarvel::shell {

namespace {

constexpr int SLICE_GAP_MS = 10;

// The sizes the frame and its first page write in: captions and badges, body
// text, the navigation labels (plain and highlighted), the user's name, headings.
struct TextFont {
    int px;
    bool bold;
};
constexpr TextFont FRAME_FONTS[] = {{10, true}, {10, false}, {11, false}, {11, true}, {12, false}, {12, true},
                                    {13, false}, {13, true}, {15, true},  {16, true}, {22, true}};

QString printable_ascii() {
    QString text;
    for (char c = ' '; c <= '~'; ++c) text += QChar(c);
    return text;
}

void draw(const QFont& font, const QString& text, double device_pixel_ratio) {
    QFontMetrics(font).boundingRect(text);
    QImage scratch(QSize(64, 32) * device_pixel_ratio, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(device_pixel_ratio);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.drawText(QPointF(0, 24), text);
}

// One slice per font, then the navigation's icons and labels.
std::vector<std::function<void()>> slices(double device_pixel_ratio) {
    std::vector<std::function<void()>> work;
    for (const TextFont& font : FRAME_FONTS) {
        work.push_back([font, device_pixel_ratio] {
            draw(theme_font(font.px, font.bold), printable_ascii(), device_pixel_ratio);
        });
    }
    work.push_back([device_pixel_ratio] {
        for (const NavItem& item : nav_rows()) {
            auto [icon, icon_font] = nav_icon(item);
            draw(icon_font, icon, device_pixel_ratio);
        }
    });
    return work;
}

void run_from(QObject* owner, std::shared_ptr<std::vector<std::function<void()>>> work, std::size_t next) {
    if (next >= work->size()) return;
    (*work)[next]();
    QTimer::singleShot(SLICE_GAP_MS, owner, [owner, work, next] { run_from(owner, work, next + 1); });
}

}  // namespace

void warm_dashboard_text(QObject* owner, double device_pixel_ratio) {
    run_from(owner, std::make_shared<std::vector<std::function<void()>>>(slices(device_pixel_ratio)), 0);
}

}  // namespace quarvel::shell
