// Gift messages and story replies in a bubble.
#pragma once

#include <QJsonObject>
#include <QWidget>
#include <functional>

class TextLabel;

// "Вы подарили", "Подарок от Quorvane", "Анонимный подарок" or "Подарок для вас".
QString giftHeading(const QJsonObject& giftMessage, bool mine);
// The note under the title: «text», or empty when the text is only blanks.
QString giftNote(const QString& text);

// The gift card: a tap opens the reveal; received gifts also link to the user's own profile.
class GiftContent : public QWidget {
    Q_OBJECT
public:
    // onProfile gets the signed-in user's id and name.
    GiftContent(const QJsonObject& giftMessage, const QString& text, bool mine,
                std::function<void(const QString&, const QString&)> onProfile, QWidget* parent = nullptr);

    QString heading() const { return m_heading; }
    QString title() const { return m_title; }
    QString rarityLine() const { return m_rarityLine; }
    QString note() const { return m_note; }
    QString openLabel() const;
    QWidget* profileLine() const { return m_profileLine; }
    // The map the reveal shows.
    QJsonObject revealMap() const;
    void reveal();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double noteHeight() const;

    QJsonObject m_message;
    QJsonObject m_gift;
    QString m_text;
    bool m_mine;
    QString m_rarity;
    QString m_heading;
    QString m_title;
    QString m_rarityLine;
    QString m_note;
    QWidget* m_profileLine = nullptr;
};

// "ответ на вашу историю" for a story of the signed-in user, else "ответ на историю <owner_name>".
QString storyReplyLine(const QJsonObject& story);

// The chip above a story reply: a tap opens the owner's stories.
class StoryReplyChip : public QWidget {
    Q_OBJECT
public:
    StoryReplyChip(const QJsonObject& story, bool mine, QWidget* parent = nullptr);
    QString ownerId() const { return m_ownerId; }
    QString line() const { return m_line; }
    QSize sizeHint() const override { return {230, 56 + 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_ownerId;
    QString m_line;
    bool m_mine;
};
