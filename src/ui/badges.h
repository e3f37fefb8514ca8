// Small marks: the unread counter pill and the name line with its verified, premium, status and bot badges.
#pragma once

#include "ui/motion.h"
#include "ui/text_label.h"

#include <QString>
#include <QWidget>
#include <optional>

// The unread counter: a pill that pops in at the first unread message and shrinks away at the last.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(int count = 0, bool muted = false, QWidget* parent = nullptr);

    void setCount(int count);
    void setMuted(bool muted);
    int count() const { return m_count; }
    // The digits below 1000, "999+" from 1000 on.
    static QString textFor(int count);
    // The scale drawn now: 0 for a count below 1, else 1 (animated in between).
    double drawnScale() const { return m_scale->value(); }

    static QSizeF pillSize(const QString& text);
    static void paint(QPainter& painter, const QRectF& pill, const QString& text, bool muted, double scale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    bool m_muted;
    AnimatedValue* m_scale;
};

// A name on one row with its badges; the name gives way with an ellipsis, the badges keep their size.
class NameBadges : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool verified = false;
        bool premium = false;
        bool bot = false;
        std::optional<TextLook> style; // size 16, weight 700 when absent
        int maxLines = 1;
        QString emojiStatus;
    };

    NameBadges(const QString& name, const Options& options, QWidget* parent = nullptr);

    void setName(const QString& name);
    void setOptions(const Options& options);
    QString name() const { return m_name; }

    bool showsVerified() const { return m_options.verified; }
    // An emoji status takes the place of the premium star.
    bool showsEmojiStatus() const { return !m_options.emojiStatus.isEmpty(); }
    bool showsStar() const { return m_options.premium && !showsEmojiStatus(); }
    bool showsBot() const { return m_options.bot; }
    double badgeSize() const;
    // The width the badges take after the name.
    double badgesWidth() const;
    bool nameElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLook style() const;
    QFont nameFont() const;
    QFont statusFont() const;
    QFont chipFont() const;
    double rowHeight(double nameWidth) const;

    QString m_name;
    Options m_options;
};
