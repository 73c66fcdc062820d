#pragma once

// The one road from a worker thread back to the UI thread. A UiAfter is a small
// value that a worker may copy and call from any thread: the function it is given
// runs on the UI thread soon, unless by then the dashboard is gone or, for a
// handle bound to a page, that page's panel is gone; then it is dropped quietly.
// Handles are made on the UI thread; the objects they watch are only looked at
// there. A shared count of work still under way lets the measurement mode wait
// until a page has settled.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>

namespace quarvel::shell {

class Dashboard;
class PagePanel;

class UiAfter {
public:
    UiAfter() = default;

    // Any thread.
    void operator()(std::function<void()> fn) const;

    // Marks work under way (a worker thread of the page) until the token goes.
    std::shared_ptr<void> hold_busy() const;

    // Hands a background job's outcome to its waiting done function (PageHost::bg);
    // a non-empty error is the text of what the job threw.
    void deliver(std::uint64_t job, std::shared_ptr<void> outcome, std::string error) const;

private:
    friend class Dashboard;
    QPointer<Dashboard> dashboard_;
    QPointer<PagePanel> page_;
    bool bound_to_page_ = false;
    std::shared_ptr<std::atomic<int>> busy_;
};

// The text of a caught exception: what() of a std::exception, else a plain
// sentence, so no failure reaches the user without words.
std::string exception_text(const std::exception_ptr& error);

}  // namespace quarvel::shell
