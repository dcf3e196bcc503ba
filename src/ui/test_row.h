#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

#include "model/benchmark_id.h"
#include "model/records.h"

namespace tallyforge::ui {

// What the status view at the end of a row's title line shows.
enum class RowStatusKind { duration, spinner, score, skipped, failed };
struct RowStatus {
    RowStatusKind kind = RowStatusKind::duration;
    QString text;  // "15s", the score text or "ok"; empty for the spinner and the icons
    friend bool operator==(const RowStatus&, const RowStatus&) = default;
};
RowStatus rowStatus(BenchmarkID id, const BenchmarkRowState& row);

// Where each part of a row's face sits, for a face of `size`.
struct TestRowGeometry {
    QRectF accentBar;
    QRectF iconWell;
    QRectF title;   // the space the title may take (up to the gap before the status view)
    QRectF status;  // the status view, at the trailing end of the title line
    QRectF subtitle;
    // A finished row whose result kept a timeline: the "Timeline" link at the subtitle line's end
    // (the subtitle stops before it).
    std::optional<QRectF> timelineLink;
};
TestRowGeometry testRowGeometry(BenchmarkID id, const RowStatus& status, QSizeF size,
                                bool timelineLink = false);
// The face's height (it takes the width it is given).
double testRowHeight();

// One benchmark of the sidebar: the whole face selects it, during a run too. A finished result
// with a timeline also offers it: the row's "Timeline" link, a double click and the context menu
// (the keyboard's menu key) each ask for it.
class TestRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestRow)
public:
    TestRow(BenchmarkID id, QWidget* parent = nullptr);
    ~TestRow() override;

    // Redraws only when what it shows changed.
    void updateFromState(const BenchmarkRowState& row, bool selected, bool hasTimeline = false);

    BenchmarkID id() const { return id_; }
    bool isSelectedRow() const { return selected_; }
    const RowStatus& status() const { return status_; }
    bool offersTimeline() const { return timeline_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void timelineRequested(BenchmarkID id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintStatus(QPainter& painter, const QRectF& box);

    BenchmarkID id_;
    bool selected_ = false;
    RowStatus status_;
    bool timeline_ = false;
    // Turns the spinner while the row is running; stopped otherwise.
    int spinnerPhase_ = 0;
};

}  // namespace tallyforge::ui
