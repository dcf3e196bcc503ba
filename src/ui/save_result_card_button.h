#pragma once

#include <QAbstractButton>
#include <QSize>

namespace tallyforge::ui {

// The flat "Save Result Card" button: its own painted face, a tooltip, dimmed when disabled.
class SaveResultCardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SaveResultCardButton(QWidget* parent = nullptr);

    static QString label() { return QStringLiteral("Save Result Card"); }
    static QString toolTipText() { return QStringLiteral("Save a detailed local PNG result card."); }
    // The face's size: the label and icon with 11 px of padding beside and 8 above and below.
    static QSize faceSize();

    QSize sizeHint() const override { return faceSize(); }
    QSize minimumSizeHint() const override { return faceSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tallyforge::ui
