#pragma once

// The signed-in user at the foot of the sidebar: a round avatar slot with the
// initial, replaced by the avatar picture when it arrives, and the name.

#include <QImage>
#include <QWidget>

#include "shell/dashboard_model.h"
#include "shell/rounded_frame.h"

class QLabel;

namespace quarvel::shell {

class AvatarSlot : public QWidget {
    Q_OBJECT
public:
    AvatarSlot(QString initial, QColor initial_colour, QWidget* parent);
    // The picture replaces the initial, drawn round and centred.
    void set_picture(const QImage& picture);
    bool has_picture() const { return !picture_.isNull(); }
    const QString& initial() const { return initial_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString initial_;
    QColor initial_colour_;
    QImage picture_;
};

class UserCard : public RoundedFrame {
    Q_OBJECT
public:
    UserCard(const std::optional<UserNames>& user, const QString& accent, QWidget* parent);
    AvatarSlot* avatar() const { return avatar_; }
    QString name() const;

private:
    AvatarSlot* avatar_;
    QLabel* name_;
};

}  // namespace quarvel::shell
