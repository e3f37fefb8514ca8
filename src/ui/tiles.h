// Settings-style rows and their containers: the section label, the section card with its dividers,
// the settings row, the switch row, the information row and the action-sheet row.
#pragma once

#include "ui/icon_tile.h"
#include "ui/motion.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class Halo;
class TextBox;

// The on/off switch of the switch rows. It shows its value and reports flips; the owner sets the value.
// Pressed, its knob grows instead of the switch shrinking.
class ToggleSwitch : public Pressable {
    Q_OBJECT
public:
    explicit ToggleSwitch(bool value = false, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    QSize sizeHint() const override { return {52, 32}; }

Q_SIGNALS:
    // The value a flip asks for (the opposite of the one shown).
    void flipped(bool requested);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_value;
    AnimatedValue* m_position; // 0 off .. 1 on
};

// A list row: an icon plate, a title (text or a control), a subtitle, and a trailing control or chevron.
// Hover and press tint the row; a row without a tap action does not react.
class ListRow : public Pressable {
    Q_OBJECT
public:
    explicit ListRow(QWidget* parent = nullptr);
    ~ListRow() override;

    void setLeading(std::optional<IconPlate> plate);
    void setTitle(const QString& title);
    void setTitleWidget(QWidget* widget); // takes ownership; replaces the title text
    void setSubtitle(const QString& subtitle);
    void setTrailing(QWidget* widget); // takes ownership
    void setChevron(bool chevron);
    void setDanger(bool danger);
    void setTitleFont(double size, int weight);
    void setSubtitleFont(double size, int maxLines);
    void setPadding(int horizontal, int vertical);
    // The card it sits in rounds these corners; hover and press tints keep inside them.
    void setClipCorners(const Corners& corners);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QWidget* trailing() const { return m_trailing; }
    QWidget* titleWidget() const { return m_titleWidget; }
    bool showsChevron() const;
    QRectF plateRect() const;
    QRectF titleRect() const;
    QRectF subtitleRect() const;
    bool titleElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layout {
        QRectF plate, title, subtitle, trailing, chevron;
        double height = 0;
    };
    // The boxes of the texts come out too when asked for, so a paint lays the texts out once.
    Layout layoutFor(double width, TextBox* titleText = nullptr, TextBox* subtitleText = nullptr) const;
    TextBox titleBox(double width) const;
    TextBox subtitleBox(double width) const;
    double textLeft() const;
    double trailingWidth() const;
    // Deletes the widget in the slot and puts the new one there, shown on the row.
    void replaceChild(QWidget*& slot, QWidget* widget);
    void relayout();

    std::optional<IconPlate> m_plate;
    QString m_title, m_subtitle;
    QWidget* m_titleWidget = nullptr;
    QWidget* m_trailing = nullptr;
    bool m_chevron = false;
    bool m_danger = false;
    double m_titleSize = 15, m_subtitleSize = 13;
    int m_titleWeight = 600, m_subtitleLines = 2;
    int m_hPad = 14, m_vPad = 2;
    Corners m_clip;
    Halo* m_halo = nullptr;
};

class SettingsTile : public ListRow {
    Q_OBJECT
public:
    SettingsTile(Glyph icon, const QString& title, QWidget* parent = nullptr);
    struct Options {
        QString subtitle;
        QWidget* trailing = nullptr;
        std::function<void()> onTap;
        bool danger = false;
        std::optional<QColor> plateColor;
        bool chevron = true;
    };
    SettingsTile(Glyph icon, const QString& title, const Options& options, QWidget* parent = nullptr);
};

class SwitchTile : public ListRow {
    Q_OBJECT
public:
    SwitchTile(Glyph icon, const QString& title, const QString& subtitle, bool value,
               std::function<void(bool)> onChange, QWidget* parent = nullptr);

    // Shows a value; flips only ask for the new value through the change action.
    void setValue(bool value);
    bool value() const;
    ToggleSwitch* toggle() const { return m_switch; }

private:
    ToggleSwitch* m_switch;
    std::function<void(bool)> m_onChange;
};

class InfoTile : public ListRow {
    Q_OBJECT
public:
    // value: shown as the title (15.5 px, weight 600 unless the control sets its own look).
    InfoTile(Glyph icon, QWidget* value, const QString& caption, std::function<void()> onTap = {},
             QWidget* trailing = nullptr, QWidget* parent = nullptr);
    InfoTile(Glyph icon, const QString& value, const QString& caption, std::function<void()> onTap = {},
             QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

// The row of an action sheet.
class SheetItem : public ListRow {
    Q_OBJECT
public:
    SheetItem(Glyph icon, const QString& title, std::function<void()> onTap, bool danger = false,
              const QString& subtitle = {}, QWidget* parent = nullptr);
};

// Upper-cased caption above a section card.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QString m_text;
};

// Rows on the card colour with rounded corners and a hairline between neighbouring rows.
class SectionCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 26;
    static constexpr int kDividerInset = 64;

    explicit SectionCard(const QList<QWidget*>& rows = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    QList<QWidget*> rows() const;
    // Where the dividers are drawn, in the card's coordinates.
    QList<QRectF> dividerRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateClips();
    QList<QPointer<QWidget>> m_rows;
};
