#pragma once

// The Debloating page's list of applications: a QListView over the visible rows,
// each painted by a delegate (check box, name with its badge, detail line, status
// line, Remove button). A search over hundreds of applications builds no widgets
// and repaints only the rows on screen. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "pages/debloat_model.h"
#include "pages/toggle_look.h"

namespace quarvel::pages {

inline constexpr int APP_ROW_HEIGHT = 56;
inline constexpr int APP_ROW_GAP = 6;

// What a row shows beyond its application.
struct AppRowState {
    bool selected = false;
    bool busy = false;  // queued or being removed: Remove is off
    StatusLine status;
};

// Where the parts of a row lie within its item rectangle.
struct AppRowParts {
    QRect card;
    QRect check;
    QRect text;
    QRect status;
    QRect remove;
};
AppRowParts app_row_parts(const QRect& item);

class AppListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using StateOf = std::function<AppRowState(const InstalledApp&)>;

    AppListModel(StateOf state_of, QObject* parent);

    // The rows: indices into `apps`, which must outlive the next call.
    void set_rows(const std::vector<InstalledApp>* apps, std::vector<std::size_t> rows);
    // The rows' states changed (selection, status, queue): repaint them.
    void refresh_states();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const InstalledApp* app(int row) const;
    AppRowState state(int row) const;

private:
    StateOf state_of_;
    const std::vector<InstalledApp>* apps_ = nullptr;
    std::vector<std::size_t> rows_;
};

class AppRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const InstalledApp&, bool selected)> tick;
        std::function<void(const InstalledApp&)> remove;
    };

    AppRowDelegate(Actions actions, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    Actions actions_;
};

// The list itself: as tall as its rows, so the page's own scroll bar moves it.
class AppListView : public QListView {
    Q_OBJECT
public:
    AppListView(AppListModel* model, AppRowDelegate::Actions actions, QWidget* parent);

    AppListModel* rows() const { return model_; }
    // Takes the height of the rows it holds now.
    void fit_rows();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppListModel* model_;
    QPersistentModelIndex hovered_;
};

}  // namespace quarvel::pages
