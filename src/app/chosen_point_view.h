#pragma once

// What the History window's trend and a benchmark's timeline share: a painted chart, below a
// title strip, whose points the pointer or the arrow keys choose. The chosen point's text shows
// as a tooltip and joins the description a screen reader gets; leaving the chart or its focus
// chooses none. A subclass tells where its points are and what they say, and paints them.

#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>

namespace tallyforge::app {

class ChosenPointView : public QWidget {
    Q_OBJECT
public:
    // The strip above the plot for its title and legend; the plot's geometry starts below it.
    static constexpr double titleHeight = 22;

    // The point the pointer or the keyboard chose.
    std::optional<std::size_t> chosen() const { return chosen_; }
    // The hover text at `position` (in the view's coordinates), empty away from the points.
    QString hoverText(QPointF position) const;

protected:
    explicit ChosenPointView(QWidget* parent);

    virtual std::size_t pointCount() const = 0;
    // The point at `position`, in the plot's coordinates (below the title strip).
    virtual std::optional<std::size_t> indexAt(QPointF position) const = 0;
    virtual QString pointText(std::size_t index) const = 0;
    // What the point's marks cover, to repaint when it is chosen or no longer; empty when the
    // index is not in the plot.
    virtual QRect marksArea(std::size_t index) const = 0;
    // Where the keyboard's tooltip for the point goes, in the view's coordinates.
    virtual QPointF tipAt(std::size_t index) const = 0;
    // The description without a chosen point.
    virtual QString summary() const = 0;

    // For new points: none chosen, without a repaint (the caller repaints everything).
    void forgetChosen() { chosen_.reset(); }
    // Sets the accessible description: the summary, and the chosen point's text.
    void describe();

    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Chooses `index` (none: nothing), repainting only around the old and the new marks.
    void choose(std::optional<std::size_t> index);

    std::optional<std::size_t> chosen_;
};

}  // namespace tallyforge::app
