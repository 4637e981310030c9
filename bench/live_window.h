// The real main window for the window-side benchmarks: its port replaced by one in memory, shown
// offscreen on the chart tab with every series ticked, connected and started, and the chart
// filled beforehand with points the way the engine adds them. Single-threaded (UI thread);
// owned by the benchmark.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/live_feed.h"
#include "tests/support/scripted_port.h"
#include "ui/chart_view/chart_widget.h"
#include "ui/incubator/form1.h"
#include "variant/variant_profile.h"

namespace ovistat::bench {

struct LiveWindow {
    link::testing::ScriptedPort* port = nullptr;
    std::unique_ptr<ui::Form1> form;
    ui::ChartWidget* chart = nullptr;

    LiveWindow() {
        auto scripted = std::make_unique<link::testing::ScriptedPort>();
        port = scripted.get();
        ui::Form1Seams seams;
        seams.port = std::move(scripted);
        seams.pause = [](std::chrono::milliseconds) { return std::chrono::milliseconds(0); };
        seams.decimal_separator = '.';
        form = std::make_unique<ui::Form1>(variant::MainVariant(), std::move(seams));
        form->show();
        form->findChild<QTabWidget*>("pgc1")->setCurrentIndex(1);
        for (int box = 1; box <= 7; ++box)
            form->findChild<QCheckBox*>(QString("CheckBox%1").arg(box))->setChecked(true);
        chart = form->findChild<ui::ChartWidget*>("cht1");
        QApplication::processEvents();
        form->Button1Click();  // Connect
        form->Button5Click();  // START
        QApplication::processEvents();
    }

    // `points` live points in the chart before the stream, as messages of the engine's shape.
    void Fill(double points) {
        LiveFeed feed(9, 1);
        const auto messages = static_cast<std::uint64_t>(points / MessageShape::kPointBytes);
        for (std::uint64_t m = 0; m < messages; ++m)
            feed.AddMessage([this](int s, std::int64_t x, double y) { chart->AddPoint(s, x, y); });
    }

    // One notification of the watcher: the bytes arrive, the handler runs.
    void Notify(const std::string& bytes) {
        port->Feed(bytes);
        port->on_rx_char(static_cast<int>(bytes.size()));
    }
};

}  // namespace ovistat::bench
