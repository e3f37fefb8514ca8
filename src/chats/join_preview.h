// Joining a group or a channel by the code of an invite link: the preview sheet with one button, or
// straight into the chat for a member.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <optional>

class PrimaryButton;

// The chat to open: at once for a member, after joining otherwise; nothing when the preview failed or
// the sheet was dismissed.
QCoro::Task<std::optional<QJsonObject>> showJoinPreview(QWidget* context, QString code);

// "Группа · 3 участника", "Канал · 21 подписчик" of a preview map (a fraction of the count is dropped).
QString joinSizeLine(const QJsonObject& preview);

class _JoinBody : public QWidget {
    Q_OBJECT
public:
    // close: what the sheet is closed with (the joined chat's map).
    _JoinBody(QJsonObject preview, QString code, std::function<void(const QJsonObject&)> close,
              QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    PrimaryButton* button() const { return m_button; }
    QCoro::Task<> _join();

private:
    QJsonObject m_preview;
    QString m_code;
    std::function<void(const QJsonObject&)> m_close;
    bool m_busy = false;
    PrimaryButton* m_button = nullptr;
};
