// The console's promotion codes: what each grants and how many uses are left; creating a code (typed or
// made by the server, copied at once), copying one and deleting one.
#pragma once

#include "admin/admin_list_tab.h"

#include <optional>

class PrimaryButton;

// What the new-code dialog holds, as typed.
struct PromoTerms {
    QString code;
    QString days = QStringLiteral("30");
    QString coins = QStringLiteral("0");
    QString uses = QStringLiteral("1");
};

// The request the terms make, or nothing when they grant nothing or have no use.
struct PromoRequest {
    int days = 0;
    int uses = 1;
    std::optional<QString> code;
    qint64 coins = 0;
};
std::optional<PromoRequest> promoRequestOf(const PromoTerms& terms);

class PromoTab : public AdminListTab {
    Q_OBJECT
public:
    static constexpr int kBottomRoom = 100; // the floating button does not cover the last row

    explicit PromoTab(QWidget* parent = nullptr);

    // "Premium 30 дней + 50 коинов · осталось 3".
    static QString subtitleOf(const QJsonObject& row);

    QCoro::Task<> create();
    QCoro::Task<> deleteCode(QJsonObject row);
    void copyCode(const QString& code);
    PrimaryButton* createButton() const { return m_create; }

protected:
    QCoro::Task<QJsonArray> fetch() override;
    QAbstractScrollArea* makeEmptyView() override;
    void fillList() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The dialog over the tab: the terms typed, or nothing when cancelled.
    QCoro::Task<std::optional<PromoTerms>> askTerms(PromoTerms terms);
    void placeButton();

    PrimaryButton* m_create;
};
