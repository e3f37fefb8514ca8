/*
 * Edits one shop item as a form and sends it to the server. The constructor reads the item's map
 * into members, build() makes the widgets once, and refresh() brings chips, media, dates,
 * collection and buttons in line with the members after a change. Text fields keep their own text,
 * which is read when save() checks the form and itemMap() assembles what is sent. Pickers, uploads
 * and requests are coroutines, so they check that the page still exists after a wait before they
 * touch it. Only one upload runs at a time, and saving is refused meanwhile.
 */
#include "admin/shop_item_editor.h"

#include "admin/admin_common.h"
#include "admin/admin_shop_dates.h"
#include "admin/admin_shop_form.h"
#include "admin/stats_tab.h"
#include "admin/upload_bar.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "shop/shop_controls.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/wrap_row.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QVBoxLayout>

// ---------------------------------------------------------------- the item's form

const QList<AdminShopItem::Kind>& AdminShopItem::kinds() {
    // The order matters twice: refresh() matches chips to kinds by index, and hintOf() falls back
    // to the last entry, so a kind added after the wallpaper would change the hint of unknown
    // kinds. The keys are what the item's map carries; the labels are only shown.
    static const QList<Kind> list = {
        {QStringLiteral("cover"), QStringLiteral("Обложка"),
         QStringLiteral("Квадрат 1:1. Видео mp4 до ~10 с (по кругу, без звука) или картинка")},
        {QStringLiteral("frame"), QStringLiteral("Рамка"),
         QStringLiteral("PNG/WebP 1:1 с прозрачностью. Дырка под аватар ≈ 71% ширины")},
        {QStringLiteral("effect"), QStringLiteral("Анимация"),
         QStringLiteral("Анимированный WebP/GIF с прозрачностью — рисуется поверх шапки профиля")},
        {QStringLiteral("wallpaper"), QStringLiteral("Обои"),
         QStringLiteral("Вертикаль 9:16. Картинка или видео mp4")},
    };
    return list;
}

QString AdminShopItem::hintOf(const QString& kind) {
    for (const Kind& entry : kinds())
        if (entry.key == kind) return entry.hint;
    return kinds().last().hint;
}

const QList<AdminShopItem::Rarity>& AdminShopItem::rarities() {
    // build() makes the chips in this order and refresh() reads the list by the same index, so
    // both must keep walking this one list.
    static const QList<Rarity> list = {
        {QStringLiteral("common"), QStringLiteral("Обычный")},
        {QStringLiteral("rare"), QStringLiteral("Редкий")},
        {QStringLiteral("epic"), QStringLiteral("Эпический")},
        {QStringLiteral("legendary"), QStringLiteral("Легендарный")},
    };
    return list;
}

bool AdminShopItem::allowsVideo(const QString& kind) {
    return kind == QLatin1String("cover") || kind == QLatin1String("wallpaper");
}

namespace {

// A short field of the map (a kind, a rarity), cut to a name's length; `fallback` when it is no text.
QString shopItemWord(const QJsonObject& map, const char* key, const QString& fallback) {
    return textbounds::bounded(records::textOr(map, key, fallback), textbounds::kName);
}

// Nothing for an empty text: the item has no such id or address.
std::optional<QString> presentText(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A number of the map as its field shows it; an absent or non-numeric value shows `fallback`.
QString shopItemNumberText(const QJsonObject& map, const char* key, const QString& fallback) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isDouble() ? QString::number(records::wholeNumberOf(value)) : fallback;
}

// An explicit null keeps the key in the map, so a cleared collection or a missing file is sent as
// cleared instead of being left out.
QJsonValue shopItemOrNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// Serves both as the visible caption and as the key by which itemMap() and save() find the field.
const QString kIdLabel = QStringLiteral("id (необязательно)");

TextLabel* shopItemCaption(const QString& text) {
    return new TextLabel(text, TextLook{.size = 13, .weight = 600, .role = TextRole::Subtle});
}

} // namespace

// ---------------------------------------------------------------- page

ShopItemEditor::ShopItemEditor(QJsonObject item, QList<QJsonObject> collections, QWidget* parent)
    : SectionPage(item.isEmpty() ? QStringLiteral("Новый товар") : QStringLiteral("Товар"), parent)
    , m_src(std::move(item))
    , m_collections(std::move(collections))
    , m_isNew(m_src.isEmpty())
    , m_kind(shopItemWord(m_src, "kind", QStringLiteral("cover")))
    , m_rarity(shopItemWord(m_src, "rarity", QStringLiteral("common")))
    , m_mediaKind(shopItemWord(m_src, "media_kind", QStringLiteral("image")))
    , m_collection(presentText(admin::idOf(m_src, "collection")))
    , m_media(presentText(admin::linkOf(m_src, "media_url")))
    , m_preview(presentText(admin::linkOf(m_src, "preview_url")))
    , m_premiumFree(admin::flag(m_src, "premium_free"))
    , m_premiumOnly(admin::flag(m_src, "premium_only"))
    , m_featured(admin::flag(m_src, "featured"))
    , m_active(m_src.value(QLatin1String("active")) != QJsonValue(false))
    , m_from(admin_shop::parse(m_src.value(QLatin1String("sale_from"))))
    , m_until(admin_shop::parse(m_src.value(QLatin1String("sale_until"))))
    , m_discUntil(admin_shop::parse(m_src.value(QLatin1String("discount_until")))) {
    // The members are filled by now. `active` counts as on unless the map holds false, so a new
    // item, whose map is empty, starts switched on. build() must come before refresh(), which uses
    // the widgets without checking them for null.
    setObjectName(QStringLiteral("shopItemEditor"));
    build();
    refresh();
}

// Fields are found by their visible caption, so the texts used in save() and itemMap() must match
// those in build() letter for letter. Changing a caption in one place breaks the lookup. The id
// field exists for a new item only, and callers must ask for it only then.
ShopFormField* ShopItemEditor::field(const QString& label) const {
    return shopFormRow(m_fields, label, &ShopFormField::label);
}

ShopDateRow* ShopItemEditor::dateRow(const QString& label) const {
    return shopFormRow(m_dateRows, label, &ShopDateRow::title);
}

SwitchTile* ShopItemEditor::switchRow(const QString& title) const {
    return shopFormRow(m_switches, title, &SwitchTile::title);
}

// Runs once, from the constructor, and adds the widgets in the order they stand on the page. Texts
// and states that depend on the members are left blank or at a default here, for refresh() to set.
void ShopItemEditor::build() {
    QPointer self(this);
    // There is nothing to delete for a new item, so m_delete stays null and deleteButton() returns
    // null.
    if (!m_isNew) {
        auto* trash = new IconButton(bold(icons::trash), [self] {
            if (self) fireAndForget(self->remove());
        });
        trash->setObjectName(QStringLiteral("deleteItem"));
        m_delete = trash;
        addBarAction(trash);
    }

    QList<QWidget*> kindChips;
    for (const AdminShopItem::Kind& entry : AdminShopItem::kinds()) {
        const QString key = entry.key;
        // Stays empty for an existing item: its chips show the kind but cannot change it. The kind
        // of a new item can be changed until it is saved.
        std::function<void()> choose;
        if (m_isNew)
            choose = [self, key] {
                if (!self) return;
                self->m_kind = key;
                self->refresh();
            };
        auto* chip = new shop::Chip(entry.label, false, choose);
        chip->resize(chip->sizeHint());
        m_kindChips.append(chip);
        kindChips.append(chip);
    }
    add(new WrapRow(kindChips, 8, nullptr, WrapRow::Align::Start));
    addSpace(14);

    m_frame = new ShopMediaFrame(1.4);
    add(m_frame);
    addSpace(10);
    m_bar = new UploadBar;
    add(m_bar);
    addSpace(10);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    m_fileButton = new AdminOutlineButton(bold(icons::uploadSimple), QString(), [self] {
        if (self) fireAndForget(self->pickMedia());
    });
    m_fileButton->setObjectName(QStringLiteral("fileButton"));
    m_previewButton = new AdminOutlineButton(bold(icons::image), QString(), [self] {
        if (self) fireAndForget(self->pickPreview());
    });
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    buttonRow->addWidget(m_fileButton, 1);
    buttonRow->addWidget(m_previewButton, 1);
    add(buttons);
    addSpace(8);
    m_hint = new TextLabel(QString(), TextLook{.size = 12.5, .role = TextRole::Subtle, .height = 1.3});
    add(m_hint);
    addSpace(14);

    // Adding to the page alone is not enough: field() searches m_fields, so a field missing from
    // that list could not be read back.
    auto addField = [this](ShopFormField* f) {
        m_fields.append(f);
        add(f);
        return f;
    };
    // The id can be chosen only at creation. Later saves take it from the source map and pass it
    // beside the form's values.
    if (m_isNew)
        addField(new ShopFormField(kIdLabel, QString(), QStringLiteral("cv_hw_moon — латиница, цифры, _")));
    addField(
        new ShopFormField(QStringLiteral("Название"), records::textOf(m_src, "title", textbounds::kName)));
    addField(new ShopFormField(QStringLiteral("Описание"),
                               records::textOf(m_src, "description", textbounds::kBody), {}, 3));
    auto* prices = new QWidget;
    auto* priceRow = new QHBoxLayout(prices);
    priceRow->setContentsMargins(0, 0, 0, 0);
    priceRow->setSpacing(10);
    // These two share one row, so they skip addField(), which would add them to the page one under
    // the other, and are listed in m_fields by hand. A new item starts with a price of 100 and a
    // discount of 0.
    for (ShopFormField* f : {new ShopFormField(QStringLiteral("Цена (0 — бесплатно)"),
                                               shopItemNumberText(m_src, "price", QStringLiteral("100")), {},
                                               1, KeyboardKind::Number),
                             new ShopFormField(QStringLiteral("Скидка %"),
                                               shopItemNumberText(m_src, "discount", QStringLiteral("0")), {},
                                               1, KeyboardKind::Number)}) {
        m_fields.append(f);
        priceRow->addWidget(f, 1);
    }
    add(prices);
    // The first date row made, hence m_dateRows[0] in refresh(); the start and the end of the sale
    // follow as 1 and 2. Moving one of these calls means changing the indexes there too.
    addDateRow(QStringLiteral("Скидка до"), QStringLiteral("без срока"), &m_discUntil);
    addSpace(10);
    addField(new ShopFormField(QStringLiteral("Теги для поиска"),
                               records::textOf(m_src, "tags", textbounds::kName),
                               QStringLiteral("ночь луна хэллоуин неон")));

    add(shopItemCaption(QStringLiteral("Редкость")));
    addSpace(6);
    QList<QWidget*> rarityChips;
    for (const AdminShopItem::Rarity& entry : AdminShopItem::rarities()) {
        const QString key = entry.key;
        // Unlike the kind, the rarity can be changed on an existing item as well, so these chips
        // have an action in both cases.
        auto* chip = new shop::Chip(entry.label, false, [self, key] {
            if (!self) return;
            self->m_rarity = key;
            self->refresh();
        });
        chip->resize(chip->sizeHint());
        m_rarityChips.append(chip);
        rarityChips.append(chip);
    }
    add(new WrapRow(rarityChips, 8, nullptr, WrapRow::Align::Start));
    addSpace(12);

    m_collectionRow = new ListRow;
    m_collectionRow->setObjectName(QStringLiteral("collectionRow"));
    m_collectionRow->setTitle(QStringLiteral("Коллекция"));
    m_collectionRow->setChevron(true);
    m_collectionRow->setPadding(4, 6);
    m_collectionRow->setTapAction([self] {
        if (self) fireAndForget(self->pickCollection());
    });
    add(m_collectionRow);
    addSpace(10);

    // An item without a numeric supply shows a blank field, which the caption explains as no
    // limit; a 0 here would read as an edition of none.
    const QJsonValue supply = m_src.value(QLatin1String("supply"));
    addField(
        new ShopFormField(QStringLiteral("Тираж (пусто — без лимита)"),
                          supply.isDouble() ? QString::number(records::wholeNumberOf(supply)) : QString(), {},
                          1, KeyboardKind::Number));
    addDateRow(QStringLiteral("Начало продажи"), QStringLiteral("сразу"), &m_from);
    addDateRow(QStringLiteral("Конец продажи"), QStringLiteral("без срока"), &m_until);
    addSpace(6);
    // The switches receive the addresses of members and write straight into them, so itemMap()
    // needs no lookup of the switch rows.
    addSwitch(QStringLiteral("Бесплатно с Premium"), &m_premiumFree);
    addSwitch(QStringLiteral("Только для Premium"), &m_premiumOnly);
    addSwitch(QStringLiteral("Хит (в подборке на главной)"), &m_featured);
    addSwitch(QStringLiteral("Включён"), &m_active);
    addSpace(10);
    addField(new ShopFormField(QStringLiteral("Порядок (меньше — выше)"),
                               shopItemNumberText(m_src, "sort", QStringLiteral("0")), {}, 1,
                               KeyboardKind::Number));
    addSpace(6);
    m_save = new PrimaryButton(QStringLiteral("Сохранить"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    add(m_save);
    addSpace(admin::toastClearance());
}

// `time` must point to a member of this page, since the connections keep the pointer for as long
// as the row can send signals. The row only reports what was tapped; the value lives in the
// member, and refresh() hands it back to the row.
void ShopItemEditor::addDateRow(const QString& label, const QString& empty, std::optional<QDateTime>* time) {
    auto* row = new ShopDateRow(label, empty, true);
    m_dateRows.append(row);
    connect(row, &ShopDateRow::cleared, this, [this, time] {
        *time = std::nullopt;
        refresh();
    });
    connect(row, &ShopDateRow::chooseRequested, this, [this, time] { fireAndForget(chooseDate(time)); });
    add(row);
}

QCoro::Task<> ShopItemEditor::chooseDate(std::optional<QDateTime>* time) {
    QPointer self(this);
    const std::optional<QDateTime> picked = co_await admin_shop::pickDateTime(this, *time);
    // The page is checked first because `time` points into it, and writing after the page has gone
    // would touch freed memory. A picker closed without a choice leaves the former date; clearing
    // goes through the row's own signal.
    if (!self || !picked) co_return;
    *time = picked;
    refresh();
}

// The row gets its starting value here and reports changes afterwards. refresh() does not set the
// switches, so code that changes one of these bools elsewhere must also update its row.
void ShopItemEditor::addSwitch(const QString& title, bool* value) {
    auto* row = shopSwitchRow(title, *value, [this, value](bool on) {
        *value = on;
        refresh();
    });
    m_switches.append(row);
    add(row);
}

// Shows the state: chips, media, buttons, dates, collection and the save button's readiness.
void ShopItemEditor::refresh() {
    // Chip i stands for entry i of the list. A key that is not in the list, such as a kind this
    // form does not know, leaves all the chips unselected, yet the key itself is kept and sent
    // back on save.
    for (int i = 0; i < m_kindChips.size(); ++i)
        m_kindChips[i]->setSelected(AdminShopItem::kinds()[i].key == m_kind);
    for (int i = 0; i < m_rarityChips.size(); ++i)
        m_rarityChips[i]->setSelected(AdminShopItem::rarities()[i].key == m_rarity);

    const QString hint = AdminShopItem::hintOf(m_kind);
    // A wallpaper is upright, so its frame gets the ratio 0.75 in place of 1.4. Frames and
    // effects, whose files carry transparency, pass the opposite of fitWhole to setMedia() from
    // the other two kinds.
    const bool wallpaper = m_kind == QLatin1String("wallpaper");
    const bool fitWhole = m_kind == QLatin1String("frame") || m_kind == QLatin1String("effect");
    m_frame->setRatio(wallpaper ? 0.75 : 1.4);
    m_frame->setMedia(m_media, m_mediaKind, m_preview, !fitWhole, hint);
    m_hint->setText(hint);

    m_fileButton->setLabel(m_media ? QStringLiteral("Заменить файл") : QStringLiteral("Загрузить файл"));
    m_previewButton->setLabel(m_preview ? QStringLiteral("Сменить превью") : QStringLiteral("Превью-кадр"));
    // A picture serves as its own preview, set in pickMedia(), so a separate still is offered for
    // a video only.
    m_previewButton->setVisible(m_mediaKind == QLatin1String("video"));
    m_fileButton->setEnabled(!m_uploading);
    m_previewButton->setEnabled(!m_uploading);

    // These indexes follow the order of the addDateRow() calls in build().
    m_dateRows[0]->setTime(m_discUntil);
    m_dateRows[1]->setTime(m_from);
    m_dateRows[2]->setTime(m_until);

    // A collection that is not in the list also shows as "Без коллекции", but m_collection still
    // holds its id, and a save sends that id unless the user picks an entry.
    QString shown = QStringLiteral("Без коллекции");
    for (const QJsonObject& c : m_collections)
        if (m_collection && admin::idOf(c) == *m_collection)
            shown = records::textOf(c, "title", textbounds::kName);
    m_collectionRow->setSubtitle(shown);

    // Saving while a file goes would send the media held before and lose the new one.
    QPointer self(this);
    m_save->setLoading(m_saving);
    m_save->setTapAction(m_uploading ? std::function<void()>() : std::function<void()>([self] {
        if (self) fireAndForget(self->save());
    }));
}

// The drop-down of collections: the entry tapped is taken, even the one already shown, so "Без коллекции"
// clears a collection that is not in the list.
QCoro::Task<> ShopItemEditor::pickCollection() {
    QPointer self(this);
    // The builder works on copies, so it does not depend on the page while the sheet is being
    // made.
    const QList<QJsonObject> collections = m_collections;
    const std::optional<QString> chosen = m_collection;
    const SheetBuilder build = [collections, chosen](AppSheet* sheet) -> QWidget* {
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(8, 4, 8, 12);
        column->setSpacing(0);
        // Entry 0 stands for no collection and entry i for collections[i - 1]. With three
        // collections there are four rows, and tapping the third closes the sheet with 2, which
        // means collections[1].
        for (int i = 0; i <= collections.size(); ++i) {
            const QString id = i ? admin::idOf(collections[i - 1]) : QString();
            auto* row = new ListRow;
            row->setObjectName(QStringLiteral("collectionEntry-%1").arg(i));
            row->setTitle(i ? records::textOf(collections[i - 1], "title", textbounds::kName)
                            : QStringLiteral("Без коллекции"));
            const bool current = i ? chosen == id : !chosen;
            if (current) {
                auto* tick = new TextLabel(QString(), {});
                tick->setText(QStringLiteral("✓"));
                row->setTrailing(tick);
            }
            // The action belongs to a row inside the sheet and may be called when the sheet is
            // already gone, so it holds a guarded pointer.
            QPointer<AppSheet> guard(sheet);
            row->setTapAction([guard, i] {
                if (guard) guard->closeWith(i);
            });
            column->addWidget(row);
        }
        return list;
    };
    const std::optional<int> index = co_await showAppSheet<int>(this, build, true);
    // A sheet closed without a choice gives no index, which differs from index 0: the first keeps
    // the collection, the second clears it.
    if (!self || !index) co_return;
    // The index is turned back into an id through m_collections, which does not change after
    // construction, so it matches the copy the rows were made from. A collection with an empty id
    // counts as none.
    m_collection = *index > 0 && *index <= m_collections.size()
                       ? presentText(admin::idOf(m_collections[*index - 1]))
                       : std::nullopt;
    refresh();
}

// Shared by pickMedia() and pickPreview(): picks a file, sends it and returns what was stored,
// leaving the caller to decide which members it fills. An empty result means the caller must
// change nothing.
QCoro::Task<std::optional<admin::Uploaded>> ShopItemEditor::upload(bool allowVideo) {
    QPointer self(this);
    QStringList extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                              QStringLiteral("webp"), QStringLiteral("gif")};
    if (allowVideo) extensions << QStringLiteral("mp4") << QStringLiteral("webm") << QStringLiteral("mov");
    // A failure of the picker itself has nothing to tell.
    const auto path = co_await attempt(FilePickers::instance().pickFileOfTypes(this, extensions));
    // Two layers are checked: `path` is false when the picker failed, and `*path` is empty when no
    // file was chosen. Hence the double dereference below.
    if (!self || !path || !*path) co_return std::nullopt;

    // One handle is shared by the bar and the request, which is how a cancel on the bar reaches
    // the transfer.
    const UploadCancelHandle cancel = std::make_shared<ApiUploadCancel>();
    // Raised before the wait, so that refresh() disables both file buttons and takes the action
    // off the save button for the whole transfer.
    m_uploading = true;
    m_bar->start(cancel);
    refresh();
    // Progress may still be reported after the page has closed, so the callback holds the bar
    // through a guarded pointer instead of going through the page.
    QPointer<UploadBar> bar = m_bar;
    const Api::FileUpload file{**path, QFileInfo(**path).fileName(),
                               [bar](double fraction) {
                                   if (bar) bar->setProgress(fraction);
                               },
                               cancel};
    std::optional<admin::Uploaded> stored = co_await admin::runUpload(this, Api::adminShopMedia(file));
    if (!self) co_return std::nullopt;
    // Reached after success and failure alike. Returning early on an empty result before this
    // point would leave the buttons disabled for good.
    m_uploading = false;
    m_bar->finish();
    refresh();
    co_return stored;
}

QCoro::Task<> ShopItemEditor::pickMedia() {
    QPointer self(this);
    const std::optional<admin::Uploaded> stored = co_await upload(AdminShopItem::allowsVideo(m_kind));
    if (!self || !stored) co_return;
    m_media = stored->url;
    // The media kind comes from the server's reply, not from the file's extension; a reply without
    // one counts as an image.
    m_mediaKind = shopItemWord(stored->reply, "kind", QStringLiteral("image"));
    // An image becomes its own preview, replacing any earlier still. A video takes the still from
    // the reply if there is one; otherwise the preview already held stays, and the user can change
    // it with the preview button.
    if (m_mediaKind == QLatin1String("image"))
        m_preview = m_media;
    else if (const std::optional<QString> still = presentText(admin::linkOf(stored->reply, "preview_url")))
        m_preview = still;
    refresh();
}

QCoro::Task<> ShopItemEditor::pickPreview() {
    QPointer self(this);
    // False leaves the video types out of the picker, since a preview is a still. m_media and
    // m_mediaKind are not touched.
    const std::optional<admin::Uploaded> stored = co_await upload(false);
    if (!self || !stored) co_return;
    m_preview = stored->url;
    refresh();
}

// Builds the whole item, not just what changed, so a new property of the form must be added here
// to be sent. The numbers come in as arguments because save() has already parsed and checked them.
QJsonObject ShopItemEditor::itemMap(qint64 price, qint64 discount, std::optional<qint64> supply) const {
    QJsonObject map;
    if (m_isNew) {
        const QString id = field(kIdLabel)->trimmed();
        // A blank id is left out of the map altogether, not sent as an empty text.
        if (!id.isEmpty()) map.insert(QStringLiteral("id"), id);
    }
    map.insert(QStringLiteral("kind"), m_kind);
    map.insert(QStringLiteral("title"), field(QStringLiteral("Название"))->trimmed());
    map.insert(QStringLiteral("description"), field(QStringLiteral("Описание"))->trimmed());
    map.insert(QStringLiteral("price"), price);
    map.insert(QStringLiteral("discount"), discount);
    map.insert(QStringLiteral("discount_until"), admin_shop::sendText(m_discUntil));
    map.insert(QStringLiteral("premium_free"), m_premiumFree);
    map.insert(QStringLiteral("premium_only"), m_premiumOnly);
    map.insert(QStringLiteral("rarity"), m_rarity);
    map.insert(QStringLiteral("collection"), shopItemOrNull(m_collection));
    map.insert(QStringLiteral("tags"), field(QStringLiteral("Теги для поиска"))->trimmed());
    map.insert(QStringLiteral("media_url"), shopItemOrNull(m_media));
    map.insert(QStringLiteral("media_kind"), m_mediaKind);
    map.insert(QStringLiteral("preview_url"), shopItemOrNull(m_preview));
    map.insert(QStringLiteral("supply"), supply ? QJsonValue(*supply) : QJsonValue(QJsonValue::Null));
    map.insert(QStringLiteral("sale_from"), admin_shop::sendText(m_from));
    map.insert(QStringLiteral("sale_until"), admin_shop::sendText(m_until));
    map.insert(QStringLiteral("active"), m_active);
    map.insert(QStringLiteral("featured"), m_featured);
    // The sort order has no check in save(): text that does not parse as a whole number is sent as
    // 0.
    map.insert(QStringLiteral("sort"),
               admin::parseWhole(field(QStringLiteral("Порядок (меньше — выше)"))->trimmed()).value_or(0));
    return map;
}

QCoro::Task<> ShopItemEditor::save() {
    // Nothing waits between this check and m_saving = true, so a second tap cannot start another
    // request in between.
    if (m_saving || m_uploading) co_return;
    QPointer self(this);
    // The price stays optional so that unreadable text is refused, not taken for 0, which would
    // make the item free.
    const std::optional<qint64> price =
        admin::parseWhole(field(QStringLiteral("Цена (0 — бесплатно)"))->trimmed());
    // Here unreadable text does count as 0, meaning no discount. What is refused is a number
    // outside the range: 95 passes, 96 does not.
    const qint64 discount = admin::parseWhole(field(QStringLiteral("Скидка %"))->trimmed()).value_or(0);
    const std::optional<qint64> supply =
        admin::parseWhole(field(QStringLiteral("Тираж (пусто — без лимита)"))->trimmed());
    const std::optional<QString> badId =
        m_isNew ? admin::idProblem(field(kIdLabel)->trimmed()) : std::nullopt;
    // The first problem found is the only one shown. The price test also protects the *price
    // further down, so it must stay ahead of the request.
    QString problem;
    if (field(QStringLiteral("Название"))->trimmed().isEmpty())
        problem = QStringLiteral("Напиши название");
    else if (!price || *price < 0)
        problem = QStringLiteral("Цена — целое число от 0");
    else if (discount < 0 || discount > 95)
        problem = QStringLiteral("Скидка — от 0 до 95%");
    else if (!m_media)
        problem = QStringLiteral("Загрузи картинку или видео");
    else if (badId)
        problem = *badId;
    if (!problem.isEmpty()) {
        admin::formError(scrollArea(), m_save, problem);
        co_return;
    }

    m_saving = true;
    refresh();
    const QJsonObject map = itemMap(*price, discount, supply);
    // No id means a new item; the id typed by the user, if any, travels inside the map. An
    // existing item is addressed by the id it was opened with.
    const std::optional<QString> id = m_isNew ? std::nullopt : std::optional<QString>(admin::idOf(m_src));
    const auto saved = co_await attempt(Api::adminSaveShopItem(map, id));
    if (!self) co_return;
    // Cleared before the result is looked at, so a failed save leaves the page open with its
    // values and ready for another try.
    m_saving = false;
    refresh();
    if (!saved) co_return admin::formError(scrollArea(), m_save, saved.error());
    toast(this, m_isNew ? QStringLiteral("Товар добавлен") : QStringLiteral("Сохранено"));
    // The true tells whoever opened the page that the catalogue has changed.
    if (Navigator* nav = Navigator::of(this)) nav->remove(this, QVariant(true));
}

// Reached from the trash button, which exists only for an existing item, so m_src has an id to
// send. A refusal in the dialog or a failed request leaves the page open.
QCoro::Task<> ShopItemEditor::remove() {
    QPointer self(this);
    const bool sure = co_await confirm(this, QStringLiteral("Удалить"), QStringLiteral("Удалить товар?"),
                                       QStringLiteral("Если его уже купили — он просто снимется с продажи, у "
                                                      "владельцев останется."),
                                       true);
    if (!self || !sure) co_return;
    const auto reply = co_await attempt(Api::adminDeleteShopItem(admin::idOf(m_src)));
    if (!self) co_return;
    if (!reply) co_return toast(this, reply.error(), true);
    // Only the answer tells whether the item went or was withdrawn; without it nothing is known to be done.
    const QJsonValue hidden = reply->value(QLatin1String("hidden"));
    if (!hidden.isBool()) co_return toast(this, userErrorText(FormatError()), true);
    // Both outcomes count as a change and close the page with true: `hidden` set to true means the
    // item was withdrawn from sale, false that it was deleted.
    toast(this, hidden.toBool() ? QStringLiteral("Снят с продажи") : QStringLiteral("Удалён"));
    if (Navigator* nav = Navigator::of(this)) nav->remove(this, QVariant(true));
}
