// A support conversation as a page: the person's messages on the left, the service's answers on the right,
// and the field that answers on behalf of the service.
#pragma once

#include "ui/motion.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class AppTextField;
class LazyList;
class Spinner;
class TextLabel;

// The filled send button; while an answer is posted it shows a white spinner and takes no taps.
class SupportSendButton : public Pressable {
    Q_OBJECT
public:
    explicit SupportSendButton(std::function<void()> onTap, QWidget* parent = nullptr);
    void setSending(bool sending);
    bool isSending() const { return m_sending; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
    Spinner* m_spinner;
    bool m_sending = false;
};

// One message: the service's on the accent gradient at the right, the person's on the card at the left.
class SupportBubble : public QWidget {
    Q_OBJECT
public:
    explicit SupportBubble(QWidget* parent = nullptr);
    void setMessage(const QJsonObject& message);

    // "📎 <kind>" for an attachment.
    static QString contentOf(const QJsonObject& message);
    bool fromService() const { return m_service; }
    QString content() const;
    QString time() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    // Where the bubble stands in a row of this width.
    QRect boxFor(int rowWidth) const;

    QWidget* m_box;
    TextLabel* m_content;
    TextLabel* m_time;
    bool m_service = false;
};

class SupportChat : public Page {
    Q_OBJECT
public:
    SupportChat(QString chatId, QString name, QWidget* parent = nullptr);

    QString chatId() const { return m_chatId; }
    QString title() const { return m_name; }
    const QList<QJsonObject>& messages() const { return m_messages; }
    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    AppTextField* field() const { return m_field; }
    LazyList* list() const { return m_list; }
    SupportSendButton* sendButton() const { return m_send; }
    // Loads that ended, whatever their outcome (tests wait on it).
    int loadsFinished() const { return m_finished; }

    // Reads the conversation and stands at its end.
    QCoro::Task<> load();
    // Posts the field's text; does nothing while an answer is being posted, so Enter pressed again
    // cannot post it twice.
    QCoro::Task<> send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startSend();
    void showMessages();
    void standAtEnd();
    void setSending(bool sending);

    QString m_chatId;
    QString m_name;
    QList<QJsonObject> m_messages;
    bool m_loading = true;
    bool m_sending = false;
    int m_finished = 0;
    Spinner* m_spinner;
    LazyList* m_list;
    AppTextField* m_field;
    SupportSendButton* m_send;
};
