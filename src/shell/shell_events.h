// The home shell's side of the realtime channel: profile refreshes, story-reaction toasts and the
// desktop notifications of new messages and reactions.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

class ShellEvents : public QObject {
    Q_OBJECT
public:
    // Listens for as long as `owner` (the home shell) lives; toasts show on the owner's window.
    explicit ShellEvents(QObject* owner);
    ~ShellEvents() override;

    // One decoded realtime frame.
    void handleFrame(const QJsonObject& event);

private:
    void onMessage(const QJsonObject& event);
    void notifyMessage(const QJsonObject& event, const std::optional<QString>& openedText);
    void onReaction(const QJsonObject& event);
    void onStoryReaction(const QJsonObject& event);

};
