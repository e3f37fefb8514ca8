// The console's page for one shop item: a new one or one of the catalogue, with its kind, media, price,
// discount, rarity, collection, edition, sale window and switches. It closes with true after a save or a
// delete; left otherwise it gives nothing and sends nothing.
#pragma once

#include "admin/admin_common.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <optional>

class AdminOutlineButton;
namespace shop {
class Chip;
}
class ListRow;
class PrimaryButton;
class ShopDateRow;
class ShopFormField;
class ShopMediaFrame;
class SwitchTile;
class TextLabel;
class UploadBar;

// The administrator's form of a shop item, as the catalogue lists it and the editor sends it.
struct AdminShopItem {
    struct Kind {
        QString key, label, hint;
    };
    static const QList<Kind>& kinds();
    // The hint of the kind; an unknown kind takes the wallpaper's.
    static QString hintOf(const QString& kind);
    struct Rarity {
        QString key, label;
    };
    static const QList<Rarity>& rarities();
    // Videos are offered for these kinds only.
    static bool allowsVideo(const QString& kind);
};

class ShopItemEditor : public SectionPage {
    Q_OBJECT
public:
    // An empty item: a new one. `collections` are the catalogue's collections, for the "Коллекция" choice.
    ShopItemEditor(QJsonObject item, QList<QJsonObject> collections, QWidget* parent = nullptr);

    bool isNew() const { return m_isNew; }
    // The collections offered under "Коллекция".
    int collectionCount() const { return int(m_collections.size()); }
    QString kind() const { return m_kind; }
    QString rarity() const { return m_rarity; }
    std::optional<QString> collection() const { return m_collection; }
    std::optional<QString> media() const { return m_media; }
    QString mediaKind() const { return m_mediaKind; }
    std::optional<QString> preview() const { return m_preview; }
    bool uploading() const { return m_uploading; }
    bool saving() const { return m_saving; }

    // The form's pieces, for a reader and for tests.
    ShopFormField* field(const QString& label) const;
    QList<shop::Chip*> kindChips() const { return m_kindChips; }
    QList<shop::Chip*> rarityChips() const { return m_rarityChips; }
    ShopMediaFrame* mediaFrame() const { return m_frame; }
    UploadBar* uploadBar() const { return m_bar; }
    AdminOutlineButton* fileButton() const { return m_fileButton; }
    AdminOutlineButton* previewButton() const { return m_previewButton; }
    ListRow* collectionRow() const { return m_collectionRow; }
    ShopDateRow* dateRow(const QString& label) const;
    SwitchTile* switchRow(const QString& title) const;
    PrimaryButton* saveButton() const { return m_save; }
    QWidget* deleteButton() const { return m_delete; }

private:
    void build();
    void refresh();
    void addDateRow(const QString& label, const QString& empty, std::optional<QDateTime>* time);
    QCoro::Task<> chooseDate(std::optional<QDateTime>* time);
    void addSwitch(const QString& title, bool* value);
    QCoro::Task<> pickCollection();
    // The file stored, or nothing once the page has said why not.
    QCoro::Task<std::optional<admin::Uploaded>> upload(bool allowVideo);
    QCoro::Task<> pickMedia();
    QCoro::Task<> pickPreview();
    QCoro::Task<> save();
    QCoro::Task<> remove();
    QJsonObject itemMap(qint64 price, qint64 discount, std::optional<qint64> supply) const;

    QJsonObject m_src;
    QList<QJsonObject> m_collections;
    bool m_isNew;
    QString m_kind, m_rarity, m_mediaKind;
    std::optional<QString> m_collection, m_media, m_preview;
    bool m_premiumFree, m_premiumOnly, m_featured, m_active;
    std::optional<QDateTime> m_from, m_until, m_discUntil;
    bool m_uploading = false;
    bool m_saving = false;

    QList<ShopFormField*> m_fields;
    QList<shop::Chip*> m_kindChips, m_rarityChips;
    QList<ShopDateRow*> m_dateRows;
    QList<SwitchTile*> m_switches;
    ShopMediaFrame* m_frame = nullptr;
    UploadBar* m_bar = nullptr;
    AdminOutlineButton* m_fileButton = nullptr;
    AdminOutlineButton* m_previewButton = nullptr;
    TextLabel* m_hint = nullptr;
    ListRow* m_collectionRow = nullptr;
    PrimaryButton* m_save = nullptr;
    QWidget* m_delete = nullptr;
};
