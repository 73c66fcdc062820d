#pragma once

// The Debloating page: counts, the searchable, filterable and sortable list of
// installed applications with removal one by one or by selection, and the Safe to
// Remove section. The page is rebuilt on every visit; the scan, the selection, the
// search, the filter and the sort live in its state for as long as the dashboard,
// and so does the one removal queue, whose progress the page shows.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "pages/debloat_model.h"
#include "shell/page_registry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quarvel::shell {
class GradientButton;
class PageHost;
}  // namespace quarvel::shell

namespace quarvel::pages {

class AppListView;
struct AppRowState;

inline constexpr const char* DEBLOATING_PAGE = "debloating";

// Registers debloating.
void add_debloating_page(shell::DashboardParts& parts);

class DebloatPage : public shell::PageState {
public:
    explicit DebloatPage(shell::PageHost* host);
    // Drops the removals that have not started; the one under way ends on its own.
    ~DebloatPage() override;

    const DebloatModel& model() const { return model_; }
    const apps::RemovalQueue& removals() const { return *queue_; }

    void render();

    void start_scan();
    void set_filter(DebloatFilter filter);
    void set_sort(DebloatSort sort);
    void set_search(const std::string& text);
    void tick(const InstalledApp& app, bool selected);
    void toggle_select_all(bool ticked);
    void confirm_remove(const InstalledApp& app);
    void confirm_remove_selected();
    void confirm_remove_all_safe();

private:
    QWidget* build_stats(QWidget* parent);
    QWidget* build_list_card(QWidget* parent);
    QWidget* build_safe_card(QWidget* parent);
    void style_filters();
    void refresh_stats();
    void render_list();
    void render_safe_section();
    void refresh_removals();
    void remove(const std::vector<InstalledApp>& apps);
    void on_removed(const std::vector<apps::RemovalQueue::Outcome>& outcomes);
    AppRowState row_state(const InstalledApp& app) const;

    shell::PageHost* host_;
    DebloatModel model_;
    std::shared_ptr<apps::RemovalQueue> queue_;
    // The failure a row shows after its own removal, until it is removed again.
    std::map<std::string, std::string> failures_;

    QPointer<QLabel> installed_;
    QPointer<QLabel> safe_;
    QPointer<QLabel> selected_;
    QPointer<shell::GradientButton> scan_;
    std::map<DebloatFilter, QPointer<QPushButton>> filters_;
    QPointer<QComboBox> sort_;
    QPointer<QLabel> progress_;
    QPointer<QLineEdit> search_;
    QPointer<QLabel> found_;
    QPointer<QCheckBox> select_all_;
    QPointer<QLabel> list_note_;
    QPointer<AppListView> list_;
    QPointer<QWidget> safe_rows_;
    QPointer<QPushButton> remove_all_safe_;
};

}  // namespace quarvel::pages
