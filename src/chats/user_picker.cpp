/*
 * Lets a user find people, choose one or several and hand them back to the calling code. pickUsers
 * pushes the page and waits for its result; the page loads contacts from the chat list, queries
 * the server after a pause in typing and keeps the two lists apart. After a change, rebuild()
 * turns the state into list items, and rows are bound from whichever list matches the search
 * field. Taps come back through _tap, which closes the page or toggles the selection, and finish()
 * packs the result. The page's coroutines check a QPointer after waiting, since the page may be
 * gone by then.
 */
#include "chats/user_picker.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/badges.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/loop_gate.h"
#include "ui/navigator.h"
#include "ui/page_bar.h"
#include "ui/routes.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using records::flagOf;
using records::idOf;
using records::pictureOf;
using records::textOf;

// Only UserRowKind is filled by the bind callback; the other kinds get their content when the
// widget is created. That is why the two captions and the two empty states are separate kinds. A
// new kind needs its own case in the factory, whose default makes a PickerRow.
enum RowKind { CaptionRecent = 1, CaptionResults, UserRowKind, SkeletonKind, EmptyQuery, EmptyNone };

// The user map a direct chat stands for.
QJsonObject userFromChat(const QJsonObject& chat) {
    // Renames the chat's fields to the keys that search results use, so that rows, chips and _ok()
    // read both sources alike: peer_id becomes id, title becomes display_name. A chat without
    // peer_id gives a map without an id, which _ok() turns down.
    QJsonObject user;
    user.insert("id", chat.value("peer_id"));
    user.insert("display_name", chat.value("title"));
    user.insert("avatar_url", chat.value("avatar_url"));
    user.insert("handle", chat.value("handle"));
    user.insert("is_bot", flagOf(chat, "peer_is_bot"));
    user.insert("is_verified", flagOf(chat, "is_verified"));
    user.insert("is_premium", flagOf(chat, "peer_premium"));
    user.insert("online", flagOf(chat, "peer_online"));
    return textbounds::boundedUser(user);
}

// One person of the list: picture, name with badges, handle and (multiple choice) the check circle.
class PickerRow : public Pressable {
public:
    PickerRow()
        : Pressable(nullptr) {
        setPressScale(0.99);
        m_avatar = new Avatar(QString(), 46, this);
        // Child widgets get mouse events before their parent; letting them through keeps the whole
        // row one tap target.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_handle = new TextLabel(QString(), {.size = 13.5, .role = TextRole::Subtle, .maxLines = 1}, this);
        m_handle->setAttribute(Qt::WA_TransparentForMouseEvents);
        followLook(this);
    }
    // Can run again on the same row for another user, so every part is set anew, including hiding
    // the handle label when the new user has no handle.
    void setUser(const QJsonObject& user, bool multi, bool selected) {
        const QString name = userName(user);
        m_avatar->setName(name);
        m_avatar->setOptions({.picture = pictureOf(user), .online = flagOf(user, "online")});
        // The name and its badges are given to the constructor, so another user means another
        // widget. On the first call the pointer is null and the delete does nothing.
        delete m_name;
        m_name = new NameBadges(name,
                                {.verified = flagOf(user, "is_verified"),
                                 .premium = flagOf(user, "is_premium"),
                                 .bot = flagOf(user, "is_bot"),
                                 .style = TextLook{.size = 15.5, .weight = 700}},
                                this);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt does not show a child that is added to an already visible parent, so without this the
        // new name would stay hidden when a visible row is bound again.
        m_name->show();
        const QString handle = textOf(user, "handle", textbounds::kName);
        m_handle->setText(handle.isEmpty() ? QString() : QStringLiteral("@") + handle);
        m_handle->setVisible(!handle.isEmpty());
        m_multi = multi;
        m_selected = selected;
        m_nameText = name;
        relayout();
        update();
    }
    QString name() const { return m_nameText; }
    bool selected() const { return m_selected; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isPressed() || isHovered()) p.fillRect(rect(), withAlpha(roleColor(TextRole::Main), 0.05));
        if (!m_multi) return;
        // The circle is 26 px wide and ends 16 px from the right edge. relayout() keeps the same
        // space free plus a 12 px gap, so the numbers in both places have to change together.
        const QRectF circle(width() - 16 - 26, (height() - 26) / 2.0, 26, 26);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(accentColor());
            p.drawEllipse(circle);
            paintGlyph(p, circle, bold(icons::check), Qt::white, 16);
        } else {
            p.setPen(QPen(subtleText(), 2));
            p.setBrush(Qt::NoBrush);
            // A 2 px pen is centred on its path; pulling the path in by 1 px keeps the ring within
            // the same 26 px as the filled circle.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
    }

private:
    // Example for a multiple-choice row of 360 x 66: the picture sits at y 10, the text runs from
    // x 74 to 306, so the name gets 232 px. With a handle the name starts at y 11 and the handle
    // at 34; without one the name is centred at y 22. On a very narrow row the widths stop at 0
    // instead of going negative.
    void relayout() {
        m_avatar->setGeometry(16, (height() - 46) / 2, 46, 46);
        const int left = 16 + 46 + 12;
        const int right = width() - (m_multi ? 16 + 26 + 12 : 16);
        const bool twoLines = m_handle->isVisible();
        const int top = twoLines ? height() / 2 - 22 : (height() - 22) / 2;
        // There is no name widget until the first setUser(), and a resize can come before it.
        if (m_name) m_name->setGeometry(left, top, qMax(0, right - left), 22);
        m_handle->setGeometry(left, height() / 2 + 1, qMax(0, right - left), 20);
    }

    Avatar* m_avatar;
    NameBadges* m_name = nullptr;
    TextLabel* m_handle;
    QString m_nameText;
    bool m_multi = false;
    bool m_selected = false;
};

// A chosen person in the strip: picture with the remove badge and the name under it.
class ChosenChip : public Pressable {
public:
    // A chip keeps the user it was made with; rebuildStrip() makes a new set of chips whenever the
    // selection changes.
    ChosenChip(const QJsonObject& user, std::function<void()> onTap)
        : Pressable(nullptr) {
        setFixedSize(60, 80);
        setTapAction(std::move(onTap));
        m_name = userName(user);
        auto* avatar = new Avatar(m_name, 50, {.picture = pictureOf(user)}, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setGeometry(5, 4, 50, 50);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(5 + 50 - 20 + 2, 4 - 2, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(subtleText());
        p.drawEllipse(badge);
        paintGlyph(p, badge, bold(icons::x), Qt::white, 13);
        const QFont font = uiFont(12);
        p.setFont(font);
        p.setPen(roleColor(TextRole::Main));
        p.drawText(QRect(0, 58, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_name, Qt::ElideRight, width()));
    }

private:
    QString m_name;
};

// The 2 px bar under the search field while a search runs.
class SearchProgress : public QWidget {
public:
    explicit SearchProgress(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(2);
        auto* tick = new QTimer(this);
        // About 60 repaints a second. The position is taken from the clock and not from a tick
        // count, so late ticks make the sweep coarser but not slower.
        tick->setInterval(16);
        connect(tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        // Sweeps only while a person can see it: hidden between searches or behind another window it
        // keeps no timer running.
        new LoopGate(this, [tick](bool seen) { seen ? tick->start() : tick->stop(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withAlpha(accentColor(), 0.2));
        // One sweep takes 1200 ms and starts fully off the left edge, ending just past the right
        // one. At a width of 360 the bar is 126 px long, and halfway through (t = 0.5) its left
        // end is at -126 + 0.5 * 486 = 117.
        const double t = double(QDateTime::currentMSecsSinceEpoch() % 1200) / 1200.0;
        const double w = width() * 0.35;
        p.fillRect(QRectF(-w + t * (width() + w), 0, w, height()), accentColor());
    }
};

} // namespace

// ---------------------------------------------------------------- the name rule

QString userName(const QJsonObject& user) {
    return routes::userName(user);
}

// ---------------------------------------------------------------- the action button

TextAction::TextAction(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    followLook(this);
}

void TextAction::setText(const QString& text) {
    m_text = text;
    // The size hint follows the text, so the layout must hear about it when "Готово" grows to
    // "Готово (1)".
    updateGeometry();
    update();
}

void TextAction::setActive(bool active) {
    // The widget stays enabled for Qt; this flag alone dims the drawing and makes
    // mouseReleaseEvent() ignore the tap.
    m_active = active;
    update();
}

QSize TextAction::sizeHint() const {
    // The 24 extra pixels leave about 12 on each side of the centred text.
    return {int(textWidth(m_text, uiFont(15, 800))) + 24, 40};
}

void TextAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(m_active ? 1.0 : 0.4);
    p.setFont(uiFont(15, 800));
    p.setPen(accentColor());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

void TextAction::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press even if the pointer has moved away,
    // so the position test lets a person cancel by dragging off the button.
    if (event->button() == Qt::LeftButton && m_active && rect().contains(event->position().toPoint()) &&
        m_onTap)
        m_onTap();
}

// ---------------------------------------------------------------- opening

QCoro::Task<std::optional<QList<QJsonObject>>> pickUsers(QWidget* context, QString title,
                                                         PickUsersOptions options) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return std::nullopt;
    auto* page = new UserPickerScreen(title, std::move(options));
    const QVariant result = co_await nav->pushForResult(page);
    // An invalid QVariant means the page closed without a result. It is kept apart from an empty
    // list, which is a real answer when allowEmpty is set.
    if (!result.isValid()) co_return std::nullopt;
    co_return UserPickerScreen::usersOf(result);
}

QList<QJsonObject> UserPickerScreen::usersOf(const QVariant& result) {
    QList<QJsonObject> users;
    // Entries that are not objects are skipped, and a QVariant that holds no JSON array gives an
    // empty list.
    for (const QJsonValue& value : result.toJsonArray())
        if (value.isObject()) users.append(value.toObject());
    return users;
}

// ---------------------------------------------------------------- build the view

UserPickerScreen::UserPickerScreen(const QString& title, PickUsersOptions options, QWidget* parent)
    : Page(parent)
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("userPicker"));
    // The order matters: rebuild() uses the field, the progress bar and the list that buildView()
    // creates. As m_loading starts out true, this first rebuild shows the skeleton while the
    // recent people load.
    buildView(title);
    rebuild();
    fireAndForget(_loadRecent());
}

void UserPickerScreen::buildView(const QString& title) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QPointer<UserPickerScreen> self(this);
    // With a single choice the first tap closes the page, so no button is made and m_action stays
    // null; rebuild() checks for that.
    if (m_options.multi) {
        m_action = new TextAction([self] {
            if (self) self->_done();
        });
        m_action->setObjectName(QStringLiteral("pickerAction"));
    }
    column->addWidget(makePageBar(this, title, m_action));

    m_field =
        new AppTextField(QStringLiteral("Имя или @юзернейм"), {.prefixIcon = bold(icons::magnifyingGlass),
                                                               .onChange = [self](const QString& text) {
                                                                   if (self) self->_onQuery(text);
                                                               }});
    m_field->setObjectName(QStringLiteral("pickerSearch"));
    auto* fieldBox = new QWidget;
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(16, 4, 16, 8);
    fieldRow->addWidget(m_field);
    column->addWidget(fieldBox);

    m_strip = new QScrollArea;
    m_strip->setObjectName(QStringLiteral("pickerStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setFixedHeight(kStripHeight);
    m_strip->setWidgetResizable(true);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_strip);
    m_strip->hide();
    column->addWidget(m_strip);

    m_progress = new SearchProgress(this);
    m_progress->hide();
    column->addWidget(m_progress);

    // The first callback makes a widget for a kind, the second fills it for an item. They have to
    // agree: the cast to PickerRow below holds because UserRowKind falls to the default case.
    m_list = new LazyList(
        [](int kind) -> QWidget* {
            switch (kind) {
            case CaptionRecent:
            case CaptionResults: {
                auto* box = new QWidget;
                auto* layout = new QVBoxLayout(box);
                layout->setContentsMargins(16, 8, 16, 4);
                auto* label = new SectionLabel(kind == CaptionResults ? QStringLiteral("Результаты поиска")
                                                                      : QStringLiteral("Недавние"));
                label->setObjectName(QStringLiteral("pickerCaption"));
                layout->addWidget(label);
                return box;
            }
            case SkeletonKind:
                return new ListSkeleton(6);
            case EmptyQuery: {
                auto* empty = new EmptyState(bold(icons::magnifyingGlass), QStringLiteral("Никого не нашли"),
                                             {.subtitle = QStringLiteral("Проверь написание юзернейма"),
                                              .mascot = QStringLiteral("empty_not_found")});
                empty->setObjectName(QStringLiteral("pickerEmpty"));
                return empty;
            }
            case EmptyNone: {
                auto* empty = new EmptyState(
                    bold(icons::userFocus), QStringLiteral("Найди человека"),
                    {.subtitle = QStringLiteral("Введи имя или @юзернейм — покажем, кого можно добавить")});
                empty->setObjectName(QStringLiteral("pickerEmpty"));
                return empty;
            }
            default:
                return new PickerRow;
            }
        },
        [self](QWidget* row, const LazyList::Item& item) {
            if (!self) return;
            if (item.kind != UserRowKind) return;
            const QList<QJsonObject>& list = self->shownList();
            // The item holds just an index, which is looked up in the current list at bind time;
            // an index past the end of a list that has become shorter is ignored.
            if (item.index >= list.size()) return;
            const QJsonObject user = list.at(item.index);
            auto* r = static_cast<PickerRow*>(row);
            r->setObjectName(QStringLiteral("pickerRow-") + idOf(user));
            r->setUser(user, self->m_options.multi, self->isSelected(idOf(user)));
            // The tap keeps its own copy of the user, so it still means the person drawn in the
            // row after m_recent or m_results has changed.
            r->setTapAction([self, user] {
                if (self) self->_tap(user);
            });
        });
    m_list->setObjectName(QStringLiteral("pickerList"));
    column->addWidget(m_list, 1);

    m_debounce = new QTimer(this);
    m_debounce->setObjectName(QStringLiteral("searchDelay")); // tests run it out by hand
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kSearchDelayMs);
    // The text is read when the timer fires and not when the key was pressed, so the search uses
    // the latest input.
    connect(m_debounce, &QTimer::timeout, this, [this] { fireAndForget(_search(m_field->text())); });
}

// ---------------------------------------------------------------- load

QCoro::Task<> UserPickerScreen::_loadRecent() {
    QPointer<UserPickerScreen> self(this);
    try {
        const QJsonArray chats = co_await Api::chats();
        if (!self) co_return;
        QSet<QString> taken;
        for (const QJsonValue& value : chats) {
            if (!value.isObject()) continue;
            const QJsonObject chat = value.toObject();
            if (textOf(chat, "type") != QLatin1String("direct") || flagOf(chat, "is_system")) continue;
            const QString peer = textOf(chat, "peer_id");
            // Several direct chats with one peer give one entry, at the place of the first. A
            // repeated id would also repeat the "u:" key that rebuild() gives to rows.
            if (peer.isEmpty() || taken.contains(peer)) continue;
            taken.insert(peer);
            const QJsonObject user = userFromChat(chat);
            if (_ok(user)) m_recent.append(user);
        }
    } catch (const QuorvaneError&) {
        // No recent people: the empty state explains what to type.
    }
    // Reached after success and after a failed request. The check inside the try block is skipped
    // when the call throws, so the page has to be checked again before its fields are touched.
    if (!self) co_return;
    m_loading = false;
    rebuild();
}

// ---------------------------------------------------------------- act

bool UserPickerScreen::_ok(const QJsonObject& user) const {
    // Applied to recent people and to search results alike. An id is required because rows, chips
    // and the selection are all matched by it.
    const QString id = idOf(user);
    if (id.isEmpty()) return false;
    if (AppState::instance().userId() == id) return false;
    if (m_options.exclude.contains(id)) return false;
    if (!m_options.includeBots && flagOf(user, "is_bot")) return false;
    return true;
}

void UserPickerScreen::_onQuery(const QString&) {
    // Starting a running timer restarts it, so a search begins 300 ms after the last change. The
    // rebuild does not wait, because the first character typed or the last one deleted switches
    // between the recent people and the results.
    m_debounce->start();
    rebuild();
}

QCoro::Task<> UserPickerScreen::_search(QString text) {
    QPointer<UserPickerScreen> self(this);
    QString q = text.trimmed();
    // Removes the first "@" wherever it stands: " @anna " is searched as "anna". A lone "@" leaves
    // nothing and takes the empty branch below, without a request.
    const qsizetype at = q.indexOf(QLatin1Char('@'));
    if (at >= 0) q.remove(at, 1);
    // Set before the request and also for an empty query, so that an answer still on its way for
    // an older text no longer matches and is dropped.
    m_lastQuery = q;
    if (q.isEmpty()) {
        m_results.clear();
        rebuild();
        co_return;
    }
    m_searching = true;
    rebuild();
    std::optional<QJsonArray> answer;
    try {
        answer = co_await Api::searchUsers(q);
    } catch (const QuorvaneError&) {
        // A failed search leaves the last results on screen.
    }
    if (!self) co_return;
    // Searches can overlap and answers may arrive out of order. If "an" is answered after "anna"
    // was sent, q is "an" while m_lastQuery is "anna", and the list is left alone. After a failure
    // there is no answer and the earlier results remain.
    if (answer && q == m_lastQuery) {
        m_results.clear();
        for (const QJsonValue& value : *answer)
            if (value.isObject() && _ok(value.toObject()))
                m_results.append(textbounds::boundedUser(value.toObject()));
    }
    m_searching = false;
    rebuild();
}

bool UserPickerScreen::isSelected(const QString& id) const {
    for (const QJsonObject& user : m_selection)
        if (idOf(user) == id) return true;
    return false;
}

void UserPickerScreen::_tap(const QJsonObject& user) {
    // Single choice: the tapped person is the whole result and the page closes without a
    // confirming button.
    if (!m_options.multi) {
        finish({user});
        return;
    }
    const QString id = idOf(user);
    // Compares ids and not whole maps, since the same person can come from a chat and from a
    // search with different fields. With A and B chosen, tapping A leaves B; tapping A again gives
    // B, A, as a new choice goes to the end.
    for (qsizetype i = 0; i < m_selection.size(); ++i) {
        if (idOf(m_selection.at(i)) == id) {
            m_selection.removeAt(i);
            rebuildStrip();
            rebuild();
            return;
        }
    }
    m_selection.append(user);
    rebuildStrip();
    rebuild();
}

void UserPickerScreen::_done() {
    // TextAction already ignores taps while inactive, but this method is public and must keep the
    // rule for direct calls too.
    if (!actionEnabled()) return;
    finish(m_selection);
}

void UserPickerScreen::finish(const QList<QJsonObject>& users) {
    // Stops a pending search from starting while the page is closing.
    m_debounce->stop();
    QJsonArray out;
    for (const QJsonObject& user : users)
        out.append(user);
    // An empty array still makes a valid QVariant, which is how pickUsers() tells "nobody chosen"
    // from going back.
    closePage(this, QVariant(out));
}

// ---------------------------------------------------------------- what shows

bool UserPickerScreen::queryTyped() const {
    // Trimmed in the same way as in _search(), so a field of spaces counts as no query and keeps
    // the recent people on screen.
    return !m_field->text().trimmed().isEmpty();
}

const QList<QJsonObject>& UserPickerScreen::shownList() const {
    return queryTyped() ? m_results : m_recent;
}

QString UserPickerScreen::actionText() const {
    if (!m_options.multi) return QString();
    if (m_selection.isEmpty()) return m_options.action;
    // With two people chosen the default label reads "Готово (2)".
    return m_options.action + QStringLiteral(" (") + QString::number(m_selection.size()) + QLatin1Char(')');
}

bool UserPickerScreen::actionEnabled() const {
    return m_options.multi && (m_options.allowEmpty || !m_selection.isEmpty());
}

QString UserPickerScreen::bodyKind() const {
    // Loading concerns the recent people alone, so once something is typed the skeleton gives way
    // to the search results or their empty state.
    if (m_loading && !queryTyped()) return QStringLiteral("skeleton");
    return shownList().isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

QWidget* UserPickerScreen::rowFor(const QString& userId) const {
    // Must build the same key as rebuild() does for user rows.
    return m_list->widgetFor(QStringLiteral("u:") + userId);
}

void UserPickerScreen::rebuild() {
    if (m_action) {
        m_action->setText(actionText());
        m_action->setActive(actionEnabled());
    }
    m_progress->setVisible(m_searching);
    QList<LazyList::Item> items;
    const QString kind = bodyKind();
    // The key carries the state so that a row rebinds when it changes.
    const QString mode = queryTyped() ? QStringLiteral("q") : QStringLiteral("r");
    if (kind == QLatin1String("skeleton")) {
        items.append({SkeletonKind, ListSkeleton::kRowHeight * 6, QStringLiteral("skeleton"), 0, true});
    } else if (kind == QLatin1String("empty")) {
        items.append({queryTyped() ? EmptyQuery : EmptyNone, 320, QStringLiteral("empty-") + mode, 0, true});
    } else {
        items.append(
            {queryTyped() ? CaptionResults : CaptionRecent, 44, QStringLiteral("caption-") + mode, 0});
        const QList<QJsonObject>& list = shownList();
        // The index points into shownList(), which the bind callback reads again later. Whatever
        // changes the query or one of the two lists therefore has to call rebuild(), or rows would
        // be bound from old positions.
        for (int i = 0; i < list.size(); ++i)
            items.append({UserRowKind, 66, QStringLiteral("u:") + idOf(list.at(i)), i});
    }
    m_list->setItems(items);
}

void UserPickerScreen::rebuildStrip() {
    QPointer<UserPickerScreen> self(this);
    // The strip is built from scratch on each change. A tap on a chip goes through _tap(), which
    // finds the person already chosen and removes them.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(6);
    for (const QJsonObject& user : m_selection) {
        auto* chip = new ChosenChip(user, [self, user] {
            if (self) self->_tap(user);
        });
        chip->setObjectName(QStringLiteral("chosen-") + idOf(user));
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    // The layout has to be in place before this call. The scroll area takes ownership of the row
    // and deletes the former one with its chips, so no pointer to a chip may be kept across a
    // rebuild.
    m_strip->setWidget(row);
    // setWidget() turns background filling on, so switching it off works only after that call.
    row->setAutoFillBackground(false);
    m_stripRow = row;
    m_strip->setVisible(!m_selection.isEmpty());
}

QWidget* UserPickerScreen::strip() const {
    return m_strip;
}
