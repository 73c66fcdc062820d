// What the brand widgets cost: painting a gradient button (a frame's worth of
// work for one button), moving a progress bar, and rendering the glowing logo.

#include <benchmark/benchmark.h>

#include <QImage>

#include "shell/brand_images.h"
#include "shell/gradient_widgets.h"
#include "ui_bench_app.h"

namespace {

using namespace quarvel::shell;


// Device pixel ratio in hundredths: 100 and 150.
void paint_gradient_button(benchmark::State& state) {
    quarvel::bench::offscreen_app();
    const qreal dpr = state.range(0) / 100.0;
    GradientButton button("Apply All", {.width = 140, .height = 32});
    QImage target(QSize(140, 32) * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    for (auto _ : state) {
        button.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(paint_gradient_button)->Arg(100)->Arg(150);

void paint_outline_button(benchmark::State& state) {
    quarvel::bench::offscreen_app();
    GradientOutlineButton button("Check for updates", {.width = 172, .height = 30});
    QImage target(QSize(172, 30) * 1.5, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(1.5);
    for (auto _ : state) {
        button.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(paint_outline_button);

// The splash drives its bar every 16 ms; most calls move the fill by less than a pixel.
void gradient_bar_set(benchmark::State& state) {
    quarvel::bench::offscreen_app();
    GradientBar bar(300, 6);
    double value = 0.0;
    for (auto _ : state) {
        value = value >= 1.0 ? 0.0 : value + 0.0005;
        bar.set(value);
    }
}
BENCHMARK(gradient_bar_set);

void render_glowing_logo(benchmark::State& state) {
    quarvel::bench::offscreen_app();
    const QImage& logo = logo_source();
    for (auto _ : state) benchmark::DoNotOptimize(render_logo_glow(logo, 96, 1.6, 1.5));
}
BENCHMARK(render_glowing_logo)->Unit(benchmark::kMillisecond);

}  // namespace
