#pragma once

// The General tweaks page: toolbar with category tabs, counts and the batch
// buttons, the search box, and the grid of tweak cards. The dashboard builds it
// ahead of time and keeps it; filters and searches only hide, show and move cards
// that exist. The widgets draw GeneralTweaksModel and forward clicks to it.

#include <map>
#include <memory>
#include <string>

#include <QPointer>

#include "pages/general_tweaks_model.h"
#include "pages/tweak_widgets.h"
#include "shell/page_registry.h"

class QGridLayout;
class QLineEdit;

namespace quarvel::shell {
class PageHost;
class GradientButton;
}  // namespace quarvel::shell

namespace quarvel::pages {

inline constexpr std::string_view GENERAL_TWEAKS_PAGE = "general_tweaks";

// Registers the page (kept, built ahead of time), its sidebar badge count and the
// start-up refresh of the slow checks.
void add_general_tweaks_page(shell::DashboardParts& parts);

// The page's state, kept by the dashboard for as long as it exists.
class GeneralTweaksPage : public shell::PageState {
public:
    explicit GeneralTweaksPage(shell::PageHost* host = nullptr,
                               std::shared_ptr<KnownTweakStates> known = std::make_shared<KnownTweakStates>());

    GeneralTweaksModel& model() { return model_; }

    // Builds the page into a new panel (usually ahead of time).
    void render();
    // The page hook: the kept page is shown again.
    void sync_cards();
    // The first screen's cards at once, when the page opens before its chunked build is done.
    void flush_build_queue();
    // Builds up to `count` queued cards and, while cards remain, schedules the next one.
    void build_cards_chunk(int token, int count);

    void set_filter(const std::string& filter);
    void set_search(const std::string& text);
    void update_counts();
    void refresh_slow_tweaks(bool force);

private:
    struct Card {
        QPointer<shell::RoundedFrame> frame;
        ToggleParts toggle;
    };

    QWidget* build_toolbar();
    void style_tabs();
    void lay_out_grid();
    void build_card(const GeneralTweak& tweak);
    void place_card(const GeneralTweak& tweak);
    void paint_card(const GeneralTweak& tweak, bool force);
    void on_card_action(const std::string& key, TweakAction action);
    void run_card_action(const GeneralTweak& tweak, TweakAction action);
    void on_batch(TweakAction action);
    void show_making_restore_point(bool making);
    void run_batch(const BatchPlan& plan);

    shell::PageHost* host_;
    GeneralTweaksModel model_;
    std::map<std::string, Card> cards_;
    std::map<std::string, QPointer<QPushButton>> tabs_;
    QPointer<QWidget> grid_host_;
    QGridLayout* grid_ = nullptr;
    QPointer<QWidget> empty_;
    QPointer<QLabel> count_;
    QPointer<QLabel> count_tail_;
    QPointer<QLabel> count_reset_;  // the tweaks Windows put back, beside the count
    QPointer<QLineEdit> search_;
    QPointer<QLabel> batch_status_;  // while Apply All makes its restore point
    QPointer<shell::GradientButton> apply_all_;
};

}  // namespace quarvel::pages
