#include "pages/game_library_page.h"

#include <memory>
#include <set>
#include <system_error>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "games/game_boost.h"
#include "games/game_library.h"
#include "pages/game_library_model.h"
#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "shell/app_icon.h"
#include "shell/confirm_modal.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/user_dialogs.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qcolor;
using shell::qstring;

namespace {

constexpr int DIALOG_WIDTH = 480;
constexpr int DIALOG_HEIGHT = 560;
const TextStyle DIM_11{.px = 11, .color = config::COLOR_TEXT_DIM};

// ---------------------------------------------------------------- state

// The widgets of the page's newest build that a scan or an Optimize fills.
struct LibraryView {
    QPointer<QWidget> grid;
    QPointer<QLabel> count;
    QPointer<QLabel> status;
    QPointer<QPushButton> scan;

    bool alive() const { return grid && count && status && scan; }
};

struct GameLibraryState : shell::PageState {
    std::vector<Game> games;
    bool scanning = false;
    std::set<std::size_t> optimizing;  // cards whose Optimize is running
    std::shared_ptr<LibraryView> view;
};

void render_games_grid(PageHost& host, GameLibraryState& state);

void save_and_redraw(PageHost& host, GameLibraryState& state) {
    games::save_games(state.games);
    render_games_grid(host, state);
}

// ---------------------------------------------------------------- cards

// A rounded square in the game's tile colour holding the name's first character.
QLabel* letter_tile(const std::string& name, int side, int radius, int px, QWidget* parent) {
    QLabel* tile = text_label(qstring(tile_letter(name)), {.px = px, .bold = true, .color = "#FFFFFF"}, parent);
    tile->setFixedSize(side, side);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QString("QLabel { background: %1; border-radius: %2px; }")
                                                 .arg(qstring(games::card_color_for(name)))
                                                 .arg(radius));
    return tile;
}

// A small label over a bold value on the panel colour.
QWidget* info_box(const QString& label, const QString& value, std::string_view color, const QString& name,
                  QWidget* parent) {
    auto* box = new shell::RoundedFrame(qcolor(config::COLOR_BG_PANEL), QColor(Qt::transparent), 8, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    column->addWidget(text_label(label, {.px = 9, .color = config::COLOR_TEXT_DIM}, box));
    QLabel* shown = text_label(value, {.px = 11, .bold = true, .color = color, .wrap = true}, box);
    shown->setObjectName(name);
    column->addWidget(shown);
    return box;
}

void optimize_game(PageHost& host, GameLibraryState& state, std::size_t index) {
    if (state.optimizing.count(index)) return;
    state.optimizing.insert(index);
    render_games_grid(host, state);
    // Bound to the dashboard: the mark and the file follow even when the page is left.
    host.bg_dashboard([name = state.games[index].name, log = log_to(host)] { return games::optimize_game(name, log); },
                      [&host, &state, index](std::optional<bool> ran) {
                          state.optimizing.erase(index);
                          if (ran) state.games[index].optimized = true;
                          save_and_redraw(host, state);
                      });
}

void revert_game(PageHost& host, GameLibraryState& state, std::size_t index) {
    state.games[index].optimized = false;
    games::forget_optimization(state.games[index].name, log_to(host));
    save_and_redraw(host, state);
}

QWidget* build_game_card(PageHost& host, GameLibraryState& state, std::size_t index, QWidget* parent) {
    const Game& game = state.games[index];
    const QString id = QString::number(index);
    auto* card = card_frame(14, config::COLOR_BORDER, parent);
    card->setObjectName("game_library:card:" + id);
    // Three equal columns whatever the window's width: the texts wrap instead.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    QLabel* tile = letter_tile(game.name, 44, 10, 16, card);
    tile->setObjectName("game_library:tile:" + id);
    header->addWidget(tile, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* name = text_label(qstring(game.name), {.px = 13, .bold = true, .wrap = true}, card);
    name->setObjectName("game_library:name:" + id);
    names->addWidget(name);
    names->addWidget(text_label(qstring(publisher_text(game.publisher)), {.px = 10, .color = config::COLOR_TEXT_DIM}, card));
    header->addLayout(names, 1);
    column->addLayout(header);

    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(8);
    boxes->addWidget(info_box("Size", qstring(card_size_text(game)), config::COLOR_TEXT, "game_library:size:" + id, card), 1);
    const StatusLine status = card_status(game);
    boxes->addWidget(info_box("Status", qstring(status.text), status.color, "game_library:status:" + id, card), 1);
    column->addLayout(boxes);

    const bool busy = state.optimizing.count(index) > 0;
    const FlatButtonStyle style{.height = 32, .radius = 8, .px = 11};
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* optimize = flat_button("Optimize", style, [&host, &state, index] { optimize_game(host, state, index); }, card);
    paint_flat_button(optimize,
                      {.text = busy ? std::string(WORKING_TEXT) : "Optimize", .enabled = !busy, .bold = true,
                       .fill = std::string(config::COLOR_ACCENT), .hover = std::string(config::COLOR_ACCENT_HOVER),
                       .foreground = "#FFFFFF"},
                      style);
    QPushButton* revert = flat_button("Revert", style, [&host, &state, index] { revert_game(host, state, index); }, card);
    paint_flat_button(revert,
                      {.text = "Revert", .enabled = !busy, .bold = true, .fill = std::string(config::COLOR_DANGER),
                       .hover = "#D64545", .foreground = "#FFFFFF"},
                      style);
    optimize->setObjectName("game_library:optimize:" + id);
    revert->setObjectName("game_library:revert:" + id);
    buttons->addWidget(optimize, 1);
    buttons->addWidget(revert, 1);
    column->addLayout(buttons);
    return card;
}

void clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void render_games_grid(PageHost& host, GameLibraryState& state) {
    const std::shared_ptr<LibraryView> view = state.view;
    if (!view || !view->alive()) return;
    auto* grid = static_cast<QGridLayout*>(view->grid->layout());
    clear_layout(grid);
    view->count->setText(qstring(game_count_text(state.games.size())));
    if (state.games.empty()) {
        QLabel* empty = text_label(qstring(NO_GAMES_TEXT), {.px = 12, .color = config::COLOR_TEXT_DIM}, view->grid);
        empty->setObjectName("game_library:empty");
        grid->addWidget(empty, 0, 0, 1, 3);
        return;
    }
    for (std::size_t i = 0; i < state.games.size(); ++i) {
        grid->addWidget(build_game_card(host, state, i, view->grid), static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
}

// ---------------------------------------------------------------- scan

void show_scan_running(const LibraryView& view, bool running) {
    view.scan->setText(qstring(running ? SCANNING : SCAN_FOR_GAMES));
    view.scan->setEnabled(!running);
}

void start_game_scan(PageHost& host, GameLibraryState& state) {
    if (state.scanning) return;
    const std::shared_ptr<LibraryView> view = state.view;
    if (!platform::is_windows()) {
        if (view && view->alive()) show_status(view->status, {std::string(SCAN_OFF_WINDOWS)});
        return;
    }
    state.scanning = true;
    if (view && view->alive()) {
        show_scan_running(*view, true);
        show_status(view->status, {std::string(SCAN_RUNNING)});
    }
    host.bg_dashboard([] { return games::detect_installed_games(); },
                      [&host, &state](std::optional<std::vector<Game>> found) {
                          state.scanning = false;
                          const std::shared_ptr<LibraryView> shown = state.view;
                          // A scan that ends on another page adds nothing.
                          if (host.active_key() != GAME_LIBRARY_PAGE || !shown || !shown->alive()) return;
                          const std::size_t added = merge_found_games(state.games, found.value_or(std::vector<Game>{}));
                          if (added > 0) games::save_games(state.games);
                          show_scan_running(*shown, false);
                          show_status(shown->status, scan_end_status(added));
                          render_games_grid(host, state);
                      });
}

// ---------------------------------------------------------------- add dialog

struct AddDialog {
    std::vector<Candidate> candidates;
    bool arrived = false;
    std::set<std::string> library_at_open;
    std::set<std::string> added;
    QPointer<QDialog> dialog;
    QPointer<QWidget> rows;
    QPointer<QLineEdit> search;
    QPointer<QLabel> status;
};

void draw_candidates(PageHost& host, GameLibraryState& state, const std::shared_ptr<AddDialog>& add);

QWidget* build_candidate_row(PageHost& host, GameLibraryState& state, const std::shared_ptr<AddDialog>& add,
                             const Candidate& candidate, QWidget* parent) {
    auto* row = new shell::RoundedFrame(qcolor(config::COLOR_BG_PANEL), QColor(Qt::transparent), 8, parent);
    row->setObjectName(qstring("game_library:candidate:") + qstring(candidate.game.name));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);
    line->addWidget(letter_tile(candidate.game.name, 36, 8, 13, row), 0, Qt::AlignVCenter);

    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(text_label(qstring(candidate.game.name), {.px = 12, .bold = true}, row));
    if (candidate.suggested) {
        const PillStyle pill_style{.px = 8, .radius = 5};
        QLabel* pill = pill_label(pill_style, row);
        paint_pill(pill, {"SUGGESTED", std::string(config::COLOR_TEXT_FAINT), std::string(config::COLOR_BG_CARD)},
                   pill_style);
        title->addWidget(pill);
    }
    title->addStretch(1);
    words->addLayout(title);
    QLabel* detail = text_label(qstring(candidate_detail(candidate)), {.px = 10, .color = config::COLOR_TEXT_DIM}, row);
    detail->setObjectName(qstring("game_library:detail:") + qstring(candidate.game.name));
    words->addWidget(detail);
    line->addLayout(words, 1);

    auto* plus = new shell::GradientButton(
        "+", {.width = 32, .height = 32, .corner_radius = 8, .font = shell::theme_font(14, true)}, row);
    plus->setObjectName(qstring("game_library:add:") + qstring(candidate.game.name));
    plus->set_command([&host, &state, add, game = game_from_candidate(candidate)] {
        if (add->added.count(game.name)) return;  // a second press before the row is gone
        state.games.push_back(game);
        add->added.insert(game.name);
        save_and_redraw(host, state);
        // Drawn again later, not under the button's own press.
        QPointer<QDialog> dialog = add->dialog;
        host.ui_after_dashboard()([&host, &state, add, dialog] {
            if (dialog) draw_candidates(host, state, add);
        });
    });
    line->addWidget(plus, 0, Qt::AlignVCenter);
    return row;
}

void draw_candidates(PageHost& host, GameLibraryState& state, const std::shared_ptr<AddDialog>& add) {
    if (!add->rows || !add->search) return;
    clear_layout(add->rows->layout());
    auto* column = static_cast<QVBoxLayout*>(add->rows->layout());
    const auto shown = visible_candidates(add->candidates, add->library_at_open, add->added,
                                          add->search->text().toStdString());
    for (const Candidate* candidate : shown) column->addWidget(build_candidate_row(host, state, add, *candidate, add->rows));
    if (shown.empty()) {
        QLabel* empty = text_label(qstring(empty_candidates_text(!add->candidates.empty())), DIM_11, add->rows);
        empty->setObjectName("game_library:candidates-empty");
        column->addWidget(empty);
    }
    column->addStretch(1);
}

void browse_for_game(PageHost& host, GameLibraryState& state, const std::shared_ptr<AddDialog>& add) {
    const auto file = shell::ask_open_file(add->dialog, {.title = qstring(BROWSE_TITLE), .filter = qstring(BROWSE_FILTER)});
    if (!file || !add->dialog) return;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error)) {
        if (add->status) show_status(add->status, {missing_file_text(*file), std::string(config::COLOR_DANGER)});
        return;
    }
    add->dialog->close();
    // The folder walk reads the disk: off the UI thread, the game added when it ends.
    host.bg_dashboard([folder = file->parent_path()] { return games::folder_size_gb(folder); },
                      [&host, &state, file = *file](std::optional<std::optional<double>> size) {
                          state.games.push_back(browsed_game(file, size.value_or(std::nullopt)));
                          save_and_redraw(host, state);
                      });
}

QPushButton* dialog_button(const QString& text, std::function<void()> on_click, QWidget* parent) {
    const FlatButtonStyle style{.height = 36, .radius = 8, .px = 11};
    QPushButton* button = flat_button(text, style, std::move(on_click), parent);
    paint_flat_button(button,
                      {.text = text.toStdString(), .fill = "transparent", .hover = std::string(config::COLOR_BG_CARD),
                       .foreground = std::string(config::COLOR_TEXT), .border = std::string(config::COLOR_BORDER)},
                      style);
    return button;
}

void open_add_game_modal(PageHost& host, GameLibraryState& state) {
    QWidget* root = host.dialog_parent() ? host.dialog_parent()->window() : nullptr;
    auto* dialog = new QDialog(root);
    dialog->setObjectName("gameLibraryAddDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(qstring(ADD_GAME));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFixedSize(DIALOG_WIDTH, DIALOG_HEIGHT);
    shell::apply_app_icon(dialog);
    dialog->setStyleSheet(
        QString("QDialog#gameLibraryAddDialog { background: %1; }").arg(qstring(config::COLOR_BG_PANEL)));

    auto add = std::make_shared<AddDialog>();
    add->dialog = dialog;
    add->library_at_open = library_keys(state.games);

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addWidget(text_label(qstring(ADD_GAME), {.px = 20, .bold = true}, dialog));
    column->addWidget(text_label(qstring(ADD_DIALOG_INTRO), DIM_11, dialog));

    add->search = new QLineEdit(dialog);
    add->search->setObjectName("game_library:search");
    add->search->setPlaceholderText("Search...");
    add->search->setFixedHeight(36);
    add->search->setFont(shell::theme_font(12));
    add->search->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                       " padding: 0 10px; }")
                                   .arg(qstring(config::COLOR_BG_CARD), qstring(config::COLOR_TEXT),
                                        qstring(config::COLOR_BORDER)));
    column->addWidget(add->search);

    auto* list = new shell::RoundedFrame(qcolor(config::COLOR_BG_CARD), QColor(Qt::transparent), 10, dialog);
    auto* list_column = new QVBoxLayout(list);
    list_column->setContentsMargins(4, 4, 4, 4);
    auto* scroll = new QScrollArea(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    scroll->viewport()->setObjectName("gameLibraryListView");
    scroll->viewport()->setStyleSheet("#gameLibraryListView { background: transparent; }");
    add->rows = new QWidget;
    add->rows->setObjectName("gameLibraryRows");
    add->rows->setStyleSheet("#gameLibraryRows { background: transparent; }");
    auto* rows_column = new QVBoxLayout(add->rows);
    rows_column->setContentsMargins(6, 6, 6, 6);
    rows_column->setSpacing(6);
    QLabel* looking = text_label(qstring(LOOKING_FOR_GAMES), DIM_11, add->rows);
    looking->setObjectName("game_library:looking");
    rows_column->addWidget(looking);
    rows_column->addStretch(1);
    scroll->setWidget(add->rows);
    list_column->addWidget(scroll);
    column->addWidget(list, 1);

    add->status = text_label({}, {.px = 11, .color = config::COLOR_TEXT_DIM, .wrap = true}, dialog);
    add->status->setObjectName("game_library:dialog-status");
    show_status(add->status, {});
    column->addWidget(add->status);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* browse = dialog_button("Browse for .exe file...", [&host, &state, add] { browse_for_game(host, state, add); }, dialog);
    browse->setObjectName("game_library:browse");
    QPushButton* cancel = dialog_button("Cancel", [dialog] { dialog->close(); }, dialog);
    cancel->setObjectName("game_library:cancel");
    buttons->addWidget(browse, 1);
    buttons->addWidget(cancel, 1);
    column->addLayout(buttons);

    QObject::connect(add->search, &QLineEdit::textChanged, dialog, [&host, &state, add] {
        if (add->arrived) draw_candidates(host, state, add);
    });

    shell::center_modal(dialog, DIALOG_WIDTH, DIALOG_HEIGHT, root);
    dialog->show();

    host.bg_dashboard([] { return games::detect_installed_games(); },
                      [&host, &state, add](std::optional<std::vector<Game>> detected) {
                          if (!add->dialog) return;
                          add->candidates = dialog_candidates(detected.value_or(std::vector<Game>{}));
                          add->arrived = true;
                          draw_candidates(host, state, add);
                      });
}

// ---------------------------------------------------------------- page

void render_game_library(PageHost& host) {
    shell::PagePanel* page = host.panel();
    QVBoxLayout* column = page->column();
    auto& state = host.state<GameLibraryState>(std::string(GAME_LIBRARY_PAGE));
    auto view = std::make_shared<LibraryView>();

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* add = new shell::GradientButton(qstring(ADD_GAME), {.height = 34, .corner_radius = 8}, page->body());
    add->setObjectName("game_library:add_game");
    add->set_command([&host, &state] { open_add_game_modal(host, state); });
    top->addWidget(add, 0, Qt::AlignVCenter);
    view->scan = outline_button(qstring(SCAN_FOR_GAMES), {130, 34}, 11, config::COLOR_BG_CARD,
                                [&host, &state] { start_game_scan(host, state); }, page->body());
    view->scan->setObjectName("game_library:scan");
    top->addWidget(view->scan, 0, Qt::AlignVCenter);
    top->addStretch(1);
    view->count = text_label({}, DIM_11, page->body());
    view->count->setObjectName("game_library:count");
    top->addWidget(view->count, 0, Qt::AlignVCenter);
    column->addLayout(top);

    view->status = text_label({}, {.px = 11, .color = config::COLOR_TEXT_DIM, .wrap = true}, page->body());
    view->status->setObjectName("game_library:status");
    show_status(view->status, {});
    column->addWidget(view->status);

    view->grid = new QWidget(page->body());
    auto* grid = new QGridLayout(view->grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int i = 0; i < 3; ++i) grid->setColumnStretch(i, 1);
    column->addWidget(view->grid);
    column->addStretch(1);

    state.view = view;
    if (state.scanning) {
        show_scan_running(*view, true);
        show_status(view->status, {std::string(SCAN_RUNNING)});
    }
    render_games_grid(host, state);
}

}  // namespace

void add_game_library_page(shell::DashboardParts& parts) {
    shell::PageEntry& entry = parts.pages[std::string(GAME_LIBRARY_PAGE)];
    entry.render = render_game_library;
    entry.make_state = [](PageHost&) -> std::unique_ptr<shell::PageState> {
        auto state = std::make_unique<GameLibraryState>();
        state->games = games::load_games();
        return state;
    };
}

}  // namespace quarvel::pages
