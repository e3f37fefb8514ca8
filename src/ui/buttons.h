// Buttons: the main action button, the round action of a profile header and a small icon button.
#pragma once

#include "ui/glyph.h"
#include "ui/motion.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>
#include <functional>
#include <optional>

class Halo;

// The indeterminate circular progress indicator: an arc that turns and breathes.
void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, double strokeWidth, qint64 ms);

// The main action of a page: 56 px high, as wide as allowed, on the accent gradient with a soft shadow.
// Without a tap action it shows at half opacity and is disabled; while loading it shows a spinner and
// ignores taps.
class PrimaryButton : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr double kShadowOffset = 8;
    static constexpr double kShadowBlur = 18;

    // How far the shadow reaches past each edge: the room a container leaves around the button so
    // that the shadow fades out instead of ending at the container's edge.
    static QMargins shadowRoom();

    explicit PrimaryButton(const QString& label, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    ~PrimaryButton() override;

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // Hides Pressable's setter: the button's action is withheld from it while loading.
    void setTapAction(std::function<void()> action);
    bool isActive() const { return bool(m_action); }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setIcon(std::optional<Glyph> icon);
    // Colours of the background gradient instead of the accent's.
    void setGradient(std::optional<QList<QColor>> colors);

    // What is drawn now: the whole button's opacity and the share of the spinner in the cross-fade.
    double drawnOpacity() const { return m_opacity->value(); }
    double spinnerShare() const { return m_spinnerShare->value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyTap();
    void updateSpinnerClock();
    QList<QColor> colors() const;

    QString m_label;
    std::function<void()> m_action;
    bool m_loading = false;
    std::optional<Glyph> m_icon;
    std::optional<QList<QColor>> m_gradient;
    AnimatedValue* m_opacity;
    AnimatedValue* m_spinnerShare;
    QTimer* m_spinnerClock = nullptr;
    qint64 m_spinnerStart = 0;
    Halo* m_halo = nullptr;
};

// One of the round actions under a profile header: a 58 px circle with an icon and a label below.
class ProfileAction : public Pressable {
    Q_OBJECT
public:
    static constexpr double kCircle = 58;

    struct Options {
        std::optional<QColor> color;
        bool danger = false;
        bool showLabel = true;
        bool primary = false;
    };
    ProfileAction(Glyph icon, const QString& label, std::function<void()> onTap, const Options& options,
                  QWidget* parent = nullptr);
    ProfileAction(Glyph icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const;
    QRectF circleRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    Glyph m_icon;
    QString m_label;
    Options m_options;
    Halo* m_halo = nullptr;
};

// A round icon button for field suffixes and toolbars; tinted on hover and press.
class IconButton : public Pressable {
    Q_OBJECT
public:
    IconButton(Glyph icon, std::function<void()> onTap, double iconSize = 20, QWidget* parent = nullptr);

    void setIcon(Glyph icon);
    Glyph icon() const { return m_icon; }
    void setColor(std::optional<QColor> color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    double m_iconSize;
    std::optional<QColor> m_color;
};
