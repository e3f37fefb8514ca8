// The loaded messages kept in step with the server: loads and their merge, the cached copy when the server
// cannot be reached, the chat record and presence, realtime events, sealed texts opened as their keys come,
// and the gift reveals. Part of one ConversationController, which it reads and changes.
#pragma once

#include "conversation/conversation_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <optional>

class ConversationSync {
public:
    explicit ConversationSync(ConversationController& conversation)
        : m_c(conversation) {}

    // Only messages whose ids are in heldAtStart can vanish (see ConversationController::merge).
    ConversationController::MergeOutcome merge(const ReadAnswer& answer, bool firstLoad,
                                               const QSet<QString>& heldAtStart);
    QCoro::Task<> refresh();
    QCoro::Task<> loadOlder();
    QCoro::Task<> loadInfo();
    QCoro::Task<> refreshPresence();
    QCoro::Task<> decryptPending();
    QCoro::Task<> checkGifts();
    void onIncoming(const QJsonObject& frame);
    // An own send settled (its server id, or empty when it failed): own frames held back for it go on.
    void settled(const QString& serverId);

private:
    enum class HeldUpdate { Same, Changed, Replaced };
    HeldUpdate mergeInto(Message& m, const MessageRecord& record, std::optional<QDateTime> created);
    QCoro::Task<> loadCached(QString account);
    // Whether an own send of this kind (any kind when empty) waits for its reply.
    bool sendInFlight(const QString& kind) const;
    bool isUnrevealedGift(const Message& m) const;
    void openEdited(QString id, QString enc, QString senderId);
    QCoro::Task<> openEditedTask(QString id, QString enc, QString senderId);

    ConversationController& m_c;
    bool m_decryptBusy = false;
    bool m_giftBusy = false;
    bool m_olderBusy = false;
    // Own message frames that came while own sends were in flight, by id.
    QHash<QString, QJsonObject> m_heldEchoes;
};
