#include "gifts/gift_loaders.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "gifts/gift_record.h"
#include "ui/anim_clock.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// The map entries of a list; anything else in it, or a value that is no list, is passed over.
QList<QJsonObject> mapsIn(const QJsonValue& value) {
    QList<QJsonObject> maps;
    for (const QJsonValue& entry : value.toArray()) {
        if (entry.isObject()) maps.append(entry.toObject());
    }
    return maps;
}

// A modulo that stays in 0..n-1 for negative numbers too.
qsizetype wrapped(qint64 value, qsizetype n) {
    const qint64 r = value % n;
    return qsizetype(r < 0 ? r + n : r);
}

} // namespace

// ---------------------------------------------------------------- catalogue

GiftShopLoader::GiftShopLoader(QObject* parent)
    : QObject(parent)
    , m_balance(AppState::instance().coins()) {}

QCoro::Task<> GiftShopLoader::load() {
    QPointer<GiftShopLoader> self(this);
    auto reply = co_await attempt(Api::giftCatalog());
    if (!self || !m_open) co_return;
    if (!reply) {
        // What was shown stays: the error takes the catalogue's place until a load succeeds.
        m_error = reply.error();
        Q_EMIT changed();
        co_return;
    }
    m_gifts = mapsIn(reply->value(QLatin1String("gifts")));
    // The sheet's own figure: the app's balance is the wallet's business.
    if (const std::optional<qint64> balance = giftAmount(reply->value(QLatin1String("balance"))))
        m_balance = *balance;
    m_error.reset();
    Q_EMIT changed();
}

void GiftShopLoader::close() {
    m_open = false;
}

// ---------------------------------------------------------------- details copy

GiftDetailsCopy::GiftDetailsCopy(QJsonObject opening, QObject* parent)
    : QObject(parent)
    , m_opening(std::move(opening)) {}

const QJsonObject& GiftDetailsCopy::record() const {
    if (!m_copy) m_copy = m_opening;
    return *m_copy;
}

void GiftDetailsCopy::merge(const QJsonObject& reply) {
    QJsonObject merged = record();
    for (auto it = reply.begin(); it != reply.end(); ++it)
        merged.insert(it.key(), it.value());
    m_copy = std::move(merged);
    Q_EMIT changed();
}

void GiftDetailsCopy::replace(const QJsonObject& record) {
    m_copy = record;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- upgrade preview

UpgradePreviewLoader::UpgradePreviewLoader(QObject* parent)
    : QObject(parent) {}

QCoro::Task<> UpgradePreviewLoader::open() {
    if (m_open) return nothing();
    m_open = true;
    ++m_run;
    m_due = AnimClock::instance().nowMs();
    arm();
    return fetch();
}

void UpgradePreviewLoader::close() {
    m_open = false;
}

QCoro::Task<> UpgradePreviewLoader::fetch() {
    QPointer<UpgradePreviewLoader> self(this);
    auto reply = co_await attempt(Api::giftUpgradeInfo());
    // Without the looks the sheet simply offers no preview: nothing to tell.
    if (!self || !m_open || !reply) co_return;
    m_info = reply.take();
    Q_EMIT changed();
}

void UpgradePreviewLoader::arm() {
    const int run = m_run;
    // Counted from when the tick was due, not from the frame that ran it, so the steps do not drift; after
    // a stall (the window was away) it starts afresh instead of catching up in a burst.
    AnimClock& clock = AnimClock::instance();
    const qint64 now = clock.nowMs();
    m_due += kTickMs;
    if (m_due <= now) m_due = now + kTickMs;
    clock.after(int(m_due - now), this, [this, run] {
        if (!m_open || run != m_run) return;
        ++m_tick;
        Q_EMIT changed();
        arm();
    });
}

std::optional<QJsonObject> UpgradePreviewLoader::uniqueAt(qint64 tick) const {
    if (!m_info) return std::nullopt;
    const QList<QJsonObject> backdrops = mapsIn(m_info->value(QLatin1String("backdrops")));
    const QList<QJsonObject> patterns = mapsIn(m_info->value(QLatin1String("patterns")));
    if (backdrops.isEmpty() || patterns.isEmpty()) return std::nullopt;
    return QJsonObject{{QStringLiteral("backdrop"), backdrops.at(wrapped(tick, backdrops.size()))},
                       {QStringLiteral("pattern"), patterns.at(wrapped(3 * tick, patterns.size()))}};
}
