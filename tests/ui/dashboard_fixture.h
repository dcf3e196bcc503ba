#pragma once

#include <QApplication>
#include <QLabel>
#include <memory>
#include <string>

#include "probes/system_snapshot.h"
#include "run/store_fixture.h"
#include "ui/dashboard_view.h"

namespace tallyforge::ui::testing {

// The machine facts of the probes' Intel fixture tree.
inline std::vector<SystemSnapshot::Row> fixtureMachineRows() {
    SystemSnapshot::Sources sources;
    sources.root = std::string(TALLYFORGE_TEST_DATA_DIR) + "/../probes/fixtures/intel";
    sources.architecture = SystemSnapshot::Architecture::x86_64;
    sources.physicalMemoryBytes = [] { return std::uint64_t{17179869184}; };
    sources.processorCount = [] { return 8; };
    sources.gpuName = [] { return std::optional<std::string>("llvmpipe (LLVM 15.0.6, 256 bits)"); };
    return SystemSnapshot::makeRows(sources);
}

// A plain stand-in for the title bar the app puts at the top of the dashboard.
inline QWidget* placeholderHeader() {
    auto* header = new QLabel(QStringLiteral("Header"));
    header->setFixedHeight(58);
    header->setStyleSheet(QStringLiteral("color: rgba(255,255,255,90); background: transparent;"));
    return header;
}

// A dashboard over a store on virtual time with stand-in workloads.
class DashboardTest : public tallyforge::testing::StoreTest {
protected:
    DashboardView& makeDashboard(QSize size, ResultCardActions actions = {}) {
        if (!store) makeStore();
        dashboard = std::make_unique<DashboardView>(*store, placeholderHeader(), std::move(actions),
                                                    fixtureMachineRows());
        dashboard->resize(size);
        dashboard->show();
        QApplication::processEvents();
        return *dashboard;
    }

    void TearDown() override { dashboard.reset(); }

    std::unique_ptr<DashboardView> dashboard;
};

}  // namespace tallyforge::ui::testing
