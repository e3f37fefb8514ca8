// The one-line text of a message wherever it is quoted: reply quotes, the pinned banner, the reply bar
// and the chat list's last message. Media kinds have a fixed text; any other kind shows its text.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

struct MessagePreviewFacts {
    QString kind;
    QString text;
    std::optional<QString> fileName;
    // The record's `extra.call` and `extra.gift` maps; empty when absent.
    QJsonObject call;
    QJsonObject gift;
    bool mine = false;
};

// "Исходящий звонок", "Пропущенный видеозвонок", "Линия занята", ... of a call map.
QString callTitleOf(const QJsonObject& call, bool mine);

// True for the kinds whose preview is a fixed text rather than the message's own text.
bool hasKindPreview(const QString& kind);

// "📷 Фото", "🎤 Голосовое", "📎 отчёт.pdf", ...; the text, bounded to a preview, for any other kind.
QString messagePreview(const MessagePreviewFacts& facts);
