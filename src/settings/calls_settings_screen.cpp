/*
 * Builds the calls page once and then keeps it in step with AppState. Each switch and privacy row
 * is stored in a hash under its preference key, and refresh() walks both hashes on
 * AppState::changed to show the current values again. A switch writes its new value straight
 * through setCallPref(), while a privacy row starts a coroutine that opens the choice sheet. The
 * key given to a tile therefore does three jobs: it reads the value, names the widget and finds
 * the tile again on refresh.
 */
#include "settings/calls_settings_screen.h"
#include "settings/privacy_sheet.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

// Read from AppState on each call, so the card paints with the accent in force at that moment.
QColor accentColour() {
    return QColor::fromRgb(AppState::instance().accent());
}

// The card on top: the lock icon and what the four emoji of a call are for.
class InfoCard : public QWidget {
public:
    explicit InfoCard(QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("callsInfoCard"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    static QString text() {
        return QStringLiteral(
            "Звонки защищены сквозным шифрованием. Во время разговора сверьте четыре эмодзи "
            "вверху экрана — если они совпадают, вас никто не слышит.");
    }
    bool hasHeightForWidth() const override { return true; }
    // Adds the top margin, the icon, the gap, the wrapped text and the bottom margin: a text 40 px
    // high gives 16 + 30 + 10 + 40 + 16 = 112. paintEvent() places the icon and text with the same
    // numbers, so both must change together.
    int heightForWidth(int width) const override {
        return int(std::ceil(16 + 30 + 10 + box(width).height() + 16));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    // Leaves 18 px on either side of the text. The floor of 1 keeps the wrap width positive when
    // the card is 36 px wide or less, as it can be before the first layout.
    TextBox box(int width) const { return TextBox(text(), uiFont(13.5), std::max(1, width - 36)); }
    // The text wraps differently at each width, so the height is fixed anew after a resize. The
    // resize this causes has the same width and so asks for the same height, which ends the cycle.
    void resizeEvent(QResizeEvent*) override { setFixedHeight(heightForWidth(width())); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Runs from the top left corner to the bottom right one, fading the accent from 22% to 6%
        // opacity.
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, withAlpha(accentColour(), 0.22));
        gradient.setColorAt(1, withAlpha(accentColour(), 0.06));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawPath(roundedPath(QRectF(rect()), Corners::all(26)));
        paintGlyph(painter, QRectF(18, 16, 30, 30), bold(icons::password), accentColour(), 30);
        // The text starts at y = 56, below the icon and its gap, and wraps at the same width that
        // heightForWidth() measured.
        box(width()).paint(painter, QPointF(18, 16 + 30 + 10), Theme::current().onSurface);
    }
};

} // namespace

QString CallsSettingsScreen::privacyLabel(const QString& value) {
    // The leading :: picks the free function from the enclosing scope. Without it the name would
    // resolve to this static member, which would call itself without end.
    return ::privacyLabel(value);
}

CallsSettingsScreen::CallsSettingsScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Звонки"), parent) {
    setObjectName(QStringLiteral("callsSettingsScreen"));
    build();
    // Connected after build(), once the hashes are filled. Passing this as the receiver lets Qt
    // drop the connection when the screen is destroyed.
    connect(&AppState::instance(), &AppState::changed, this, &CallsSettingsScreen::refresh);
}

void CallsSettingsScreen::build() {
    setColumnMargins(16, 4, 40);
    add(new InfoCard);
    // Gives the groups below one shape: a gap, a caption and a card holding the rows in list
    // order.
    const auto section = [this](const QString& label, const QList<QWidget*>& rows) {
        addSpace(18);
        add(new SectionLabel(label));
        add(new SectionCard(rows));
    };
    section(
        QStringLiteral("Конфиденциальность"),
        {privacyRow(bold(icons::phone), QStringLiteral("Кто может мне звонить"), QStringLiteral("calls"),
                    QStringLiteral("Кто может звонить"),
                    QStringLiteral("Остальные увидят «Пользователь ограничил звонки».")),
         privacyRow(bold(icons::shield), QStringLiteral("Прямое соединение (P2P)"), QStringLiteral("p2p"),
                    QStringLiteral("Прямое соединение"),
                    QStringLiteral("С остальными звонок пойдёт через сервер Quorvane — они не узнают твой "
                                   "IP-адрес. Качество может быть чуть ниже."))});
    section(QStringLiteral("Звук"),
            {_sw(bold(icons::waveform), QStringLiteral("noise"), QStringLiteral("Шумоподавление"),
                 QStringLiteral("Убирает шум улицы и вентилятора")),
             _sw(bold(icons::headphones), QStringLiteral("echo"), QStringLiteral("Эхоподавление"),
                 QStringLiteral("Собеседник не слышит себя")),
             _sw(bold(icons::microphone), QStringLiteral("agc"), QStringLiteral("Автогромкость микрофона"))});
    section(
        QStringLiteral("Видео"),
        {_sw(bold(icons::videoCamera), QStringLiteral("hd"), QStringLiteral("HD-видео (720p)"),
             QStringLiteral("Выключи, если связь слабая")),
         _sw(bold(icons::wifiSlash), QStringLiteral("saver"), QStringLiteral("Экономия трафика"),
             QStringLiteral("360p и 15 кадров в секунду")),
         _sw(bold(icons::arrowsLeftRight), QStringLiteral("mirror"), QStringLiteral("Зеркалить своё видео"),
             QStringLiteral("Только на твоём экране, собеседник видит как есть"))});
    section(QStringLiteral("Входящие"),
            {_sw(bold(icons::bellRinging), QStringLiteral("ring"), QStringLiteral("Мелодия звонка"),
                 QStringLiteral("Мелодия Quorvane"))});
    section(QStringLiteral("Видеосообщения"), {_sw(fill(icons::playCircle), QStringLiteral("roundAutoplay"),
                                                   QStringLiteral("Автовоспроизведение без звука"),
                                                   QStringLiteral("Кружочки в чате оживают сами"))});
    addSpace(10);
    auto* note = new TextLabel(QStringLiteral("Нажми на значок микрофона в чате, чтобы переключиться на "
                                              "видеосообщение, и удерживай, чтобы записать. Смахни вверх — "
                                              "запись без рук."),
                               {.size = 12.5, .role = TextRole::Subtle});
    note->setObjectName(QStringLiteral("callsNote"));
    add(note);
    // The stretch takes the spare height, so the sections stay together at the top on a tall
    // window.
    column()->addStretch(1);
}

SwitchTile* CallsSettingsScreen::_sw(Glyph icon, const QString& name, const QString& title,
                                     const QString& subtitle) {
    // The callback captures the preference name by value and reaches AppState directly, so it
    // needs no pointer to this screen.
    auto* tile = new SwitchTile(icon, title, subtitle, AppState::instance().callPref(name),
                                [name](bool value) { AppState::instance().setCallPref(name, value); });
    tile->setObjectName(QStringLiteral("pref_") + name);
    // The name must be unique on the page: a second switch under it would replace this entry, and
    // refresh() would no longer update the first.
    m_switches.insert(name, tile);
    return tile;
}

SettingsTile* CallsSettingsScreen::privacyRow(Glyph icon, const QString& title, const QString& key,
                                              const QString& sheetTitle, const QString& explanation) {
    SettingsTile::Options options;
    options.subtitle = privacyLabel(AppState::instance().privacyOf(key));
    // Becomes null when the screen is destroyed. It is tested on the tap and again inside the
    // coroutine, before the member call.
    QPointer<CallsSettingsScreen> self(this);
    options.onTap = [self, key, sheetTitle, explanation] {
        if (!self) return;
        // The tap handler is a plain callback and cannot await, so the coroutine is started here
        // and its end is not waited for.
        fireAndForget([self, key, sheetTitle, explanation]() -> QCoro::Task<> {
            if (self) co_await self->_pick(key, sheetTitle, explanation);
        });
    };
    auto* tile = new SettingsTile(icon, title, options);
    tile->setObjectName(QStringLiteral("privacy_") + key);
    m_privacyRows.insert(key, tile);
    return tile;
}

void CallsSettingsScreen::refresh() {
    const AppState& app = AppState::instance();
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it)
        it.value()->setValue(app.callPref(it.key()));
    // The hash holds the raw key, not the label, so the subtitle is worked out again from the
    // stored privacy value.
    for (auto it = m_privacyRows.cbegin(); it != m_privacyRows.cend(); ++it)
        it.value()->setSubtitle(privacyLabel(app.privacyOf(it.key())));
}

// Not a coroutine itself: it returns the task made by pickPrivacy(), and the caller awaits that
// one directly.
QCoro::Task<> CallsSettingsScreen::_pick(QString key, QString title, QString explanation) {
    return pickPrivacy(this, std::move(key), std::move(title), std::move(explanation));
}
