// Small views of the chats tab: the round header buttons, the floating new-chat button, the archive
// row, a search result row, a section caption and a spinner.
#pragma once

#include "core/chat_record.h"
#include "ui/glyph.h"
#include "ui/motion.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <functional>

class Avatar;

// A 40 px circle in the card colour with an icon; `story` draws the accent-bordered story form.
class CircleButton : public Pressable {
    Q_OBJECT
public:
    CircleButton(Glyph icon, const QString& tooltip, std::function<void()> onTap, bool story = false,
                 QWidget* parent = nullptr);
    Glyph icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    bool m_story;
};

class ComposeButton : public Pressable {
    Q_OBJECT
public:
    // Where the 58 px square sits inside the widget (the rest is its shadow).
    static constexpr int kBoxLeft = 21;
    static constexpr int kBoxTop = 14;
    explicit ComposeButton(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Архив": a grey circle with the archive icon, the first three titles and the unread sum or count.
class ArchiveRow : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    explicit ArchiveRow(QWidget* parent = nullptr);
    void setChats(const QList<ChatRecord>& archived);
    QString subtitle() const { return m_subtitle; }
    int unreadSum() const { return m_unread; }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_subtitle;
    int m_unread = 0;
    int m_count = 0;
};

// A found person or public chat: avatar, title with badges and a subtitle.
class ResultRow : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 66;
    explicit ResultRow(QWidget* parent = nullptr);
    void setPerson(const QJsonObject& person);
    void setPublicChat(const ChatRecord& chat);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Avatar* m_avatar;
    QString m_title, m_subtitle;
    bool m_verified = false, m_premium = false, m_bot = false;
};

class SectionCaption : public QWidget {
    Q_OBJECT
public:
    explicit SectionCaption(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
