#include "shell/user_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "shell/config.h"
#include "shell/theme.h"
#include "shell/theme_label.h"

namespace quarvel::shell {

AvatarSlot::AvatarSlot(QString initial, QColor initial_colour, QWidget* parent)
    : QWidget(parent), initial_(std::move(initial)), initial_colour_(initial_colour) {
    setFixedSize(30, 30);
    setObjectName("avatarSlot");
}

void AvatarSlot::set_picture(const QImage& picture) {
    picture_ = picture;
    update();
}

void AvatarSlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF circle(0, 0, width(), height());
    if (!picture_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Cover the circle, centred, keeping the picture's proportions.
        QSizeF size = QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(circle.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, picture_);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(qcolor(config::COLOR_ACCENT_DIM));
    painter.drawEllipse(circle);
    painter.setPen(initial_colour_);
    painter.setFont(theme_font(12, true));
    painter.drawText(rect(), Qt::AlignCenter, initial_);
}

UserCard::UserCard(const std::optional<UserNames>& user, const QString& accent, QWidget* parent)
    : RoundedFrame(qcolor(config::COLOR_BG_CARD), qcolor(config::COLOR_BORDER), 12, parent),
      avatar_(new AvatarSlot(qstring(user_initial(user)), QColor(accent), this)),
      // The name is the user's own choice on Discord: shown as written.
      name_(text_label(qstring(user_display_name(user)), {.px = 12, .bold = true}, this)) {
    setObjectName("userCard");
    name_->setAlignment(Qt::AlignCenter);
    name_->setMinimumWidth(0);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 11, 12, 11);
    row->setSpacing(10);
    row->addWidget(avatar_);
    row->addWidget(name_, 1);
}

QString UserCard::name() const { return name_->text(); }

}  // namespace quarvel::shell
