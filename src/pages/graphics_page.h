#pragma once

// The Graphics page (gpu_tweaks): the detected card, its driver, the GPU power mode
// and the vendor's profile settings (NVIDIA's through the driver-settings worker,
// AMD's as guided rows that open AMD Software), and a reset of everything on it.
// Rebuilt on every visit; the detected card is kept for the dashboard's life.

#include <optional>

#include <QPointer>

#include "graphics/gpu_info.h"
#include "shell/page_registry.h"

class QPushButton;

namespace quarvel::shell {
class GradientButton;
}

namespace quarvel::pages {

// The page's state across its rebuilds.
struct GpuPageState : shell::PageState {
    std::optional<graphics::GpuInfo> info;  // none until a detection lands
    bool scanning = false;                  // one detection at a time
    bool batch_running = false;             // Apply All or Revert All under way: one batch at a time
    // The batch buttons of the page built last, which a finishing batch gives back.
    QPointer<shell::GradientButton> apply_all;
    QPointer<QPushButton> revert_all;
};

void render_gpu_tweaks(shell::PageHost& host);

// Registers gpu_tweaks.
void add_graphics_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
