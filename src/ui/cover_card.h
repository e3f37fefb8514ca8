// The square profile card with round corners: the cover, its effect and shade laid over each other, the
// name row at the bottom and an optional button at the top right.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class CoverCard : public QWidget {
public:
    CoverCard(const QString& address, const QString& kind, const std::optional<QJsonObject>& effect,
              QWidget* bottomRow, QWidget* topRight = nullptr, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {360, 360}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_layers;
    QWidget* m_bottom;
    QWidget* m_topRight;
};
