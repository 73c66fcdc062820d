#pragma once

// The Home page's live chart: the last minute of one metric on a fixed 0-100 scale,
// a brand-gradient line over a fading fill, the latest figure and the samples' age.

#include <deque>

#include <QWidget>

namespace quarvel::pages {

class LineChart : public QWidget {
    Q_OBJECT

public:
    explicit LineChart(QWidget* parent = nullptr);

    void set_values(const std::deque<double>& values);
    const std::deque<double>& values() const { return values_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::deque<double> values_;
};

}  // namespace quarvel::pages
