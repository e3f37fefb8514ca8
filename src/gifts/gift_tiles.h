// Gifts in lists: a catalogue tile, and the owned gifts of a profile as a wall of cards in rows of three
// broken by wide legendary cards. They draw and hand taps to the caller; they never call the server.
#pragma once

#include "ui/motion.h"

#include <QJsonObject>
#include <functional>
#include <optional>

// A catalogue gift: its artwork, title and the caller's price view, an optional badge over the corner.
class GiftTile : public Pressable {
    Q_OBJECT
public:
    GiftTile(const QJsonObject& gift, QWidget* price, std::optional<QString> badge = std::nullopt,
             std::function<void()> onTap = {}, bool unavailable = false, QWidget* parent = nullptr);

    const QJsonObject& gift() const { return m_gift; }
    bool unavailable() const { return m_unavailable; }

private:
    QJsonObject m_gift;
    bool m_unavailable;
};
