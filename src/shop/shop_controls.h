// The shop's own controls: balance chip, search field, choice chip, section header, kind tile, info
// pill, banner and collection cards, the colour reader and the loading skeletons.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AnimatedValue;
class AppTextField;
class IconButton;

namespace shop {

// A colour text: the first "#" dropped, the rest read as hexadecimal; red, green and blue from the low
// 24 bits, always opaque; the fallback when it is not a hexadecimal number.
QColor hexColour(const QString& text, const QColor& fallback);

// The crystal balance with a plus: opens the wallet.
class BalanceChip : public Pressable {
    Q_OBJECT
public:
    explicit BalanceChip(std::function<void()> onTap, QWidget* parent = nullptr);
    qint64 shownBalance() const { return m_balance; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    qint64 m_balance = 0;
};

// The text a search field edits, kept by its owner.
class SearchController : public QObject {
    Q_OBJECT
public:
    explicit SearchController(QObject* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString m_text;
};

class SearchField : public QWidget {
    Q_OBJECT
public:
    SearchField(SearchController* controller, bool readOnly, bool autofocus, std::function<void()> onTap,
                std::function<void(const QString&)> onChanged, const QString& hint,
                QWidget* parent = nullptr);

    AppTextField* field() const { return m_field; }
    // The clear button, or none without a controller.
    IconButton* clearButton() const { return m_clear; }
    bool clearShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    QPointer<SearchController> m_controller;
    std::function<void()> m_onTap;
    std::function<void(const QString&)> m_onChanged;
    AppTextField* m_field;
    IconButton* m_clear = nullptr;
};

// A choice chip: filled with the accent when selected.
class Chip : public Pressable {
    Q_OBJECT
public:
    Chip(const QString& label, bool selected, std::function<void()> onTap,
         std::optional<Glyph> icon = std::nullopt, std::optional<QColor> dot = std::nullopt,
         bool small = false, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_selected;
    std::optional<Glyph> m_icon;
    std::optional<QColor> m_dot;
    bool m_small;
    AnimatedValue* m_fill;
};

// A section's title, a subtle second line and, with a callback, the "Все" button.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, const QString& subtitle, std::function<void()> onAll = {},
                  QWidget* parent = nullptr);
    Pressable* allButton() const { return m_all; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    Pressable* m_all = nullptr;
};

// A tile of the home page: a kind, gifts or the inventory.
class KindTile : public Pressable {
    Q_OBJECT
public:
    KindTile(const QString& label, Glyph icon, std::optional<qint64> count, std::function<void()> onTap,
             QWidget* parent = nullptr);

    QColor colour() const;
    QString secondLine() const;
    // The count pill's digits; empty when none is shown.
    QString countText() const;
    bool showsArrow() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    Glyph m_icon;
    std::optional<qint64> m_count;
};

// A fact of an item: a subtle icon and a text on a faint pill.
class InfoPill : public QWidget {
    Q_OBJECT
public:
    InfoPill(Glyph icon, const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    QString m_text;
};

// A banner or collection: colours, optional picture or video, shade, time badge and texts.
class BannerCard : public QWidget {
    Q_OBJECT
public:
    explicit BannerCard(const QJsonObject& banner, QWidget* parent = nullptr);

    // The background's two colours, top left to bottom right.
    QPair<QColor, QColor> colours() const;
    // The texts over it, top to bottom: the time badge, the title, the subtitle, the count line.
    QStringList texts() const;
    QWidget* media() const { return m_media; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintTexts(QPainter& painter) const;

    QJsonObject m_banner;
    QWidget* m_media = nullptr;
    QWidget* m_text;
};

// A collection in a row: 200 wide, its banner without the subtitle.
class CollectionCard : public Pressable {
    Q_OBJECT
public:
    CollectionCard(const QJsonObject& collection, std::function<void()> onTap, QWidget* parent = nullptr);
    BannerCard* banner() const { return m_banner; }

private:
    BannerCard* m_banner;
};

// Stands for the home page while it loads.
class HomeSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit HomeSkeleton(QWidget* parent = nullptr);
};

// Stands for the item grid until its first page arrives.
class GridSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit GridSkeleton(QWidget* parent = nullptr);
};

} // namespace shop
