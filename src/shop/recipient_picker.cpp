/*
 * Lets the user choose a person and passes the choice on as an id and a name. Text typed in the
 * search field goes to the model, the model's change signal refills the list, and a tapped row
 * closes the sheet with two strings that pickRecipient turns into a ShopRecipient. List items
 * carry only an index into m_people, so the two have to be refreshed together. giftToFriend runs
 * the same choice first and then opens the gift catalogue for the result.
 */
#include "shop/recipient_picker.h"

#include "core/async.h"
#include "core/record_readers.h"
#include "gifts/gift_shop_sheet.h"
#include "shop/shop_controls.h"
#include "shop/shop_models.h"
#include "ui/avatar.h"
#include "ui/dialogs.h"
#include "ui/lazy_list.h"
#include "ui/motion.h"
#include "ui/text_label.h"

#include <QHBoxLayout>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kPickerSide = 18;
constexpr int kPickerRow = 60;
constexpr double kPickerAvatar = 44;

// One person: the avatar, the name on one line and "@handle" under it when there is one.
QWidget* pickerRow(const QJsonObject& person, std::function<void()> onTap) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(kPickerSide, 8, kPickerSide, 8);
    line->setSpacing(12);
    const QString name = RecipientSheet::nameOf(person);
    Avatar::Options options;
    options.picture = records::linkOf(person, "avatar_url");
    line->addWidget(new Avatar(name, kPickerAvatar, options));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Equal stretches above and below keep the text centred beside the avatar, with or without a
    // handle line.
    texts->addStretch(1);
    auto* nameLabel = new TextLabel(name, {.size = 15, .weight = 700, .maxLines = 1});
    nameLabel->setObjectName(QStringLiteral("recipientName"));
    texts->addWidget(nameLabel);
    const QString handle = records::textOf(person, "handle", textbounds::kName);
    if (!handle.isEmpty()) {
        auto* handleLabel = new TextLabel(QStringLiteral("@") + handle,
                                          {.size = 13, .role = TextRole::Subtle, .maxLines = 1});
        handleLabel->setObjectName(QStringLiteral("recipientHandle"));
        texts->addWidget(handleLabel);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);
    auto* row = new Pressable(box, std::move(onTap), 0.98);
    row->setObjectName(QStringLiteral("recipientRow"));
    row->setCursor(Qt::PointingHandCursor);
    return row;
}

} // namespace

RecipientSheet::RecipientSheet(const QString& title, AppSheet* sheet, QWidget* parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_model(new RecipientModel(this))
    , m_controller(new shop::SearchController(this)) {
    setObjectName(QStringLiteral("recipientSheet"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    auto* heading = new TextLabel(title, {.size = 18, .weight = 900, .maxLines = 1});
    heading->setObjectName(QStringLiteral("recipientTitle"));
    auto* headingLine = new QHBoxLayout;
    headingLine->setContentsMargins(kPickerSide, 0, kPickerSide, 10);
    headingLine->addWidget(heading);
    column->addLayout(headingLine);
    m_field = new shop::SearchField(
        m_controller, false, false, {}, [this](const QString& text) { search(text); },
        QStringLiteral("Имя или @ник"));
    m_field->setContentsMargins(kPickerSide, 0, kPickerSide, 0);
    column->addWidget(m_field);
    column->addSpacing(6);

    LazyList::Options options;
    // bindRow never refills an existing row, so a row must not be handed on to another person.
    options.reuse = false;
    m_list = new LazyList(options);
    m_list->setObjectName(QStringLiteral("recipientList"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) { return bindRow(row, item.index); });
    column->addWidget(m_list, 1);
    m_empty = new TextLabel(QString(), {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
    m_empty->setObjectName(QStringLiteral("recipientEmpty"));
    m_empty->setContentsMargins(kPickerSide, 40, kPickerSide, 0);
    column->addWidget(m_empty, 1, Qt::AlignTop);

    // Connected before loadRecent starts, so a change made while it loads is not missed; the
    // direct call below fills the first state.
    connect(m_model, &RecipientModel::changed, this, &RecipientSheet::showPeople);
    showPeople();
    fireAndForget(m_model->loadRecent());
}

QString RecipientSheet::nameOf(const QJsonObject& person) {
    const QString display = records::textOf(person, "display_name", textbounds::kName);
    return display.isEmpty() ? records::textOf(person, "username", textbounds::kName) : display;
}

QString RecipientSheet::emptyText() const {
    // isHidden rather than isVisible: it reads the label's own flag, so the answer is right even
    // before the sheet is on screen.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

void RecipientSheet::search(const QString& text) {
    m_model->setSearchText(text);
}

void RecipientSheet::pick(const QJsonObject& person) {
    // The order is a contract with pickRecipient, which reads the id at 0 and the name at 1.
    m_sheet->closeWith(QStringList{records::textOf(person, "id"), nameOf(person)});
}

void RecipientSheet::showPeople() {
    // Taken before setItems, because bindRow looks people up here by the index in each item.
    m_people = m_model->shown();
    QList<LazyList::Item> items;
    // The key joins position and id, such as "0:42", so it stays unique even if an id occurs
    // twice.
    for (int i = 0; i < m_people.size(); ++i)
        items.append(LazyList::Item{
            0, kPickerRow, QString::number(i) + QLatin1Char(':') + records::textOf(m_people.at(i), "id"), i});
    m_list->setItems(std::move(items));
    const bool empty = m_people.isEmpty();
    // With search results present an empty list means nobody matched; without them the line
    // invites a search.
    m_empty->setText(m_model->results() ? QStringLiteral("Никого не нашлось")
                                        : QStringLiteral("Найди человека по нику"));
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

QWidget* RecipientSheet::bindRow(QWidget* row, int index) {
    if (row) return row;
    // An index that m_people no longer covers gets a blank widget instead of reading past the end.
    if (index < 0 || index >= m_people.size()) return new QWidget;
    // The tap handler keeps its own copy, so it still picks the person shown after m_people is
    // replaced.
    const QJsonObject person = m_people.at(index);
    return pickerRow(person, [this, person] { pick(person); });
}

QSize RecipientSheet::sizeHint() const {
    return {360, heightForWidth(360)};
}

// Takes kShare of the window but at least 200: a 1000 high window gives 700, a 250 high one gives
// 200. Until the sheet sits inside another visible window there is nothing to measure, and 480 is
// used. The width plays no part.
int RecipientSheet::heightForWidth(int) const {
    const QWidget* top = window();
    const bool placed = top && top != this && top->isVisible() && top->height() > 0;
    return placed ? std::max(200, int(top->height() * kShare)) : 480;
}

// The title is taken by value because a reference could dangle once the coroutine suspends.
QCoro::Task<std::optional<ShopRecipient>> pickRecipient(QWidget* context, QString title) {
    const SheetBuilder build = [title](AppSheet* sheet) -> QWidget* {
        return new RecipientSheet(title, sheet);
    };
    const std::optional<QStringList> picked = co_await showAppSheet<QStringList>(context, build, true);
    // A dismissed sheet, or a result that is not exactly an id and a name, counts as no choice.
    if (!picked || picked->size() != 2) co_return std::nullopt;
    co_return ShopRecipient{picked->at(0), picked->at(1)};
}

QCoro::Task<void> giftToFriend(QWidget* context) {
    // The calling widget may be destroyed while the picker is open; the guarded pointer then turns
    // null and the catalogue is not opened. A caller that has been hidden meanwhile stops it too.
    QPointer<QWidget> caller(context);
    const std::optional<ShopRecipient> person =
        co_await pickRecipient(context, QStringLiteral("Кому подарить подарок?"));
    if (!person || !caller || !caller->isVisible()) co_return;
    const ShopRecipient to = *person;
    co_await showGiftShop(caller, to.name, to.id);
}
