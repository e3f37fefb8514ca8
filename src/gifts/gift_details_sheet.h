// The details of an owned gift with the owner's actions, and the preview shown before making it unique.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AnimController;
class AppSheet;
class GiftArt;
class GiftDetailsCopy;
class GiftSheetColumn;
class PrimaryButton;
class SmallGiftButton;
class TextLabel;
class UpgradePreviewLoader;

// Opens the details; completes with true once the sheet has closed by whatever way, so the caller
// reloads its gifts.
QCoro::Task<bool> showGiftDetails(QWidget* context, QJsonObject ownedGift);

// The details sheet's content. It is drawn again from the held record after every change.
class GiftDetails : public QWidget {
    Q_OBJECT
public:
    GiftDetails(QJsonObject owned, AppSheet* sheet, QWidget* caller, QWidget* parent = nullptr);

    const QJsonObject& record() const;
    bool isBusy() const { return m_busy; }
    bool isMine() const;
    bool isUnique() const;

    // What a person reads: the title, the rarity line, the labels of the card's rows.
    QString nameText() const;
    QString rarityText() const;
    QStringList rowLabels() const;
    // The value texts of the row with this label, joined by " ".
    QString rowText(const QString& label) const;
    PrimaryButton* upgradeButton() const { return m_upgradeButton; }
    // The owner's small buttons in their order.
    QList<SmallGiftButton*> smallButtons() const;

    QCoro::Task<> pin();
    QCoro::Task<> hide();
    QCoro::Task<> convert();
    QCoro::Task<> upgrade();

private:
    QCoro::Task<> setFlag(bool pin);
    void setBusy(bool busy);
    void failed(const QString& text);
    void rebuild();
    void scheduleRebuild();
    QWidget* infoCard(const QJsonObject& gift, const QJsonObject& type,
                      const std::optional<QJsonObject>& unique);
    QString id() const;

    AppSheet* m_sheet;
    QPointer<QWidget> m_caller;
    GiftDetailsCopy* m_copy;
    bool m_busy = false;
    bool m_rebuildQueued = false;
    GiftSheetColumn* m_column;
    QWidget* m_body = nullptr;
    TextLabel* m_name = nullptr;
    TextLabel* m_rarity = nullptr;
    QWidget* m_card = nullptr;
    PrimaryButton* m_upgradeButton = nullptr;
    QWidget* m_smallRow = nullptr;
};

// The look that comes next fades in, growing from 0.92 of its size, while the one before fades out.
class GiftLookSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 400;
    static constexpr double kGrowFrom = 0.92;

    GiftLookSwitch(const QJsonObject& type, double size, QWidget* parent = nullptr);

    void show(const std::optional<QJsonObject>& unique);
    GiftArt* current() const { return m_current; }
    GiftArt* leaving() const { return m_leaving; }
    AnimController* fade() const { return m_fade; }

    QSize sizeHint() const override { return QSize(int(m_size), int(m_size)); }

private:
    void place();

    QJsonObject m_type;
    double m_size;
    GiftArt* m_current = nullptr;
    GiftArt* m_leaving = nullptr;
    AnimController* m_fade;
};

// The preview before making a gift unique: the looks it may get, the shares, and the pay button.
// Closes its sheet with true to go ahead, with false when crystals are short (the wallet then opens).
class UpgradePreview : public QWidget {
    Q_OBJECT
public:
    UpgradePreview(QJsonObject owned, qint64 cost, AppSheet* sheet, QWidget* caller,
                   QWidget* parent = nullptr);
    ~UpgradePreview() override;

    UpgradePreviewLoader* loader() const { return m_loader; }
    GiftLookSwitch* art() const { return m_art; }
    PrimaryButton* button() const { return m_button; }
    // The chip texts of each row.
    QStringList backdropChips() const;
    QStringList patternChips() const;

private:
    void redraw();
    void press();
    void showChips();

    QJsonObject m_owned;
    qint64 m_cost;
    AppSheet* m_sheet;
    QPointer<QWidget> m_caller;
    UpgradePreviewLoader* m_loader;
    GiftLookSwitch* m_art;
    QWidget* m_chipBox;
    PrimaryButton* m_button;
    int m_shownTick = -1;
    bool m_lookShown = false;
};
