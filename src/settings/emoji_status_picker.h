// The emoji shown after the account's name: a grid of choices saved on the server at once.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class AnimatedValue;

class EmojiStatusPicker : public QWidget {
    Q_OBJECT
public:
    // The choices in their order; the empty text ("none") comes first in the grid.
    static const QStringList& statuses();

    explicit EmojiStatusPicker(QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    // The value of the marked cell ("" for "none"); nothing when the status is not one of ours.
    std::optional<QString> markedStatus() const;
    // The opacity drawn now (1 at rest, moving to 0.5 while a save is under way).
    double drawnOpacity() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Cell;

    void setStatus(const QString& value);
    QCoro::Task<> save(QString value);
    void showCurrent();
    void setBusy(bool busy);

    QWidget* m_grid;
    QList<Cell*> m_cells;
    AnimatedValue* m_dim;
    bool m_busy = false;
};
