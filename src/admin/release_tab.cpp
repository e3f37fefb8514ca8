/*
 * Shows an administrator the current release of each client platform, a note on build numbers and
 * the history of publications, drawn from one server report. The first show, a pull or a finished
 * publication starts a load, which leaves its outcome in m_load. After an applied load,
 * refreshView lets m_body choose what to show, and for content fillList turns the report into list
 * items. The list's binder turns an item back into a widget through bindRow, which reads the same
 * report by kind and index, so items and report must stay in step.
 */
#include "admin/release_tab.h"

#include "admin/admin_pages.h"
#include "core/api.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/text_bounds.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/pull_to_refresh.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double kReleaseRadius = 20;
constexpr Glyph kReleaseUploadIcon = bold(icons::uploadSimple);

// A piece of a card cut into rows: the card colour, rounded at the card's ends only.
class ReleaseCardPiece : public QWidget {
public:
    ReleaseCardPiece(bool first, bool last, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_first(first)
        , m_last(last) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A row in the middle gets zero for both radii and so has square corners, which lets
        // neighbouring rows join into one card. A lone row is first and last at once and gets all
        // four corners rounded.
        const double top = m_first ? kReleaseRadius : 0, bottom = m_last ? kReleaseRadius : 0;
        p.fillPath(roundedPath(QRectF(rect()), {top, top, bottom, bottom}), cardColor());
        // The divider belongs to the top of the lower row, so three rows get two lines and the
        // card's outer edges get none. It is inset by 16 on both sides.
        if (!m_first) p.fillRect(QRectF(16, 0, width() - 32, 0.5), hairline());
    }

private:
    bool m_first, m_last;
};

// The card's filled button in the accent colour: an icon and a label, white, centred.
class ReleaseFilledButton : public Pressable {
public:
    ReleaseFilledButton(Glyph icon, const QString& label, std::function<void()> onTap)
        : m_icon(icon)
        , m_label(label) {
        setTapAction(std::move(onTap));
        setFixedHeight(kHeight);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Measured in the font that paintEvent draws with, so the two must change together. The
        // icon, gap and paddings add 18 + 8 + 32 = 58; a label 100.2 wide is rounded up to 101 and
        // asks for 159.
        const QFontMetricsF metrics(uiFont(kTextSize, 700));
        return {int(std::ceil(metrics.horizontalAdvance(m_label))) + kIconSize + kGap + 2 * kPadding,
                kHeight};
    }
    // Equal to the hint, so that a layout short of room doesn't squeeze the button below its
    // label.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double scale = visualScale();
        // The origin moves to the centre for the scaling and back again afterwards. Without the
        // pair of shifts the button would shrink towards its top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(isHovered() ? accentColor().lighter(108) : accentColor());
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        const QFont font = uiFont(kTextSize, 700);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
        // Icon and label are centred as one block: in a button 200 wide, a label of 100 makes a
        // block of 126 that starts at 37, and the text begins at 63.
        const double left = (width() - (kIconSize + kGap + textWidth)) / 2;
        paintGlyph(p, QRectF(left, 0, kIconSize, height()), m_icon, Qt::white, kIconSize);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(left + kIconSize + kGap, 0, textWidth + 2, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    static constexpr int kHeight = 42;
    static constexpr int kIconSize = 18;
    static constexpr int kGap = 8;
    static constexpr int kPadding = 16;
    static constexpr double kTextSize = 14.5;
    Glyph m_icon;
    QString m_label;
};

} // namespace

// ---------------------------------------------------------------- tab

AdminReleaseTab::AdminReleaseTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("releaseTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    LazyList::Options options;
    options.margins = QMargins(16, 12, 16, 24);
    // bindRow can only build widgets, not refill them, and the binder below returns a row it is
    // given unchanged. A reused row would therefore keep the content of another item.
    options.reuse = false;
    m_list = new LazyList(options, this);
    m_list->setObjectName(QStringLiteral("releaseList"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        return row ? row : bindRow(item.kind, item.index);
    });
    // Stays hidden until refreshView has content for it.
    m_list->hide();
    m_column->addWidget(m_list, 1);
    // The pull only starts the load; load() ends it through m_pull->finish().
    m_pull = new PullToRefresh(m_list, [this] { startLoad(); });
    connect(m_list, &LazyList::pulledAtTop, m_pull, &PullToRefresh::trigger);
}

QString AdminReleaseTab::numberingNote() {
    return QStringLiteral("У каждого установщика есть версия и номер сборки (например, версия 1.0.1 и "
                          "сборка 8). Выкладывай установщик здесь под тем же номером сборки. "
                          "В этом приложении сборка %1.")
        .arg(Api::kClientBuild);
}

void AdminReleaseTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, but only the first may load by itself.
    // startLoad and load set the flag too, so a load begun before the first show isn't repeated
    // here.
    if (m_started) return;
    m_started = true;
    // Draws the state before any answer has come, so the tab isn't blank while the load runs.
    refreshView();
    startLoad();
}

void AdminReleaseTab::startLoad() {
    m_started = true;
    // The tab is held through a QPointer because the coroutine isn't awaited: if the tab is gone
    // when the body starts, nothing is loaded.
    fireAndForget([self = QPointer<AdminReleaseTab>(this)]() -> QCoro::Task<> {
        if (self) co_await self->load();
    });
}

QCoro::Task<> AdminReleaseTab::load() {
    m_started = true;
    QPointer<AdminReleaseTab> self(this);
    const bool applied = co_await m_load.run(this, Api::adminRelease());
    // The tab can be destroyed during the wait, so no member may be touched before this check.
    if (!self) co_return;
    // Comes before the test of the result, so the pull ends even when the outcome wasn't applied
    // and the view stays as it was.
    m_pull->finish();
    if (!applied) co_return;
    refreshView();
}

QCoro::Task<> AdminReleaseTab::open(QString platform, bool textOnly) {
    QPointer<AdminReleaseTab> self(this);
    // The page gets the entry as the report holds it at this moment, or an empty object when there
    // is none. The wait lasts until the page gives its result; only a true one reloads, and that
    // reload isn't awaited.
    const bool published = co_await openReleasePublish(this, platform, entryOf(platform).map, textOnly);
    if (self && published) self->startLoad();
}

// Never fails: without a report, or when the platform's key is absent or isn't an object, the
// entry is empty. The platform's card is still built from it.
ReleaseEntry AdminReleaseTab::entryOf(const QString& platform) const {
    if (!m_load.report()) return {};
    return {m_load.report()->value(platform).toObject()};
}

void AdminReleaseTab::refreshView() {
    // startLoad is handed over as the action for trying again. fillList dereferences the report
    // without a check, so it may run only while one is held.
    if (m_body.show(m_load.report().has_value(), m_load.error(), m_list, m_column, [this] { startLoad(); }) ==
        AdminView::Content) {
        fillList();
        m_list->show();
    }
    // Sent after every refresh, even if the kind of view is the same as before.
    Q_EMIT viewChanged();
}

void AdminReleaseTab::fillList() {
    // Each fill gets its own key prefix, so "3:card0" becomes "4:card0" after the next load. Rows
    // are never refilled, and a key that stayed the same could leave a widget with the old
    // report's data in place.
    ++m_generation;
    const QString tag = QString::number(m_generation) + QLatin1Char(':');
    QList<LazyList::Item> items;
    auto add = [&](int kind, const QString& key, int index) {
        items.append({kind, LazyList::kMeasured, tag + key, index});
    };
    // The index means a position in releasePlatforms() for cards and in the history array for
    // history rows; bindRow reads it back by kind. With three platforms and two publications the
    // list has 3 + 1 + 1 + 2 = 7 items, with no history just 4.
    for (int i = 0; i < releasePlatforms().size(); ++i)
        add(CardKind, QStringLiteral("card") + QString::number(i), i);
    add(NoteKind, QStringLiteral("note"), 0);
    const QJsonArray history = m_load.report()->value(QLatin1String("history")).toArray();
    if (!history.isEmpty()) add(LabelKind, QStringLiteral("history"), 0);
    for (int i = 0; i < history.size(); ++i)
        add(HistoryKind, QStringLiteral("row") + QString::number(i), i);
    m_list->setItems(items);
}

// Each call builds a new widget without a parent and hands it to the list.
QWidget* AdminReleaseTab::bindRow(int kind, int index) {
    switch (kind) {
    case CardKind: {
        const ReleasePlatform& platform = releasePlatforms().at(index);
        return platformCard(platform, entryOf(platform.key));
    }
    case NoteKind: {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(4, 2, 4, 10);
        auto* note = new TextLabel(numberingNote(), {.size = 12.5, .role = TextRole::Subtle});
        note->setObjectName(QStringLiteral("releaseNote"));
        column->addWidget(note);
        return box;
    }
    case LabelKind: {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 10, 0, 6);
        column->addWidget(new SectionLabel(QStringLiteral("История")));
        return box;
    }
    case HistoryKind: {
        // Read again from the stored report, so the index is the one fillList gave. An index
        // outside the array would give an empty object, not a crash.
        const QJsonArray history = m_load.report()->value(QLatin1String("history")).toArray();
        return historyRow(history.at(index).toObject(), index == 0, index == history.size() - 1);
    }
    default:
        return new QWidget;
    }
}

QWidget* AdminReleaseTab::platformCard(const ReleasePlatform& platform, const ReleaseEntry& entry) {
    auto* outer = new QWidget;
    auto* outerColumn = new QVBoxLayout(outer);
    // The outer widget paints nothing, so its bottom margin is the gap between cards.
    outerColumn->setContentsMargins(0, 0, 0, 12);
    auto* card = new ReleaseCardPiece(true, true);
    card->setObjectName(QStringLiteral("releaseCard"));
    card->setProperty("platform", platform.key);
    outerColumn->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new IconTile({.icon = platform.icon, .size = 42}), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(platform.label, {.size = 15.5, .weight = 700, .maxLines = 1}));
    auto* status = new TextLabel(entry.statusLine(), {.size = 13, .role = TextRole::Subtle, .maxLines = 2});
    status->setObjectName(QStringLiteral("releaseStatus"));
    texts->addWidget(status);
    const QJsonValue time = entry.time();
    // Any other kind of value, a missing one included, leaves the line out instead of showing an
    // empty date.
    if (time.isString()) {
        auto* when =
            new TextLabel(releaseDate(time), {.size = 12.5, .role = TextRole::Subtle, .maxLines = 1});
        when->setObjectName(QStringLiteral("releaseTime"));
        texts->addWidget(when);
    }
    head->addLayout(texts, 1);
    if (entry.mandatory()) {
        auto* pill = new AdminPill(QStringLiteral("обязательное"), QColor::fromRgba(kMandatoryColor));
        pill->setObjectName(QStringLiteral("releaseMandatory"));
        head->addWidget(pill, 0, Qt::AlignTop);
    }
    column->addLayout(head);

    if (entry.published() && !entry.notes().isEmpty()) {
        QString shown = entry.notes();
        // Qt's text layout breaks lines at this separator and not at a plain newline.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        auto* notes = new TextLabel(shown, {.size = 13, .role = TextRole::Subtle, .maxLines = 4});
        notes->setObjectName(QStringLiteral("releaseNotes"));
        column->addWidget(notes);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPointer<AdminReleaseTab> self(this);
    // A copy, because the tap comes long after this call and the platform reference shouldn't be
    // relied on by then. The handlers test the tab twice: at the tap and again when the coroutine
    // starts.
    const QString key = platform.key;
    auto* publish =
        new ReleaseFilledButton(kReleaseUploadIcon, QStringLiteral("Выложить новую"), [self, key] {
            if (self)
                fireAndForget([self, key]() -> QCoro::Task<> {
                    if (self) co_await self->open(key);
                });
        });
    publish->setObjectName(QStringLiteral("releasePublish"));
    actions->addWidget(publish, 1);
    // Changing only the text needs a release that exists, so an unpublished platform gets just the
    // upload button.
    if (entry.published()) {
        auto* edit = new DialogAction(QStringLiteral("Изменить текст"), TextRole::Accent, [self, key] {
            if (self)
                fireAndForget([self, key]() -> QCoro::Task<> {
                    if (self) co_await self->open(key, true);
                });
        });
        edit->setObjectName(QStringLiteral("releaseEditText"));
        // The text button's own padding is the gap to the filled one.
        actions->setSpacing(0);
        actions->addWidget(edit);
    }
    column->addLayout(actions);
    return outer;
}

QWidget* AdminReleaseTab::historyRow(const QJsonObject& row, bool first, bool last) {
    auto* piece = new ReleaseCardPiece(first, last);
    piece->setObjectName(QStringLiteral("releaseHistoryRow"));
    auto* column = new QVBoxLayout(piece);
    // Only the card's ends get the extra 6 pixels, matching the corners that the piece rounds.
    column->setContentsMargins(0, first ? 6 : 0, 0, last ? 6 : 0);
    auto* list = new ListRow;
    const ReleasePlatform* platform =
        releasePlatformOf(admin::textOrNumber(row.value(QLatin1String("platform")), textbounds::kName));
    // A publication for a platform that isn't in the list still gets its row, with the fallback
    // icon.
    const Glyph icon = platform ? platform->icon : kUnknownPlatformIcon;
    piece->setProperty("icon", uint(icon.code));
    list->setLeading(IconPlate{.icon = icon, .color = accentColor()});
    list->setTitle(admin::textOrNumber(row.value(QLatin1String("version")), textbounds::kName) +
                   QStringLiteral(" · сборка ") +
                   admin::textOrNumber(row.value(QLatin1String("build")), textbounds::kName));
    list->setTitleFont(15, 700);
    QString notes = admin::textOrNumber(row.value(QLatin1String("notes")), textbounds::kBody);
    // Date and author share the first line and the notes follow below. The separator is added even
    // when the notes are empty.
    list->setSubtitle(releaseDate(row.value(QLatin1String("at"))) + QStringLiteral(" · ") +
                      admin::textOrNumber(row.value(QLatin1String("by")), textbounds::kName) +
                      QChar::LineSeparator + notes.replace(QLatin1Char('\n'), QChar::LineSeparator));
    list->setSubtitleFont(13, 4);
    column->addWidget(list);
    return piece;
}
