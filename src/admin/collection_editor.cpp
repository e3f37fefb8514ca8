/*
 * Edits one shop collection, new or existing, and sends it to the server as a single map. The
 * constructor copies the source into members, build() creates the widgets once and refresh()
 * pushes the members into them. Switches, dates and the banner write to members as they change,
 * while the text fields are read only when saving. One flag marks a running upload and another a
 * running save, and save() refuses to start while either is set. Fields are found by their visible
 * labels, so a label changed in build() must also change where it is looked up.
 */
#include "admin/collection_editor.h"

#include "admin/admin_common.h"
#include "admin/admin_shop_dates.h"
#include "admin/admin_shop_form.h"
#include "admin/stats_tab.h"
#include "admin/upload_bar.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/navigator.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>

namespace {

// A missing entry or one that is not a string gives the fallback: with colors ["#112233"], index 0
// gives "#112233" and index 1 its fallback. The format is not checked here but in save().
QString collectionColor(const QJsonObject& map, int index, const char* fallback) {
    const QJsonArray colors = map.value(QLatin1String("colors")).toArray();
    const QJsonValue value = colors.size() > index ? colors.at(index) : QJsonValue();
    return value.isString() ? records::textOf(value, textbounds::kName) : QString::fromLatin1(fallback);
}

// The colours are drawn as "#" and six hexadecimal digits; anything else would reach the shop as typed.
bool isColorText(const QString& text) {
    // Built once, on the first call. The anchored pattern must match the whole text, so "#FF7A0"
    // with five digits fails, and so does a valid colour followed by more characters.
    static const QRegularExpression hex(
        QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    return hex.match(text).hasMatch();
}

} // namespace

QString AdminCollection::color1(const QJsonObject& map) {
    return collectionColor(map, 0, kColor1);
}

QString AdminCollection::color2(const QJsonObject& map) {
    return collectionColor(map, 1, kColor2);
}

// An empty map is what marks a new collection. The base class reads the parameter before it is
// moved, and the later members read m_src, so m_src must stay declared ahead of them. Both
// switches are off only for an explicit false; a missing key counts as on. build() has to run
// before refresh(), which uses the widgets it creates.
CollectionEditor::CollectionEditor(QJsonObject collection, QWidget* parent)
    : SectionPage(collection.isEmpty() ? QStringLiteral("Новая коллекция") : QStringLiteral("Коллекция"),
                  parent)
    , m_src(std::move(collection))
    , m_isNew(m_src.isEmpty())
    , m_bannerKind(records::textOf(m_src, "banner_kind", textbounds::kName).isEmpty()
                       ? QStringLiteral("image")
                       : records::textOf(m_src, "banner_kind", textbounds::kName))
    , m_from(admin_shop::parse(m_src.value(QLatin1String("sale_from"))))
    , m_until(admin_shop::parse(m_src.value(QLatin1String("sale_until"))))
    , m_active(m_src.value(QLatin1String("active")) != QJsonValue(false))
    , m_featured(m_src.value(QLatin1String("featured")) != QJsonValue(false)) {
    setObjectName(QStringLiteral("collectionEditor"));
    const QString banner = admin::linkOf(m_src, "banner_url");
    // Set only for a non-empty link, so an unset m_banner means that there is no banner, and
    // saving then sends null.
    if (!banner.isEmpty()) m_banner = banner;
    build();
    refresh();
}

// The label shown on the page is the search key. Callers in this class use the result without a
// null check, so they must ask only for fields that build() has added.
ShopFormField* CollectionEditor::field(const QString& label) const {
    return shopFormRow(m_fields, label, &ShopFormField::label);
}

ShopDateRow* CollectionEditor::dateRow(const QString& label) const {
    return shopFormRow(m_dateRows, label, &ShopDateRow::title);
}

SwitchTile* CollectionEditor::switchRow(const QString& title) const {
    return shopFormRow(m_switches, title, &SwitchTile::title);
}

// Runs once, from the constructor; the order of the calls is the order on the page.
void CollectionEditor::build() {
    QPointer self(this);
    // A new collection has nothing to delete on the server, so it gets no button and m_delete
    // stays null.
    if (!m_isNew) {
        auto* trash = new IconButton(bold(icons::trash), [self] {
            if (self) fireAndForget(self->remove());
        });
        trash->setObjectName(QStringLiteral("deleteCollection"));
        m_delete = trash;
        addBarAction(trash);
    }
    m_frame = new ShopMediaFrame(2.0);
    add(m_frame);
    addSpace(10);
    m_bar = new UploadBar;
    add(m_bar);
    addSpace(10);
    // The label is empty here because refresh() sets it, depending on whether a banner is held.
    m_bannerButton = new AdminOutlineButton(bold(icons::uploadSimple), QString(), [self] {
        if (self) fireAndForget(self->pick());
    });
    m_bannerButton->setObjectName(QStringLiteral("bannerButton"));
    add(m_bannerButton);
    addSpace(14);

    // Registers the field for lookup by label and returns it, so that one expression can both
    // record it and place it.
    auto addField = [this](ShopFormField* f) {
        m_fields.append(f);
        return f;
    };
    // Only a new collection has the id field; collectionMap() asks for it under the same
    // condition.
    if (m_isNew)
        add(addField(
            new ShopFormField(QStringLiteral("id (необязательно)"), QString(), QStringLiteral("halloween"))));
    add(addField(
        new ShopFormField(QStringLiteral("Название"), records::textOf(m_src, "title", textbounds::kName))));
    add(addField(new ShopFormField(QStringLiteral("Подзаголовок"),
                                   records::textOf(m_src, "subtitle", textbounds::kName))));
    auto* colors = new QWidget;
    auto* colorRow = new QHBoxLayout(colors);
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->setSpacing(10);
    colorRow->addWidget(addField(new ShopFormField(QStringLiteral("Цвет 1"), AdminCollection::color1(m_src),
                                                   QStringLiteral("#FF7A00"))),
                        1);
    colorRow->addWidget(addField(new ShopFormField(QStringLiteral("Цвет 2"), AdminCollection::color2(m_src),
                                                   QStringLiteral("#1A0B2E"))),
                        1);
    add(colors);

    // Each label is paired with the member its row edits. The order matters: refresh() takes
    // m_dateRows[0] as the start and m_dateRows[1] as the end.
    const std::pair<QString, std::optional<QDateTime>*> dates[] = {{QStringLiteral("Начало"), &m_from},
                                                                   {QStringLiteral("Конец"), &m_until}};
    for (const auto& [label, time] : dates) {
        auto* row = new ShopDateRow(
            label, time == &m_from ? QStringLiteral("сразу") : QStringLiteral("без срока"), false);
        // The pointer itself is copied for the handler, since the array it comes from ends with
        // build(). The member it points to lives as long as the page.
        std::optional<QDateTime>* target = time;
        connect(row, &ShopDateRow::chooseRequested, this,
                [this, target] { fireAndForget(chooseDate(target)); });
        m_dateRows.append(row);
        add(row);
    }
    const std::pair<QString, bool*> switches[] = {{QStringLiteral("Баннер на главной"), &m_featured},
                                                  {QStringLiteral("Включена"), &m_active}};
    for (const auto& [title, value] : switches) {
        bool* target = value;
        // The handler writes straight to the member, so saving reads the member and not the
        // switch.
        auto* row = shopSwitchRow(title, *value, [this, target](bool on) {
            *target = on;
            refresh();
        });
        m_switches.append(row);
        add(row);
    }
    addSpace(10);
    // A stored order that is not a number is shown as "0", the same value that saving uses for
    // text it cannot parse.
    const QJsonValue sort = m_src.value(QLatin1String("sort"));
    add(addField(new ShopFormField(QStringLiteral("Порядок"),
                                   sort.isDouble() ? QString::number(records::wholeNumberOf(sort))
                                                   : QStringLiteral("0"))));
    addSpace(6);
    // The button gets its tap action in refresh(), because the action is taken away during an
    // upload.
    m_save = new PrimaryButton(QStringLiteral("Сохранить"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    add(m_save);
    addSpace(admin::toastClearance());
}

// Must be called after a change to the banner, the dates or either busy flag, as the widgets do
// not watch the members.
void CollectionEditor::refresh() {
    m_frame->setMedia(m_banner, m_bannerKind, std::nullopt, true,
                      QStringLiteral("Баннер 2:1 — картинка или видео"));
    m_bannerButton->setLabel(m_banner ? QStringLiteral("Заменить баннер")
                                      : QStringLiteral("Загрузить баннер"));
    // Disabled during an upload, so a second one cannot be started from this button and share the
    // bar.
    m_bannerButton->setEnabled(!m_uploading);
    m_dateRows[0]->setTime(m_from);
    m_dateRows[1]->setTime(m_until);
    // Saving while the banner goes would send the banner held before and lose the new one.
    QPointer self(this);
    m_save->setLoading(m_saving);
    m_save->setTapAction(m_uploading ? std::function<void()>() : std::function<void()>([self] {
        if (self) fireAndForget(self->save());
    }));
}

// The pointer refers to m_from or m_until, so after the wait it may be written through only if the
// page still exists. Leaving the picker without a choice keeps the old time.
QCoro::Task<> CollectionEditor::chooseDate(std::optional<QDateTime>* time) {
    QPointer self(this);
    const std::optional<QDateTime> picked = co_await admin_shop::pickDateTime(this, *time);
    if (!self || !picked) co_return;
    *time = picked;
    refresh();
}

// The uploaded file changes only the page's own banner; the collection refers to it once save()
// has sent the map.
QCoro::Task<> CollectionEditor::pick() {
    QPointer self(this);
    const QStringList extensions = {QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("mp4"),
                                    QStringLiteral("webm")};
    // A failure of the picker itself has nothing to tell.
    const auto path = co_await attempt(FilePickers::instance().pickFileOfTypes(this, extensions));
    // Three cases end here: the page is gone, the picker failed, or no file was chosen.
    if (!self || !path || !*path) co_return;

    // The bar and the request share this handle, which lets the bar cancel the upload.
    const UploadCancelHandle cancel = std::make_shared<ApiUploadCancel>();
    m_uploading = true;
    m_bar->start(cancel);
    refresh();
    // Progress may be reported after the page and its bar are destroyed, so the callback checks a
    // guarded pointer.
    QPointer<UploadBar> bar = m_bar;
    const Api::FileUpload file{**path, QFileInfo(**path).fileName(),
                               [bar](double fraction) {
                                   if (bar) bar->setProgress(fraction);
                               },
                               cancel};
    const std::optional<admin::Uploaded> stored = co_await admin::runUpload(this, Api::adminShopMedia(file));
    if (!self) co_return;
    // Without a stored result the former banner and its kind stay in place.
    if (stored) {
        m_banner = stored->url;
        const QString kind = records::textOf(stored->reply, "kind", textbounds::kName);
        m_bannerKind = kind.isEmpty() ? QStringLiteral("image") : kind;
    }
    // Reset after success and failure alike; otherwise the banner button and saving would stay
    // blocked.
    m_uploading = false;
    m_bar->finish();
    refresh();
}

// Builds the whole collection each time, not just what changed. A blank id is left out of the map,
// and a missing banner is sent as an explicit null. The id of an existing collection is not in the
// map; save() passes it separately.
QJsonObject CollectionEditor::collectionMap() const {
    QJsonObject map;
    if (m_isNew) {
        const QString id = field(QStringLiteral("id (необязательно)"))->trimmed();
        if (!id.isEmpty()) map.insert(QStringLiteral("id"), id);
    }
    map.insert(QStringLiteral("title"), field(QStringLiteral("Название"))->trimmed());
    map.insert(QStringLiteral("subtitle"), field(QStringLiteral("Подзаголовок"))->trimmed());
    map.insert(QStringLiteral("banner_url"), m_banner ? QJsonValue(*m_banner) : QJsonValue(QJsonValue::Null));
    map.insert(QStringLiteral("banner_kind"), m_bannerKind);
    map.insert(QStringLiteral("colors"), QJsonArray{field(QStringLiteral("Цвет 1"))->trimmed(),
                                                    field(QStringLiteral("Цвет 2"))->trimmed()});
    map.insert(QStringLiteral("sale_from"), admin_shop::sendText(m_from));
    map.insert(QStringLiteral("sale_until"), admin_shop::sendText(m_until));
    map.insert(QStringLiteral("active"), m_active);
    map.insert(QStringLiteral("featured"), m_featured);
    // "12" is sent as 12, and text that is not a whole number as 0.
    map.insert(QStringLiteral("sort"),
               admin::parseWhole(field(QStringLiteral("Порядок"))->trimmed()).value_or(0));
    return map;
}

// Nothing waits between the guard and the setting of m_saving, so a second tap finds the flag set
// and leaves.
QCoro::Task<> CollectionEditor::save() {
    if (m_saving || m_uploading) co_return;
    QPointer self(this);
    // One problem is shown at a time: a missing title comes first, then the colours.
    QString problem;
    if (field(QStringLiteral("Название"))->trimmed().isEmpty())
        problem = QStringLiteral("Напиши название");
    else if (!isColorText(field(QStringLiteral("Цвет 1"))->trimmed()) ||
             !isColorText(field(QStringLiteral("Цвет 2"))->trimmed()))
        problem = QStringLiteral("Цвет — # и шесть цифр или букв A–F, например #FF7A00");
    if (!problem.isEmpty()) {
        admin::formError(scrollArea(), m_save, problem);
        co_return;
    }
    m_saving = true;
    refresh();
    const QJsonObject map = collectionMap();
    const std::optional<QString> id = m_isNew ? std::nullopt : std::optional<QString>(admin::idOf(m_src));
    const auto saved = co_await attempt(Api::adminSaveCollection(map, id));
    if (!self) co_return;
    // Cleared before the result is looked at, so after an error the form stays open and can be
    // saved again.
    m_saving = false;
    refresh();
    if (!saved) co_return admin::formError(scrollArea(), m_save, saved.error());
    // The toast is given this page, so it comes before the page is removed.
    toast(this, m_isNew ? QStringLiteral("Коллекция добавлена") : QStringLiteral("Сохранено"));
    if (Navigator* nav = Navigator::of(this)) nav->remove(this, QVariant(true));
}

// Reached through the delete button, which exists only for a collection that came with data. The
// id is taken from that source, and a failed request leaves the page open.
QCoro::Task<> CollectionEditor::remove() {
    QPointer self(this);
    const bool sure = co_await confirm(this, QStringLiteral("Удалить"), QStringLiteral("Удалить коллекцию?"),
                                       QStringLiteral("Товары останутся, просто без коллекции."), true);
    if (!self || !sure) co_return;
    const auto deleted = co_await attempt(Api::adminDeleteCollection(admin::idOf(m_src)));
    if (!self) co_return;
    if (!deleted) co_return toast(this, deleted.error(), true);
    toast(this, QStringLiteral("Коллекция удалена"));
    if (Navigator* nav = Navigator::of(this)) nav->remove(this, QVariant(true));
}
