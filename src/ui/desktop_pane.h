// The detail pane of the wide home layout: a nested navigator beside the list column where chats and
// settings sections open. Every operation is safe without a pane (narrow layout): it then does nothing.
#pragma once

#include "ui/routes.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class Navigator;
class QWidget;

// A page moved from one navigator to another with its opener's callback, when the layout changes.
struct CarriedPage {
    QWidget* page = nullptr;
    std::function<void(const QVariant&)> onResult;
};

// Carried pages with nowhere to go: deleted, their openers told "nothing" on the next turn.
void dropCarried(QList<CarriedPage> pages);

class DesktopPane : public QObject {
    Q_OBJECT
public:
    // A settings or profile section is at most this wide.
    static constexpr int kSectionMaxWidth = 820;
    static constexpr int kForwardMs = 180;

    static DesktopPane& instance();

    // A new home shell takes the pane over: the previous shell's navigator is dropped, and the state
    // is reset after the next turn of the event loop.
    static void attach();
    // The wide layout's pane navigator (null when the layout turned narrow and the pane went away).
    static void setNavigator(Navigator* navigator);
    static Navigator* navigator();

    static void reset();
    // True when a page opened now really goes into the pane.
    static bool ready();

    // Opens a chat page; reopening the chat shown returns to it and closes what was pushed above it.
    // Opened from a page that stands in the pane (`from` inside it), the chat goes above that page, so
    // that Back returns to it rather than to the empty pane.
    static QCoro::Task<QVariant> open(QWidget* page, QString chatId, QPointer<QWidget> from = nullptr);
    // Opens a section page in place of whatever the pane shows.
    static QCoro::Task<QVariant> openSection(QWidget* page);
    // Shows a section carried over from the narrow layout with the pages that were above it, as
    // they were: nothing moves.
    static void carrySection(QList<CarriedPage> pages);
    // True for a page opened with openSection, in either layout.
    static bool isSection(const QWidget* page);
    // Back to the empty page.
    static void close();
    // The chat screen of `chatId` went away.
    static void chatClosed(const QString& chatId);

    static std::optional<QString> currentChatId() { return instance().m_chatId; }
    static bool sectionMode() { return instance().m_sectionMode; }

    // Set by the home shell on every layout pass.
    static inline bool wideActive = false;

    // The route name a pane page carries ("chat:<id>" for chats, empty for sections).
    static QString routeName(const QWidget* page);

Q_SIGNALS:
    void currentChatIdChanged();
    void sectionModeChanged(bool on);

private:
    DesktopPane() = default;
    void setChatId(std::optional<QString> id);
    void setSectionMode(bool on);
    // Pushes the page as the only page above the empty one.
    QCoro::Task<QVariant> pushAboveFirst(QWidget* page, QString name);
    void stackChanged();

    QPointer<Navigator> m_navigator;
    std::optional<QString> m_chatId;
    bool m_sectionMode = false;
    int m_generation = 0;
};

// Opens a section page in the pane when there is one, else as an ordinary page on the navigator that
// holds `context`.
QCoro::Task<QVariant> openSection(QWidget* context, QWidget* page);

// A page opened from `context` goes beside it into the pane: the context stands in the list column of
// the wide layout, where a whole page has no room.
bool opensInPane(const QWidget* context);
// A whole page (the wallet, for one): a section in the pane when opened from the list column, else pushed
// on the navigator of `context`.
QCoro::Task<QVariant> openFullPage(QWidget* context, routes::Screen screen);
