// The small states the gift sheets keep: the catalogue with the balance shown beside it, the working copy
// of an owned gift, and the make-unique preview with its slow clock. No widgets: the sheets draw them.
// Each lives as long as its sheet; an answer that comes after the sheet closed is dropped.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The catalogue sheet's state: the gift types on sale, the crystals the header shows, the last failure.
class GiftShopLoader : public QObject {
    Q_OBJECT
public:
    // The balance starts from the signed-in user's crystals.
    explicit GiftShopLoader(QObject* parent = nullptr);

    // Nothing until the first load succeeds.
    const std::optional<QList<QJsonObject>>& gifts() const { return m_gifts; }
    qint64 balance() const { return m_balance; }
    // The text of the last failed load; cleared by one that succeeds.
    const std::optional<QString>& error() const { return m_error; }
    bool isOpen() const { return m_open; }

    // Run when the sheet opens and whenever the person comes back from the wallet.
    QCoro::Task<> load();
    // The sheet went away: answers still on their way change nothing.
    void close();

Q_SIGNALS:
    void changed();

private:
    std::optional<QList<QJsonObject>> m_gifts;
    qint64 m_balance = 0;
    std::optional<QString> m_error;
    bool m_open = true;
};

// The details sheet's working copy of an owned gift: the record the sheet opened with until the first
// answer of an action lands in it.
class GiftDetailsCopy : public QObject {
    Q_OBJECT
public:
    explicit GiftDetailsCopy(QJsonObject opening, QObject* parent = nullptr);

    // The copy, taken from the opening record the first time it is read.
    const QJsonObject& record() const;
    // Hide and pin answers: each key of `reply` replaces the copy's, keys the reply lacks stay.
    void merge(const QJsonObject& reply);
    // Upgrade answers bring the whole record.
    void replace(const QJsonObject& record);

Q_SIGNALS:
    void changed();

private:
    QJsonObject m_opening;
    mutable std::optional<QJsonObject> m_copy;
};

// The make-unique preview: the looks a gift may get, and a tick every 900 ms that walks through them.
class UpgradePreviewLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 900;

    explicit UpgradePreviewLoader(QObject* parent = nullptr);

    // The server's `backdrops` and `patterns`; nothing until they come (or when asking failed).
    const std::optional<QJsonObject>& info() const { return m_info; }
    int tick() const { return m_tick; }
    bool isOpen() const { return m_open; }

    // Asks for the looks and starts the clock (on the shared animation clock); once. The task ends when the
    // answer has been dealt with; the sheet need not wait for it.
    QCoro::Task<> open();
    // Stops the clock at its next tick; an answer after this is dropped.
    void close();

    // The look shown at `tick`: backdrop tick mod n and pattern 3·tick mod m, while both lists have entries.
    std::optional<QJsonObject> uniqueAt(qint64 tick) const;
    std::optional<QJsonObject> unique() const { return uniqueAt(m_tick); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> fetch();
    void arm();

    std::optional<QJsonObject> m_info;
    int m_tick = 0;
    bool m_open = false;
    // Each opening's clock carries its number, so a clock of an earlier opening never ticks again.
    int m_run = 0;
    qint64 m_due = 0;
};
