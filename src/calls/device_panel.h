// The devices panel of the call screen: the microphones with a live level bar, the sound outputs and
// the cameras, each list as it was when the panel opened, the device in use marked. It opens while the
// lists are still being read, with a row saying so.
#pragma once

#include "media/devices.h"
#include "ui/glyph.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class CallManager;
class QLabel;
class QScrollArea;
class Smoothed;

// The glass under the devices panel, the source picker and the quick replies.
void paintGlassPanel(QPainter& painter, const QRectF& area);
// A see-through scroll area over that glass holding `content`; the wheel scrolls it, no stock bars.
QScrollArea* addGlassScroll(QWidget* panel, QWidget* content);

// The microphone level as a green fill over a pale track.
struct BarPainter {
    // The fill's width; nothing is drawn at 0.5 px or less.
    static double fillWidth(double width, double level) { return width * std::clamp(level, 0.0, 1.0); }
    static void paint(QPainter& painter, const QRectF& area, double level);
};

// One device: icon, name, and a check mark while chosen.
class DeviceRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    DeviceRow(Glyph icon, const QString& text, bool chosen, std::function<void()> onTap,
              QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool chosen() const { return m_chosen; }
    bool tappable() const { return bool(m_onTap); }
    void setChosen(bool chosen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Glyph m_icon;
    QString m_text;
    bool m_chosen;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

class DevicesPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 340;

    DevicesPanel(CallManager& engine, bool listing, QList<MediaDevice> mics, QList<MediaDevice> speakers,
                 QList<MediaDevice> cameras, QWidget* parent = nullptr);

    static QString searchingText() { return QStringLiteral("Ищем устройства…"); }
    // Built while the lists were being read: it shows none of them.
    bool listing() const { return m_listing; }

    // The row's text: the label, or the fallback word and the place in the list counted from 1.
    static QString labelOf(const MediaDevice& device, int index, const QString& fallback);
    // The marked row: the first when nothing is chosen yet, else the chosen id's row, else none (-1).
    static int chosenIndex(const QList<MediaDevice>& devices, const std::optional<QString>& chosen);

    // Marks and the level caption follow the engine.
    void refresh();

    QList<DeviceRow*> rows(const QString& kind) const;
    Smoothed* levelBar() const;
    QString levelCaption() const;
    QStringList headings() const { return m_headings; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A tap on the panel itself is not a tap on the background.
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section {
        QString kind;
        QList<MediaDevice> devices;
        QList<DeviceRow*> rows;
    };
    void addHeading(const QString& text);
    void addSection(const QString& kind, const QList<MediaDevice>& devices, Glyph icon,
                    const QString& fallback, std::optional<std::pair<Glyph, QString>> emptyRow);
    std::optional<QString> chosenOf(const QString& kind) const;
    void layoutContent(int width);
    int contentHeight() const;

    CallManager& m_engine;
    bool m_listing;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QList<QWidget*> m_items; // in order, top to bottom
    QStringList m_headings;
    QList<Section> m_sections;
    Smoothed* m_bar;
    QLabel* m_caption;
};
