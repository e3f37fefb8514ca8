/*
 * Builds the about page as a column of header, description card and four tiles, and runs the
 * update check behind the first tile. The tile handlers hold a guarded pointer to the page, so a
 * tap that arrives after it is gone does nothing. A check flows from _checkUpdate through
 * showChecking, which keeps the flag and the tile in step, and ends in a toast or in offer, which
 * builds the update dialog.
 */
#include "settings/about_screen.h"

#include "core/api.h"
#include "core/async.h"
#include "core/update_offer.h"
#include "settings/help_screen.h"
#include "settings/legal_screen.h"
#include "ui/dialogs.h"
#include "ui/halo.h"
#include "ui/icons.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/painting.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace {

// Used by the painted square and by the glow's shape alike, so a change here keeps the two
// aligned.
constexpr double kAboutLogoSide = 96;
constexpr double kAboutLogoRadius = 30;

// The application's mark, white on the accent gradient, with a glow in the accent below it.
class AboutLogo : public QWidget {
public:
    AboutLogo() {
        setFixedSize(int(kAboutLogoSide), int(kAboutLogoSide));
        followLook(this);
        // The shapes come from a callback, so the accent is read when they are asked for and not
        // fixed when the logo is built.
        new Halo(this, [] {
            const QList<BoxShadow> glow{BoxShadow{withAlpha(accentColor(), 0.40), QPointF(0, 10), 24, 0}};
            return QList<ShadowShape>{
                {QRectF(0, 0, kAboutLogoSide, kAboutLogoSide), Corners::all(kAboutLogoRadius), glow}};
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(0, 0, kAboutLogoSide, kAboutLogoSide);
        p.fillPath(roundedPath(square, Corners::all(kAboutLogoRadius)),
                   accentGradient(accentColor(), square));
        // The mark drawn over the whole square reaches 48 across.
        AppLogo::paintMark(p, square);
    }
};

QString aboutBuildText() {
    return QStringLiteral("Сборка %1").arg(Api::kClientBuild);
}

} // namespace

AboutScreen::AboutScreen(QWidget* parent)
    : SectionPage(QStringLiteral("О приложении"), parent) {
    setObjectName(QStringLiteral("aboutScreen"));
    setColumnMargins(16, 8, 40);
    add(new FadeSlideIn(buildHeader(), 0, 12));
    addSpace(24);
    add(buildDescription());
    addSpace(14);
    add(buildTiles());
    addSpace(22);
    add(new TextLabel(QStringLiteral("Сделано с любовью · 2026"),
                      {.size = 12, .role = TextRole::Subtle, .align = Qt::AlignHCenter}));
    // The stretch takes the spare height, which keeps the content at the top of a tall window.
    column()->addStretch(1);
}

QWidget* AboutScreen::buildHeader() {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AboutLogo, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    auto* name =
        new TextLabel(QStringLiteral("Quorvane"), {.size = 26, .weight = 900, .align = Qt::AlignHCenter});
    name->setObjectName(QStringLiteral("appName"));
    column->addWidget(name);
    column->addSpacing(4);
    auto* build =
        new TextLabel(aboutBuildText(), {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
    build->setObjectName(QStringLiteral("buildNumber"));
    column->addWidget(build);
    return header;
}

QWidget* AboutScreen::buildDescription() {
    auto* box = new QWidget;
    auto* margins = new QVBoxLayout(box);
    margins->setContentsMargins(18, 16, 18, 16);
    auto* text = new TextLabel(
        QStringLiteral("Быстрый и красивый мессенджер: личные чаты, группы и каналы, боты с открытым API, "
                       "голосовые, реакции, облачный пароль и гибкая конфиденциальность."),
        {.size = 14, .role = TextRole::Subtle, .height = 1.5}, box);
    text->setObjectName(QStringLiteral("description"));
    margins->addWidget(text);
    return new SectionCard({box});
}

QWidget* AboutScreen::buildTiles() {
    QPointer<AboutScreen> self(this);
    SettingsTile::Options check;
    // The tap acts on this page and opens no other, so there is no chevron; the trailing place
    // serves the spinner instead.
    check.chevron = false;
    check.onTap = [self] {
        if (self) fireAndForget([self]() -> QCoro::Task<> { co_await self->_checkUpdate(); });
    };
    // Kept in a member because showChecking disables it and changes its trailing widget later.
    m_updateTile =
        new SettingsTile(bold(icons::arrowsClockwise), QStringLiteral("Проверить обновления"), check);
    m_updateTile->setObjectName(QStringLiteral("update"));

    SettingsTile::Options terms;
    terms.onTap = [self] {
        if (self) self->openLegal(termsOfUseTitle(), termsOfUseText());
    };
    auto* termsTile = new SettingsTile(bold(icons::fileText), termsOfUseTitle(), terms);
    termsTile->setObjectName(QStringLiteral("terms"));

    SettingsTile::Options policy;
    policy.onTap = [self] {
        if (self) self->openLegal(privacyPolicyTitle(), privacyPolicyText());
    };
    auto* policyTile = new SettingsTile(bold(icons::shieldCheck), privacyPolicyTitle(), policy);
    policyTile->setObjectName(QStringLiteral("policy"));

    SettingsTile::Options feedback;
    feedback.subtitle = QStringLiteral("Напиши нам — читаем всё");
    feedback.onTap = [self] {
        if (self) fireAndForget([self]() -> QCoro::Task<> { co_await openSupportChat(self); });
    };
    auto* feedbackTile =
        new SettingsTile(bold(icons::chatTeardrop), QStringLiteral("Оставить отзыв"), feedback);
    feedbackTile->setObjectName(QStringLiteral("feedback"));

    return new SectionCard({m_updateTile, termsTile, policyTile, feedbackTile});
}

SettingsTile* AboutScreen::tile(const QString& name) const {
    // The lookup goes by object name, so the names set in buildTiles are the keys; an unknown name
    // gives null.
    return findChild<SettingsTile*>(name);
}

void AboutScreen::openLegal(const QString& title, const QString& text) {
    // The page is created only once a navigator is found, so nothing is left without an owner when
    // there is none.
    if (Navigator* nav = Navigator::of(this)) nav->push(new LegalScreen(title, text));
}

// ---------------------------------------------------------------- update check

void AboutScreen::showChecking(bool checking) {
    m_checking = checking;
    // While it runs the tile shows a small spinner and takes no taps.
    m_updateTile->setEnabled(!checking);
    m_updateTile->setTrailing(checking ? new Spinner(Spinner::Options{.size = 20, .lineWidth = 2}) : nullptr);
}

QCoro::Task<> AboutScreen::_checkUpdate() {
    // No suspension lies between this test and showChecking(true), so two quick calls cannot both
    // get through.
    if (m_checking) co_return;
    QPointer<AboutScreen> self(this);
    showChecking(true);
    // The result has two levels: the outer one tells whether the request succeeded, the inner one
    // whether it brought an entry. A failure goes to the error toast, a success without an entry
    // means up to date, and a success with one goes to offer.
    const auto entry = co_await attempt(Api::checkUpdateOrThrow());
    // The page can be destroyed while the request is pending. What follows touches its members, so
    // this test has to come first after the wait.
    if (!self) co_return;
    // Done before the outcome is looked at, so a failure too leaves the tile ready for another
    // try.
    showChecking(false);
    if (!entry) {
        toast(this, entry.error(), true);
    } else if (!*entry) {
        toast(this, QStringLiteral("У тебя последняя версия 👌"));
    } else {
        offer(UpdateOffer::fromEntry(**entry));
    }
}

void AboutScreen::offer(const UpdateOffer& offer) {
    // No "Скачать" unless the installer is a web address (the offer drops any other).
    auto* card = new DialogCard(QStringLiteral("Доступна версия ") + offer.version);
    card->setObjectName(QStringLiteral("aboutUpdateDialog"));
    // A copy, because the replacement below changes the string in place and the offer is const.
    QString notes = offer.notes.isEmpty() ? QStringLiteral("Вышло обновление Quorvane.") : offer.notes;
    // Qt's text layout takes the Unicode line separator as a forced line break inside a paragraph.
    card->setBody(notes.replace(QLatin1Char('\n'), QChar::LineSeparator));
    card->addAction(QStringLiteral("Позже"), TextRole::Subtle, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(QStringLiteral("later"));
    });
    if (!offer.directUrl.isEmpty()) {
        // Copied out because the offer is a temporary of the caller, gone long before the button
        // can be pressed.
        const QString address = offer.directUrl.toString();
        card->addAction(
            QStringLiteral("Скачать"), TextRole::Accent,
            [card, address] {
                const QString installer = address; // the action may go with the dialog
                // The dialog closes with the address as its result, where the other button gives
                // "later".
                if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(installer);
                launchLink(installer);
            },
            800);
    }
    openDialog(this, card);
}
