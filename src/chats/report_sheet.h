// The one report sheet: reasons by what is reported (a person, a bot or a channel), a free text for
// "Другое", and the report sent with a thank-you only once the server took it.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

struct ReportKind {
    QString title;
    QStringList reasons;
};
// "person", "bot" or "channel"; any other kind: the title "Пожаловаться" and the person's reasons.
ReportKind reportKind(const QString& kind);

constexpr int kReportBarMs = 4000;

// Opens the sheet and returns at once.
void showReportSheet(QWidget* context, std::optional<QString> chatId, QString kind,
                     std::optional<QString> targetId = std::nullopt);
// The free-text dialog; the trimmed text, or nothing when cancelled.
QCoro::Task<std::optional<QString>> askReportText(QWidget* context);
