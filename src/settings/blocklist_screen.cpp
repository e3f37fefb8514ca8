/*
 * Shows the people the user has blocked and lets each one be unblocked. The page builds its four
 * views once, then loads the list in a coroutine; the loading and failed flags and the list itself
 * are the shared state from which one refresh step picks the visible view. Unblocking waits for
 * the server and then edits the local list, without loading it again. Both coroutines can outlive
 * the page, so they check that it still exists before touching it after a wait.
 */
#include "settings/blocklist_screen.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_bar.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using records::nameOf;
using records::textOf;

// A centred icon, a line and an optional action.
QWidget* centred(Glyph icon, double iconSize, const QString& text, QWidget* action, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    // Equal stretches above and below keep the group in the vertical middle at any height.
    column->addStretch();
    auto* glyph = new GlyphBox(icon, subtleText(), iconSize, box);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(
        new TextLabel(text, {.size = 15, .role = TextRole::Subtle, .align = Qt::AlignCenter}, box));
    if (action) {
        column->addSpacing(6);
        // The layout reparents the action to the box, so a caller may pass one created without a
        // parent.
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return box;
}

// One blocked person on a card: the avatar, the name and handle, and the way back.
class BlockedRow : public QWidget {
public:
    BlockedRow(const QJsonObject& user, std::function<void()> onUnblock, QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        // The painted card starts 8 px below the row's top, so the top margin is 8 for that gap
        // plus 10 inside the card; the bottom needs only 10.
        row->setContentsMargins(12, 10 + 8, 8, 10);
        row->setSpacing(12);
        const QString name = nameOf(user);
        Avatar::Options look{.accent = true};
        const QString picture = textOf(user, "avatar_url");
        // With no address the picture option stays unset.
        if (!picture.isEmpty()) look.picture = picture;
        row->addWidget(new Avatar(name, 44, look, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TextLabel(name, {.size = 15, .weight = 600, .maxLines = 1}, this);
        title->setObjectName(QStringLiteral("blockedName"));
        texts->addWidget(title);
        const QString handle = textOf(user, "handle", textbounds::kName);
        if (!handle.isEmpty())
            texts->addWidget(new TextLabel(QStringLiteral("@") + handle,
                                           {.size = 13, .role = TextRole::Subtle, .maxLines = 1}, this));
        row->addLayout(texts, 1);
        auto* unblock = new DialogAction(QStringLiteral("Разблокировать"), TextRole::Accent,
                                         std::move(onUnblock), 700, this);
        unblock->setObjectName(QStringLiteral("unblock-") + textOf(user, "id"));
        row->addWidget(unblock);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor());
        // The 8 px left unpainted at the top are the gap between neighbouring cards.
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 8, 0, 0), 18, 18);
    }
};

void showBar(QWidget* context, const QString& text, bool error) {
    OverlayHost* host = OverlayHost::of(context);
    // Without an overlay host the message is dropped silently.
    if (!host) return;
    host->showMessageBar(new ToastContent(text, error ? kToastErrorIcon : kToastIcon,
                                          QColor::fromRgba(error ? kToastErrorIconColor : kToastIconColor)),
                         BlocklistScreen::kBarMs);
}

} // namespace

// ---------------------------------------------------------------- build the view

BlocklistScreen::BlocklistScreen(QWidget* parent)
    : Page(parent) {
    setObjectName(QStringLiteral("blocklist"));
    // The views must exist before the load starts, because load() calls refresh(), which uses the
    // stack, before its first wait.
    buildView();
    fireAndForget(load());
}

void BlocklistScreen::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makePageBar(this, QStringLiteral("Чёрный список")));

    auto* body = new QWidget(this);
    // Views are shown by index, so the order they are added in must match the values of View:
    // loading, failed, empty, list.
    m_body = new QStackedLayout(body);
    m_body->addWidget(new Spinner({.size = 32, .lineWidth = 3}, body));
    auto* retry = new DialogAction(
        QStringLiteral("Повторить"), TextRole::Accent, [this] { fireAndForget(load()); }, 700);
    retry->setObjectName(QStringLiteral("retry"));
    QWidget* failed = centred(fill(icons::warning), 34, QStringLiteral("Не удалось загрузить"), retry, body);
    failed->setObjectName(QStringLiteral("blocklistFailed"));
    m_body->addWidget(failed);
    QWidget* empty =
        centred(bold(icons::userCheck), 40, QStringLiteral("Никто не заблокирован"), nullptr, body);
    empty->setObjectName(QStringLiteral("blocklistEmpty"));
    m_body->addWidget(empty);
    m_list = new LazyList(LazyList::column(), body);
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) {
        return bindRow(item.index, row, m_list->viewport());
    });
    m_body->addWidget(m_list);
    outer->addWidget(body, 1);
}

// ---------------------------------------------------------------- load

QCoro::Task<> BlocklistScreen::load() {
    QPointer<BlocklistScreen> self(this);
    m_loading = true;
    m_failed = false;
    // Shows the spinner at once; on a retry this also hides the retry button while the request
    // runs.
    refresh();
    const auto answer = co_await attempt(Api::blockedUsers());
    // The page may have been closed during the wait, and then no member may be touched.
    if (!self) co_return;
    m_loading = false;
    m_failed = !answer;
    // A failed load leaves the list empty too, so refresh() tests the failed flag before
    // emptiness; otherwise an error would read as nobody being blocked.
    m_blocked.clear();
    for (const QJsonValue& v : answer ? *answer : QJsonArray())
        if (v.isObject())
            m_blocked.append(
                textbounds::boundedUser(v.toObject())); // addresses over their bound read as none
    refresh();
}

void BlocklistScreen::refresh() {
    if (m_loading)
        m_view = View::Loading;
    else if (m_failed)
        m_view = View::Failed;
    else if (m_blocked.isEmpty())
        m_view = View::Empty;
    else
        m_view = View::List;
    m_body->setCurrentIndex(int(m_view));
    // The rows are updated only when the list is the visible view.
    if (m_view != View::List) return;
    QStringList keys;
    // The index keeps keys unique when an id occurs twice. It also changes the keys after a
    // removal: a#0, b#1, c#2 without b becomes a#0, c#1, so c counts as a new row.
    for (qsizetype i = 0; i < m_blocked.size(); ++i)
        keys << textOf(m_blocked.at(i), "id") + QLatin1Char('#') + QString::number(i);
    m_list->setRows(keys);
}

QWidget* BlocklistScreen::bindRow(int row, QWidget* existing, QWidget* parent) {
    // A key names one person at one place in the list: its row stays as it is.
    if (existing) return existing;
    const QJsonObject user = m_blocked.value(row);
    const QString id = textOf(user, "id");
    // The handler holds its own copy of the id, not the row number, which may shift after a
    // removal.
    return new BlockedRow(
        user, [this, id] { fireAndForget(unblock(id)); }, parent);
}

// ---------------------------------------------------------------- act

QCoro::Task<> BlocklistScreen::unblock(QString userId) {
    QPointer<BlocklistScreen> self(this);
    const auto unblocked = co_await attempt(Api::unblockUser(userId));
    if (!self) co_return;
    // On failure the person stays listed and the error text is shown.
    if (!unblocked) {
        showBar(this, unblocked.error(), true);
        co_return;
    }
    // A duplicated row of the same person goes too.
    m_blocked.removeIf([&](const QJsonObject& user) { return textOf(user, "id") == userId; });
    // Removing the last person switches to the empty view here.
    refresh();
    showBar(this, QStringLiteral("Разблокирован"), false);
}
