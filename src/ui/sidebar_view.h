#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "run/benchmark_store.h"

class QScrollArea;

namespace tallyforge::ui {

class AccuracyModeBox;
class CategorySection;
class ControlButton;
class IconButton;
class ScoreGauge;
class StoreObserver;
class TestRow;

// What this build is, under the app's name: the platform and the instruction set it was built
// for ("Linux • x86_64").
QString buildSubtitle();

// The left column: the app's name, the run controls, the Accuracy Mode box, the total score
// and the benchmark list. Built once; every store change goes through updateFromState().
class SidebarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)
public:
    explicit SidebarView(BenchmarkStore& store, QWidget* parent = nullptr);
    ~SidebarView() override;

    void updateFromState();

    ControlButton* allButton() const { return all_; }
    ControlButton* selectedButton() const { return selected_; }
    IconButton* stopButton() const { return stop_; }
    AccuracyModeBox* accuracyBox() const { return accuracy_; }
    ScoreGauge* scoreGauge() const { return gauge_; }
    const std::vector<CategorySection*>& sections() const { return sections_; }
    TestRow* row(BenchmarkID id) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BenchmarkStore& store_;
    ControlButton* all_;
    ControlButton* selected_;
    IconButton* stop_;
    AccuracyModeBox* accuracy_;
    ScoreGauge* gauge_;
    QScrollArea* list_;
    std::vector<CategorySection*> sections_;
    std::unique_ptr<StoreObserver> observer_;
};

}  // namespace tallyforge::ui
