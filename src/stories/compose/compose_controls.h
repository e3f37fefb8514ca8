// The story editor's own controls: the round tools, the pill chips, the music chip, the caption box,
// the publish button and the delete target, each painted white on the dark media.
#pragma once

#include "ui/glyph.h"
#include "ui/icons.h"
#include "ui/motion.h"

#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QTextEdit;
class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

// A 46 px round button with its label under it; white with a black icon while active.
class ComposeTool : public Pressable {
    Q_OBJECT
public:
    static constexpr int kCircle = 46;
    static constexpr int kWidth = 64;

    ComposeTool(Glyph icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool active() const { return m_active; }
    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    QString m_label;
    bool m_active = false;
};

// A pill with an optional icon before the label and the premium mark after it while locked.
class ComposeChip : public Pressable {
    Q_OBJECT
public:
    static constexpr Glyph kLockMark = fill(icons::star);

    ComposeChip(const QString& label, bool selected, std::function<void()> onTap,
                std::optional<Glyph> icon = std::nullopt, bool locked = false, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    bool locked() const { return m_locked; }
    void setSelected(bool selected);
    void setLabel(const QString& label, std::optional<Glyph> icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_selected;
    std::optional<Glyph> m_icon;
    bool m_locked;
    double m_look; // 0 plain .. 1 selected, animated
    QVariantAnimation* m_fade;
};

// The chosen track: a note, the title cut to one line and a close mark; a tap removes the music.
class MusicChip : public Pressable {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 220;
    static constexpr int kHeight = 32;

    explicit MusicChip(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// The caption: a rounded translucent box of one to four lines, at most a set number of characters.
class CaptionField : public QWidget {
    Q_OBJECT
public:
    CaptionField(int maxLength, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QTextEdit* editor() const { return m_edit; }
    int lineCount() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void enforceLimit();
    int m_maxLength;
    QTextEdit* m_edit;
};

// The accent pill that publishes: the send icon and "Опубликовать", or a spinner and the status.
class PublishButton : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 50; // the pill
    static constexpr QMargins kShadowPad{16, 8, 16, 22};
    static const QString kLabel;

    explicit PublishButton(std::function<void()> onTap, QWidget* parent = nullptr);
    void setBusy(bool busy, const QString& status = {});
    bool busy() const { return m_busy; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    QString m_status;
    QTimer* m_spin;
};

// The round bin that shows while an overlay is dragged; red and larger while the finger is over it.
class DeleteTarget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCircle = 60;
    static constexpr double kGrownScale = 1.3;

    explicit DeleteTarget(QWidget* parent = nullptr);
    void setOver(bool over);
    bool over() const { return m_over; }
    double grownScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_over = false;
    double m_scale = 1;
    QVariantAnimation* m_grow;
};

// The top gradient with the close button and the audience chip.
class ComposeTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    ComposeTopBar(std::function<void()> onClose, std::function<void()> onAudience, QWidget* parent = nullptr);
    QWidget* closeButton() const { return m_close; }
    ComposeChip* audienceChip() const { return m_audience; }
    void setAudience(const QString& audience);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_close;
    ComposeChip* m_audience;
};

// The bottom gradient with the chips row over the caption and the publish button.
class ComposeBottomPanel : public QWidget {
    Q_OBJECT
public:
    ComposeBottomPanel(CaptionField* caption, PublishButton* publish, QWidget* parent = nullptr);
    // Takes ownership.
    void addChip(ComposeChip* chip);
    QList<ComposeChip*> chips() const { return m_chips; }
    int preferredHeight() const;
    void relayout();

Q_SIGNALS:
    // The caption grew or shrank: the panel wants another height.
    void heightWanted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QScrollArea* m_scroll;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QList<ComposeChip*> m_chips;
    CaptionField* m_caption;
    PublishButton* m_publish;
};
