// Whole-area states and strips: the empty-screen placeholder, the loading skeleton of a list and the
// strip of choice cards that wraps when wide and scrolls sideways when narrow.
#pragma once

#include "ui/glyph.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class FadeSlideIn;
class QScrollArea;
class QVariantAnimation;
class TextLabel;

// A centred placeholder: the mascot (or the icon in a soft accent circle), a title, a subtitle and an
// action; it fades in and scrolls when the window is too small for it.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString subtitle;
        QWidget* action = nullptr; // taken over
        QString mascot;            // a mascot picture instead of the icon circle
    };

    EmptyState(Glyph icon, const QString& title, QWidget* parent = nullptr);
    EmptyState(Glyph icon, const QString& title, const Options& options, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    // The column with the picture, the texts and the action.
    QWidget* column() const { return m_column; }
    FadeSlideIn* entrance() const { return m_entrance; }
    QScrollArea* scrollArea() const { return m_scroll; }
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* subtitleLabel() const { return m_subtitle; }

private:
    QScrollArea* m_scroll = nullptr;
    FadeSlideIn* m_entrance = nullptr;
    QWidget* m_column = nullptr;
    TextLabel* m_title = nullptr;
    TextLabel* m_subtitle = nullptr;
};

// Placeholder rows while a list loads: a rounded square and two text bars per row, pulsing.
class ListSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    explicit ListSkeleton(int rows, QWidget* parent = nullptr);

    int rowCount() const { return m_rows; }
    // The blocks of row i: the square, the upper bar and the lower bar (in the row's coordinates).
    static QList<QRectF> rowBlocks(int i);
    bool running() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rows;
    double m_value = 0;
    QVariantAnimation* m_animation = nullptr;
};

// A row of choice cards: from 560 px of width they wrap onto lines, narrower they scroll sideways.
class ChoiceStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWrapWidth = 560;
    using Builder = std::function<QWidget*(int index)>;

    ChoiceStrip(double height, int count, Builder builder, double spacing = 10, QWidget* parent = nullptr);

    bool isWrapping() const { return width() >= kWrapWidth; }
    const QList<QWidget*>& items() const { return m_items; }
    double scrollOffset() const { return m_offset; }
    double maxScrollOffset() const;
    void setScrollOffset(double offset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QList<QRectF> placeItems(double width, double* height) const;
    double itemWidth(QWidget* item) const;
    void relayout();

    double m_height;
    double m_spacing;
    QList<QWidget*> m_items;
    double m_offset = 0;
};
