// The help page: the way into the support chat and the frequent questions, each unfolding in place.
// The support chat and the outside browser are reached from other pages too (about, premium).
#pragma once

#include "ui/motion.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class ListRow;
class TextLabel;

// One frequent question: the question as a row, the answer below it while unfolded.
class HelpQuestionRow : public QWidget {
    Q_OBJECT
public:
    HelpQuestionRow(const QString& question, const QString& answer, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // Whether the row starts or ends its card (the tints follow the card's corners there).
    void setCardEdges(bool first, bool last);
    ListRow* header() const { return m_header; }
    TextLabel* answer() const { return m_answer; }

private:
    void clipHeader();

    ListRow* m_header;
    QWidget* m_answerBox;
    TextLabel* m_answer;
    bool m_open = false;
    bool m_first = false;
    bool m_last = false;
};

class HelpScreen : public SectionPage {
    Q_OBJECT
public:
    struct Question {
        QString question;
        QString answer;
    };
    // The eight questions in the order shown.
    static const QList<Question>& questions();

    explicit HelpScreen(QWidget* parent = nullptr);

    Pressable* supportCard() const { return m_support; }
    QList<HelpQuestionRow*> questionRows() const { return m_rows; }

private:
    Pressable* m_support;
    QList<HelpQuestionRow*> m_rows;
};

// The user's support chat: the first chat, in the server's order, that the server marks as system.
std::optional<QJsonObject> supportChatIn(const QJsonArray& chats);

// Asks the server for the chats and opens the support chat from `context`, or says in a toast why it
// cannot. Nothing is shown once `context` has gone. Completes once the chat page is on its way.
QCoro::Task<> openSupportChat(QWidget* context);

// Hands the address to the system's browser, whatever the in-app browser setting says. An address that
// does not parse, is no web address or that the system refuses is dropped without a word; true when
// the system took it.
bool launchLink(const QString& address);
