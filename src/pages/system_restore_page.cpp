#include "pages/system_restore_page.h"

#include <memory>
#include <utility>
#include <vector>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "diagnostics/restore_actions.h"
#include "pages/system_restore_model.h"
#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qstring;

namespace {

constexpr QSize HEADER_BUTTON{90, 30};
constexpr QSize ROW_BUTTON{80, 30};
const TextStyle DIM_LINE{.px = 11, .color = config::COLOR_TEXT_DIM};

// What the page's actions share: the status line, the rows area, and which listing
// may still draw (only the newest).
struct RestoreView {
    PageHost& host;
    QPointer<QLabel> status;
    QPointer<QWidget> rows;
    unsigned listing = 0;
};
using View = std::shared_ptr<RestoreView>;

void show_result(const View& view, const Result& result) {
    if (view->status) show_status(view->status, restore_action_status(result));
}

void clear_rows(QWidget* rows) {
    QLayout* layout = rows->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void refresh(const View& view);

// Runs `work` off the UI thread with `held` switched off until its answer is back;
// a success lists the points again when `reload` says so.
template <class Work>
void run_action(const View& view, std::vector<QPointer<QWidget>> held, Work work, bool reload,
                std::function<void()> release) {
    for (const auto& widget : held) {
        if (widget) widget->setEnabled(false);
    }
    view->host.bg(std::move(work), [view, reload, release = std::move(release)](auto outcome) {
        release();
        const Result result = outcome ? static_cast<const Result&>(*outcome) : Result{};
        show_result(view, result);
        if (result.ok && reload) refresh(view);
    });
}

QWidget* build_point_row(const View& view, const RestorePoint& point, int index, QWidget* parent) {
    auto* row = new shell::RoundedFrame(shell::qcolor(config::COLOR_BG_PANEL), QColor(Qt::transparent), 10, parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(8);
    const RestoreRowTexts texts = restore_row_texts(point);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(text_label(qstring(texts.title), {.px = 12, .bold = true}, row));
    text->addWidget(text_label(qstring(texts.created), {.px = 10, .color = config::COLOR_TEXT_DIM}, row));
    line->addLayout(text, 1);

    auto* restore = new shell::GradientButton(qstring(RESTORE_BUTTON), {.width = ROW_BUTTON.width(),
                                                                        .height = ROW_BUTTON.height()},
                                              row);
    restore->setObjectName(QString("restore:%1").arg(index));
    restore->setEnabled(can_restore(point));
    QPushButton* remove = outline_button(qstring(DELETE_BUTTON), ROW_BUTTON, 11, config::COLOR_BG_CARD_HOVER, {}, row);
    remove->setObjectName(QString("delete:%1").arg(index));
    line->addWidget(restore, 0, Qt::AlignVCenter);
    line->addWidget(remove, 0, Qt::AlignVCenter);

    const QPointer<QWidget> restore_button = restore;
    const QPointer<QWidget> delete_button = remove;
    // Both of the row's buttons wait for either action's answer.
    auto release = [restore_button, delete_button, point] {
        if (restore_button) restore_button->setEnabled(can_restore(point));
        if (delete_button) delete_button->setEnabled(true);
    };
    restore->set_command([view, point, restore_button, delete_button, release] {
        const Confirmation question = restore_confirmation(point);
        view->host.confirm_modal(qstring(question.title), qstring(question.message),
                                 [view, point, restore_button, delete_button, release] {
                                     run_action(view, {restore_button, delete_button},
                                                [point, log = log_to(view->host)] {
                                                    return diagnostics::run_restore_to_point(point, log);
                                                },
                                                false, release);
                                 });
    });
    QObject::connect(remove, &QPushButton::clicked, row, [view, point, restore_button, delete_button, release] {
        const Confirmation question = delete_confirmation(point);
        view->host.confirm_modal(qstring(question.title), qstring(question.message),
                                 [view, point, restore_button, delete_button, release] {
                                     run_action(view, {restore_button, delete_button},
                                                [point, log = log_to(view->host)] {
                                                    return diagnostics::run_delete_restore_point(point, log);
                                                },
                                                true, release);
                                 });
    });
    return row;
}

void show_points(const View& view, const std::vector<RestorePoint>& points) {
    clear_rows(view->rows);
    QLayout* layout = view->rows->layout();
    if (points.empty()) {
        layout->addWidget(text_label(qstring(NO_POINTS), DIM_LINE, view->rows));
        return;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        layout->addWidget(build_point_row(view, points[i], static_cast<int>(i), view->rows));
    }
}

void refresh(const View& view) {
    if (!view->rows) return;
    const unsigned listing = ++view->listing;
    clear_rows(view->rows);
    view->rows->layout()->addWidget(text_label(qstring(LOADING_POINTS), DIM_LINE, view->rows));
    view->host.bg(diagnostics::list_restore_points,
                  [view, listing](std::optional<std::vector<RestorePoint>> points) {
                      if (!view->rows || listing != view->listing) return;
                      // A failed listing, even one that threw, shows as no points.
                      show_points(view, points.value_or(std::vector<RestorePoint>{}));
                  });
}

shell::RoundedFrame* page_card(QWidget* parent, QVBoxLayout*& column) {
    auto* card = card_frame(12, config::COLOR_BORDER, parent);
    column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    return card;
}

QWidget* build_create_card(const View& view, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    auto* card = page_card(parent, column);
    column->addWidget(text_label(qstring(CREATE_POINT_TITLE), {.px = 14, .bold = true}, card));
    add_paragraph(column, paragraph(qstring(CREATE_POINT_INTRO), DIM_LINE, 640, card));

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    QLineEdit* entry = text_entry(config::COLOR_BG_PANEL, card);
    entry->setObjectName("restoreDescription");
    entry->setText(qstring(diagnostics::DEFAULT_RESTORE_DESCRIPTION));
    line->addWidget(entry, 1);
    auto* create = new shell::GradientButton(qstring(CREATE_POINT_BUTTON), {.height = 36}, card);
    create->setObjectName("createRestorePoint");
    line->addWidget(create, 0);
    column->addLayout(line);

    const QPointer<shell::GradientButton> button = create;
    const QPointer<QLineEdit> typed = entry;
    create->set_command([view, button, typed] {
        if (!button || !typed) return;
        const std::string description = typed_description(typed->text().toStdString());
        button->set_text(qstring(CREATING_POINT));
        run_action(view, {button.data()},
                   [description, log = log_to(view->host)] {
                       return diagnostics::run_create_restore_point(description, log);
                   },
                   true,
                   [button] {
                       if (!button) return;
                       button->set_text(qstring(CREATE_POINT_BUTTON));
                       button->setEnabled(true);
                   });
    });
    return card;
}

QWidget* build_list_card(const View& view, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    auto* card = page_card(parent, column);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(text_label(qstring(POINT_LIST_TITLE), {.px = 14, .bold = true}, card), 0, Qt::AlignVCenter);
    header->addStretch(1);
    QPushButton* delete_all = outline_button(qstring(DELETE_ALL_POINTS), HEADER_BUTTON, 11,
                                             config::COLOR_BG_CARD_HOVER, {}, card, config::COLOR_DANGER);
    delete_all->setObjectName("deleteAllRestorePoints");
    QPushButton* reload = outline_button(qstring(REFRESH_POINTS), HEADER_BUTTON, 11, config::COLOR_BG_CARD_HOVER,
                                         [view] { refresh(view); }, card);
    reload->setObjectName("refreshRestorePoints");
    header->addWidget(delete_all, 0, Qt::AlignVCenter);
    header->addWidget(reload, 0, Qt::AlignVCenter);
    column->addLayout(header);

    view->status = text_label({}, {.px = 11, .color = config::COLOR_TEXT_DIM, .wrap = true}, card);
    view->status->setObjectName("restoreStatus");
    show_status(view->status, {});
    column->addWidget(view->status);

    view->rows = new QWidget(card);
    auto* rows = new QVBoxLayout(view->rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    column->addWidget(view->rows);

    const QPointer<QWidget> held = delete_all;
    QObject::connect(delete_all, &QPushButton::clicked, card, [view, held] {
        const Confirmation question = delete_all_confirmation();
        view->host.confirm_modal(qstring(question.title), qstring(question.message), [view, held] {
            run_action(view, {held},
                       [log = log_to(view->host)] { return diagnostics::run_delete_all_restore_points(log); }, true,
                       [held] {
                           if (held) held->setEnabled(true);
                       });
        });
    });
    return card;
}

}  // namespace

void render_system_restore(PageHost& host) {
    shell::PagePanel* page = host.panel();
    QVBoxLayout* column = page->column();
    if (!platform::is_windows()) {
        column->addWidget(text_label(qstring(RESTORE_OFF_WINDOWS), {.px = 12, .color = config::COLOR_TEXT_DIM},
                                     page->body()));
        return;
    }
    auto view = std::make_shared<RestoreView>(RestoreView{.host = host});
    column->addWidget(build_create_card(view, page->body()));
    column->addWidget(build_list_card(view, page->body()));
    refresh(view);
}

void add_system_restore_page(shell::DashboardParts& parts) {
    parts.pages[std::string(SYSTEM_RESTORE_PAGE)].render = render_system_restore;
}

}  // namespace quarvel::pages
