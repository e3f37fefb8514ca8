// The page on which an administrator makes a gift type or changes one: a live preview, texts, picture,
// rarity, looks, colours, price and edition, the sale window, the on/off switch and the identifier; Save,
// and for an existing gift Delete (only a withdrawal from sale once somebody bought it). The page closes
// with true after a change on the server, so the catalogue reads its list again.
#pragma once

#include "admin/gift_editor_presets.h"
#include "ui/page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <optional>

class AppTextField;
class GiftArt;
class IconButton;
class PrimaryButton;
class QVBoxLayout;
class SwitchTile;
class UploadBar;

class GiftEditorScreen : public Page {
    Q_OBJECT
public:
    // The rarity keys in tile order.
    static const QStringList& rarityKeys();
    // The caption under a rarity's tile.
    static QString rarityCaption(const QString& rarity);

    explicit GiftEditorScreen(std::optional<QJsonObject> gift, QWidget* parent = nullptr);
    ~GiftEditorScreen() override;

    // The clock the holiday windows and quick date chips read (tests set their own).
    void setClock(std::function<QDateTime()> now);

    bool isNew() const { return m_isNew; }
    // The map the preview, the picture row and the backdrop tiles draw.
    QJsonObject preview() const;
    // Copies bought so far: 0 for a new gift.
    qint64 sold() const;
    // The body Save sends.
    QJsonObject body() const;

    void setRarity(const QString& rarity);
    void applyHoliday(const GiftHoliday& holiday);
    void setBackdrop(const QString& key);
    void setEffect(const QString& key);
    void setMotion(const QString& key);
    void setColors(const std::optional<QStringList>& colors);
    void setLimited(bool limited);
    void setActive(bool active);
    void setSaleFrom(std::optional<QDateTime> time);
    void setSaleUntil(std::optional<QDateTime> time);
    void setImage(std::optional<QString> image);
    void setRemoveBg(bool remove) { m_removeBg = remove; }

    QCoro::Task<> save();
    QCoro::Task<> remove();
    // Back: closes the page, after asking when something differs from what it opened with.
    QCoro::Task<> leave();
    QCoro::Task<> pickImage();
    QCoro::Task<> cutExisting();
    // The date, then the time: the local time picked, or none when either was cancelled.
    QCoro::Task<std::optional<QDateTime>> pickDateTime(std::optional<QDateTime> initial);

    // What the page holds, for its readers and tests.
    const QString& rarity() const { return m_rarity; }
    const QString& backdrop() const { return m_bg; }
    const QString& effect() const { return m_fx; }
    const QString& motion() const { return m_anim; }
    const std::optional<QStringList>& colors() const { return m_colors; }
    const std::optional<QDateTime>& saleFrom() const { return m_from; }
    const std::optional<QDateTime>& saleUntil() const { return m_until; }
    const std::optional<QString>& image() const { return m_image; }
    bool limited() const { return m_limited; }
    bool active() const { return m_active; }
    bool styleTouched() const { return m_styleTouched; }
    bool uploading() const { return m_uploading; }
    // A save or delete request runs: neither starts another.
    bool busy() const { return m_busy; }

    AppTextField* titleField() const { return m_title; }
    AppTextField* emojiField() const { return m_emoji; }
    AppTextField* idField() const { return m_id; }
    AppTextField* priceField() const { return m_price; }
    AppTextField* supplyField() const { return m_supply; }
    AppTextField* symbolField() const { return m_symbol; }
    PrimaryButton* saveButton() const { return m_save; }
    IconButton* deleteButton() const { return m_delete; }
    GiftArt* previewArt() const { return m_previewArt; }
    UploadBar* uploadBar() const { return m_uploadBar; }

private:
    void build();
    QWidget* buildPreview();
    QWidget* buildPictureRow();
    QWidget* buildBackdrops();
    QWidget* buildPriceCard();
    QWidget* buildSaleCard();
    QWidget* buildIdSection();
    QWidget* choiceWrap(const QList<GiftStyleOpt>& options, const QString& current,
                        std::function<void(const QString&)> pick);
    QWidget* dateRow(const QString& label, const std::optional<QDateTime>& value,
                     std::function<void(std::optional<QDateTime>)> change, bool end);
    // Brings every part that shows a field up to date.
    void refresh();
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

    std::optional<QJsonObject> m_gift;
    bool m_isNew;
    QJsonObject m_opened; // the body as the page opened, to tell edits apart
    std::function<QDateTime()> m_now;

    QString m_rarity;
    bool m_limited;
    std::optional<QString> m_image;
    std::optional<QStringList> m_colors;
    std::optional<QDateTime> m_from, m_until;
    bool m_active;
    QString m_bg, m_fx, m_anim;
    bool m_styleTouched = false;
    bool m_removeBg = true;
    bool m_uploading = false;
    bool m_busy = false;

    AppTextField* m_title = nullptr;
    AppTextField* m_emoji = nullptr;
    AppTextField* m_id = nullptr;
    AppTextField* m_price = nullptr;
    AppTextField* m_supply = nullptr;
    AppTextField* m_symbol = nullptr;
    PrimaryButton* m_save = nullptr;
    IconButton* m_delete = nullptr;
    GiftArt* m_previewArt = nullptr;
    UploadBar* m_uploadBar = nullptr;
    SwitchTile* m_limitedTile = nullptr;
    SwitchTile* m_activeTile = nullptr;
    QWidget* m_previewTexts = nullptr;
    QWidget* m_pictureBox = nullptr;
    QWidget* m_rarityBox = nullptr;
    QWidget* m_effectBox = nullptr;
    QWidget* m_motionBox = nullptr;
    QWidget* m_colorSection = nullptr;
    QWidget* m_colorBox = nullptr;
    QWidget* m_saleBox = nullptr;
    QList<QWidget*> m_backdropTiles;
};
