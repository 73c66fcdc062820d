#pragma once

// The Networking page: three live cards (the active adapter, traffic rates and
// latency), one switch per network tweak and the two one-shot tools. The dashboard
// builds it ahead of time, slice by slice, and keeps it; showing it again pings and
// refreshes the slow checks. The widgets draw NetworkingModel and forward flips and
// clicks to it; every tool runs off the UI thread.

#include <map>
#include <string>

#include <QPointer>

#include "pages/networking_model.h"
#include "shell/page_registry.h"

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quarvel::shell {
class PageHost;
class ToggleSwitch;
}  // namespace quarvel::shell

namespace quarvel::pages {

// Registers the page, its ahead-of-time build and the start-up refresh of the slow checks.
void add_networking_page(shell::DashboardParts& parts);

class NetworkingPage : public shell::PageState {
public:
    explicit NetworkingPage(shell::PageHost& host) : host_(host) {}

    // The page's build, one slice at a time.
    shell::PageSlices steps();
    // The background read of the slow checks; the switches follow when it ends.
    void refresh_network_states(bool force);
    void ping();

private:
    QWidget* live_card(const QString& title);
    void build_adapter_card();
    void build_traffic_card();
    void build_latency_card();
    void start_live_readings();
    void build_toggle_row(const NetworkToggle& toggle);
    void build_tool_row(const NetworkTool& tool);

    void sample_traffic();
    void on_flip(const NetworkToggle& toggle, bool enable);
    void run_setter(const NetworkToggle& toggle, bool enable);
    // The rows whose check is a registry read, read again when the kept page shows.
    void reread_quick_rows();
        void show_row_state(const std::string& key, TweakState state);
    // The Re-apply button and the "Reset by Windows" line of a row.
    void show_reset(const std::string& key, bool reset);

    shell::PageHost& host_;
    NetworkingModel model_;
    TrafficSampler traffic_;
    bool sampling_ = false;

    QPointer<QWidget> cards_;
    QPointer<QLabel> adapter_;
    QPointer<QLabel> adapter_status_;
    QPointer<QLabel> download_;
    QPointer<QLabel> upload_;
    QPointer<QTimer> traffic_timer_;
    QPointer<QLabel> latency_;
    QPointer<QPushButton> ping_button_;
    QVBoxLayout* column_ = nullptr;
    std::map<std::string, QPointer<shell::ToggleSwitch>> switches_;
    std::map<std::string, QPointer<QLabel>> results_;
    std::map<std::string, QPointer<QPushButton>> reapply_;
};

}  // namespace quarvel::pages
