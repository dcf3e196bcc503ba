/*
 * Declares a widget that reads its text and button state from a store held by reference, so the
 * store must outlive it.
 */
#pragma once

#include <QWidget>
#include <memory>

#include "run/benchmark_store.h"

namespace tallyforge::ui {

// Pointers need no full types here, but destroying the unique_ptr does; the destructor is
// therefore defined in the .cpp, which includes StoreObserver.
class ControlButton;
class IconButton;
class StoreObserver;

// The dashboard's title bar: the selected benchmark's title and subtitle, "Run" and "All".
class HeaderView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeaderView)
public:
    explicit HeaderView(BenchmarkStore& store, QWidget* parent = nullptr);
    ~HeaderView() override;

    void updateFromState();

    ControlButton* runButton() const { return run_; }
    IconButton* allButton() const { return all_; }
    BenchmarkID shownID() const { return shown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BenchmarkStore& store_;
    ControlButton* run_;
    IconButton* all_;
    // The benchmark whose title is shown; updateFromState compares it with the selection.
    BenchmarkID shown_;
    std::unique_ptr<StoreObserver> observer_;
};

}  // namespace tallyforge::ui
