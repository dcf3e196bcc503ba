#pragma once

#include <QString>
#include <QWidget>

namespace tallyforge::ui {

// The bar's fill: completed / total clamped to 0..1, and 0 when total is 0 or less.
double gaugeFraction(int completed, int total);
// "3/13 tests".
QString gaugeCountText(int completed, int total);

// The total score over the count of finished benchmarks, and a bar of their share.
class ScoreGauge final : public QWidget {
    Q_OBJECT
public:
    explicit ScoreGauge(QWidget* parent = nullptr);

    // Redraws only when a value changed.
    void updateFromState(double score, int completed, int total);

    const QString& scoreText() const { return scoreText_; }
    const QString& countText() const { return countText_; }
    double fraction() const { return fraction_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString scoreText_;
    QString countText_;
    double fraction_ = 0;
};

}  // namespace tallyforge::ui
