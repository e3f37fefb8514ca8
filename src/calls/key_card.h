// The encryption key card (the call's four check symbols, large, with what they mean) and the row of
// reactions that fly across both screens.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class AnimatedValue;

// The reactions of the row, in order; the heart carries its emoji presentation selector.
const QStringList& callReactions();

class KeyCard : public QWidget {
    Q_OBJECT
public:
    explicit KeyCard(std::function<void()> onTap, QWidget* parent = nullptr);

    void setKey(const QStringList& emoji, const QString& peerName);
    QString emojiLine() const { return m_emoji.join(QStringLiteral("  ")); }
    QString explanation() const;
    static QString title() { return QStringLiteral("Звонок защищён сквозным шифрованием"); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    QStringList m_emoji;
    QString m_peerName;
};

// One emoji of the row; grows while pressed.
class ReactionKey : public QWidget {
    Q_OBJECT
public:
    ReactionKey(const QString& emoji, std::function<void()> onTap, QWidget* parent = nullptr);
    QString emoji() const { return m_emoji; }
    double pressScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_emoji;
    std::function<void()> m_onTap;
    AnimatedValue* m_press;
};

class ReactionsRow : public QWidget {
    Q_OBJECT
public:
    explicit ReactionsRow(std::function<void(const QString&)> onReact, QWidget* parent = nullptr);
    QList<ReactionKey*> keys() const { return m_keys; }
    QSize sizeHint() const override { return {360, 60}; }

protected:
    // A tap on the panel itself is not a tap on the background.
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<ReactionKey*> m_keys;
};
