// "Оформление": every look setting of the client on one page, with a live preview on top. Each choice is
// stored at once; premium-only choices stay visible with their mark and open the premium gate instead.
#pragma once

#include "ui/customization.h"
#include "ui/motion.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>

class AnimatedValue;
class Avatar;
class ChatBackground;
class PreviewEdge;
class Halo;
class NameBadges;
class QVBoxLayout;
class TextLabel;

// The premium mark: the filled star in gold.
constexpr QRgb kPremiumMarkGold = 0xFFFFB020;

// One card of a choice strip: a preview over a one-line label, bordered and checked while selected,
// badged while locked.
class _Choice : public Pressable {
    Q_OBJECT
public:
    static constexpr double kRadius = 18;
    static constexpr int kLabelHeight = 28;
    static constexpr int kAnimMs = 220;

    _Choice(const QString& label, int width, QWidget* preview, std::function<void()> onTap,
            QWidget* parent = nullptr);

    void setSelected(bool selected);
    void setLocked(bool locked);
    bool selected() const { return m_selected; }
    bool locked() const { return m_locked; }
    QString label() const { return m_label; }
    QWidget* preview() const { return m_preview; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Marks;
    QRectF cardRect() const;
    QRectF previewRect() const;

    QString m_label;
    int m_width;
    QWidget* m_preview;
    Marks* m_marks;
    bool m_selected = false;
    bool m_locked = false;
    AnimatedValue* m_shown; // 0 plain .. 1 selected
    Halo* m_halo;
};

// The round mark at the end of an option row: a thick accent ring while selected.
class _Radio : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 22;

    explicit _Radio(bool selected, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    AnimatedValue* m_shown;
};

// A theme mode tile or an accent dot: a control with a selected state that may be locked.
class _Mark : public Pressable {
    Q_OBJECT
public:
    using Pressable::Pressable;
    virtual void setSelected(bool selected) = 0;
    virtual void setLocked(bool) {}
    bool selected() const { return m_selected; }
    bool locked() const { return m_locked; }

protected:
    bool m_selected = false;
    bool m_locked = false;
};

// The current look in small: the own name line and two sample bubbles on the chat wallpaper.
class _LivePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 26;

    explicit _LivePreview(QWidget* parent = nullptr);
    // Reads the application state again.
    void refresh();

    NameBadges* nameLine() const { return m_name; }
    ChatBackground* background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Bubble;
    ChatBackground* m_background;
    Avatar* m_avatar;
    NameBadges* m_name;
    QList<Bubble*> m_bubbles;
    PreviewEdge* m_frame;
};

// Shows the effective page transition: "Открыть ещё раз" replaces the page by a new one on the same
// navigator, so the transition plays again.
class _TransitionDemo : public SectionPage {
    Q_OBJECT
public:
    explicit _TransitionDemo(QWidget* parent = nullptr);
    void again();
};

class AppearanceScreen : public SectionPage {
    Q_OBJECT
public:
    static constexpr QRgb kNoteAmber = 0xFFF59E0B;

    explicit AppearanceScreen(QWidget* parent = nullptr);

    // True when the option needs premium and the account has none.
    static bool _locked(const Opt& option);
    // A locked option opens the premium gate named after it; any other runs the action.
    static void _pick(QWidget* context, const Opt& option, const std::function<void()>& action);

    // Asks, then puts the look back to the defaults (theme mode and chat settings stay).
    QCoro::Task<> _reset();
    // The custom accent: the colour picker for premium, else the gate.
    QCoro::Task<> _pickCustomAccent();

    _LivePreview* livePreview() const { return m_preview; }

private:
    void build();
    // Every control shows the application state again; nothing is rebuilt.
    void refresh();
    // A captioned section; `premium` adds the mark and the word at the caption's end.
    void caption(const QString& text, bool premium = false);
    QWidget* modeRow();
    QWidget* accentCard();
    QWidget* optionStrip(const QString& name, const OptList& options, int cardWidth, double height,
                         std::function<QString()> current, std::function<QWidget*(const Opt&)> preview,
                         std::function<void(const Opt&)> tap);
    QWidget* liveStrip();
    QWidget* customFrameCard();
    QWidget* transitionCard();
    QWidget* linksCard();
    void push(QWidget* page);

    _LivePreview* m_preview = nullptr;
    TextLabel* m_note = nullptr;
    QList<std::function<void()>> m_refreshers;
};
