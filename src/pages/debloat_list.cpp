#include "pages/debloat_list.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::pages {

using shell::qcolor;
using shell::qstring;
using shell::theme_font;

namespace {

constexpr int PAD_X = 12;
constexpr int CHECK_SIZE = 16;
constexpr int REMOVE_WIDTH = 76;
constexpr int REMOVE_HEIGHT = 28;
constexpr int STATUS_WIDTH = 160;
constexpr int GAP = 10;
constexpr std::string_view SAFE_BADGE = "Safe to remove";
constexpr std::string_view SAFE_BADGE_TEXT = "#0A2B1F";

void paint_check(QPainter& painter, const QRect& box, bool ticked) {
    QPainterPath square;
    square.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setPen(QPen(qcolor(ticked ? config::COLOR_ACCENT : config::COLOR_BORDER_ACCENT), 1));
    painter.setBrush(ticked ? qcolor(config::COLOR_ACCENT) : QColor(Qt::transparent));
    painter.drawPath(square);
    if (!ticked) return;
    QPainterPath tick;
    tick.moveTo(box.left() + 4, box.center().y() + 0.5);
    tick.lineTo(box.left() + 7, box.bottom() - 4);
    tick.lineTo(box.right() - 3.5, box.top() + 4.5);
    painter.setPen(QPen(qcolor(config::COLOR_TEXT), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void paint_badge(QPainter& painter, QPoint at) {
    const QFont font = theme_font(8, true);
    const QFontMetrics metrics(font);
    const QString text = qstring(SAFE_BADGE);
    const QRect badge(at, QSize(metrics.horizontalAdvance(text) + 12, metrics.height() + 4));
    QPainterPath pill;
    pill.addRoundedRect(badge, 5, 5);
    painter.fillPath(pill, qcolor(config::COLOR_SUCCESS));
    painter.setFont(font);
    painter.setPen(qcolor(SAFE_BADGE_TEXT));
    painter.drawText(badge, Qt::AlignCenter, text);
}

void paint_remove(QPainter& painter, const QRect& button, bool enabled, bool hovered) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor edge = enabled ? qcolor(config::COLOR_DANGER) : qcolor(config::COLOR_TEXT_FAINT);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(enabled && hovered ? qcolor(config::COLOR_BG_CARD) : QColor(Qt::transparent));
    painter.drawPath(outline);
    painter.setFont(theme_font(11));
    painter.setPen(edge);
    painter.drawText(button, Qt::AlignCenter, "Remove");
}

}  // namespace

AppRowParts app_row_parts(const QRect& item) {
    AppRowParts parts;
    parts.card = item.adjusted(0, 0, 0, -APP_ROW_GAP);
    const int middle = parts.card.center().y();
    parts.check = QRect(parts.card.left() + PAD_X, middle - CHECK_SIZE / 2, CHECK_SIZE, CHECK_SIZE);
    parts.remove = QRect(parts.card.right() - PAD_X - REMOVE_WIDTH + 1, middle - REMOVE_HEIGHT / 2, REMOVE_WIDTH,
                         REMOVE_HEIGHT);
    parts.status = QRect(parts.remove.left() - GAP - STATUS_WIDTH, parts.card.top() + 4, STATUS_WIDTH,
                         parts.card.height() - 8);
    const int text_left = parts.check.right() + 1 + GAP;
    parts.text = QRect(text_left, parts.card.top() + 9, parts.status.left() - GAP - text_left, parts.card.height() - 18);
    return parts;
}

// ---------------------------------------------------------------- model

AppListModel::AppListModel(StateOf state_of, QObject* parent)
    : QAbstractListModel(parent), state_of_(std::move(state_of)) {}

void AppListModel::set_rows(const std::vector<InstalledApp>* apps, std::vector<std::size_t> rows) {
    beginResetModel();
    apps_ = apps;
    rows_ = std::move(rows);
    endResetModel();
}

void AppListModel::refresh_states() {
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

int AppListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    const InstalledApp* shown = app(index.row());
    if (!shown || role != Qt::DisplayRole) return {};
    return qstring(shown->name);
}

const InstalledApp* AppListModel::app(int row) const {
    if (!apps_ || row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &(*apps_)[rows_[static_cast<std::size_t>(row)]];
}

AppRowState AppListModel::state(int row) const {
    const InstalledApp* shown = app(row);
    return shown && state_of_ ? state_of_(*shown) : AppRowState{};
}

// ---------------------------------------------------------------- delegate

AppRowDelegate::AppRowDelegate(Actions actions, QObject* parent)
    : QStyledItemDelegate(parent), actions_(std::move(actions)) {}

QSize AppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), APP_ROW_HEIGHT + APP_ROW_GAP};
}

void AppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* rows = qobject_cast<const AppListModel*>(index.model());
    const InstalledApp* app = rows ? rows->app(index.row()) : nullptr;
    if (!app) return;
    const AppRowState state = rows->state(index.row());
    const AppRowParts parts = app_row_parts(option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(parts.card, 8, 8);
    painter->fillPath(card, qcolor(config::COLOR_BG_PANEL));
    paint_check(*painter, parts.check, state.selected);

    const QFont name_font = theme_font(12, true);
    const QFontMetrics name_metrics(name_font);
    const QString name = name_metrics.elidedText(qstring(app->name), Qt::ElideRight,
                                                 parts.text.width() - (app->bloat ? 110 : 0));
    painter->setFont(name_font);
    painter->setPen(qcolor(config::COLOR_TEXT));
    const QRect name_line(parts.text.left(), parts.text.top(), parts.text.width(), name_metrics.height());
    painter->drawText(name_line, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (app->bloat) {
        paint_badge(*painter, {name_line.left() + name_metrics.horizontalAdvance(name) + 8, name_line.top() - 1});
    }

    const QFont detail_font = theme_font(9);
    painter->setFont(detail_font);
    painter->setPen(qcolor(config::COLOR_TEXT_DIM));
    const QRect detail_line(parts.text.left(), name_line.bottom() + 4, parts.text.width(), parts.text.bottom() - name_line.bottom() - 4);
    painter->drawText(detail_line, Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(detail_font).elidedText(qstring(app_detail_line(*app)), Qt::ElideRight,
                                                           detail_line.width()));

    if (!state.status.text.empty()) {
        painter->setPen(QColor(qstring(state.status.color)));
        painter->drawText(parts.status, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
                          qstring(state.status.text));
    }
    const bool hovered = option.widget && parts.remove.contains(option.widget->mapFromGlobal(QCursor::pos()));
    paint_remove(*painter, parts.remove, !state.busy, hovered);
    painter->restore();
}

bool AppRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* click = static_cast<QMouseEvent*>(event);
    if (click->button() != Qt::LeftButton) return false;
    const auto* rows = qobject_cast<const AppListModel*>(model);
    const InstalledApp* app = rows ? rows->app(index.row()) : nullptr;
    if (!app) return false;
    const AppRowParts parts = app_row_parts(option.rect);
    const QPoint at = click->position().toPoint();
    // Copies: the action may change the rows under the delegate's feet.
    if (parts.check.adjusted(-6, -6, 6, 6).contains(at) && actions_.tick) {
        const InstalledApp ticked = *app;
        actions_.tick(ticked, !rows->state(index.row()).selected);
        return true;
    }
    if (parts.remove.contains(at) && actions_.remove && !rows->state(index.row()).busy) {
        const InstalledApp removed = *app;
        actions_.remove(removed);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- view

AppListView::AppListView(AppListModel* model, AppRowDelegate::Actions actions, QWidget* parent)
    : QListView(parent), model_(model) {
    model_->setParent(this);
    setModel(model_);
    setItemDelegate(new AppRowDelegate(std::move(actions), this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setStyleSheet("QListView { background: transparent; }");
    viewport()->setAutoFillBackground(false);
    fit_rows();
}

// The Remove button's hover look follows the pointer: the row under it repaints.
void AppListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex under = indexAt(event->position().toPoint());
    if (hovered_.isValid() && hovered_ != under) viewport()->update(visualRect(hovered_));
    hovered_ = under;
    if (under.isValid()) viewport()->update(visualRect(under));
}

void AppListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    if (hovered_.isValid()) viewport()->update(visualRect(hovered_));
    hovered_ = QPersistentModelIndex();
}

void AppListView::fit_rows() {
    setFixedHeight(model_->rowCount() * (APP_ROW_HEIGHT + APP_ROW_GAP));
}

}  // namespace quarvel::pages
