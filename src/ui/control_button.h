#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSize>
#include <QString>
#include <string>

namespace tallyforge::ui {

// A borderless button that paints its own face; a disabled one keeps its face, dimmed, and
// ignores clicks (QAbstractButton's own rule).
class FaceButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent* event) final;
    // Draws the face into rect(); the painter is already dimmed when the button is disabled.
    virtual void paintFace(QPainter& painter) = 0;
};

// Icon and title on a plain or prominent (cyan) face.
class ControlButton final : public FaceButton {
    Q_OBJECT
public:
    ControlButton(std::string icon, const QString& title, bool prominent, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The face's size for a title: padding 11 x 8 around the icon, 6 points and the title.
    static QSize faceSize(const QString& title);

private:
    void paintFace(QPainter& painter) override;

    std::string icon_;
    bool prominent_;
};

// An icon alone in a 32 x 32 square; the title is only its tooltip.
class IconButton final : public FaceButton {
    Q_OBJECT
public:
    IconButton(std::string icon, const QString& title, QColor tint, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {32, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void paintFace(QPainter& painter) override;

    std::string icon_;
    QColor tint_;
};

}  // namespace tallyforge::ui
