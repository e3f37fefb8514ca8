/*
 * Shows a sheet of attachment tiles over a conversation and sends what the user picks. openAttach
 * waits for the index of the tapped tile and hands over to one picker coroutine, which waits for a
 * choice and passes it to the screen's controller, as media or as text with a kind. The screen can
 * be destroyed during these waits, so each coroutine holds a QPointer to it and tests that pointer
 * before using the screen again. A cancelled pick ends quietly, while a QuorvaneError caught in
 * the photo, video, file and place paths becomes an error toast.
 */
#include "conversation/attach_sheet.h"

#include "chats/user_picker.h"
#include "conversation/chat_screen.h"
#include "conversation/composer.h"
#include "conversation/conversation_controller.h"
#include "conversation/input_bar.h"
#include "conversation/location_provider.h"
#include "conversation/media_send.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/effects.h"
#include "ui/file_pickers.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_step.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QPainter>
#include <QPointer>

namespace {

struct Tile {
    Glyph icon;
    QString label;
    QRgb tint;
};

// A tinted rounded square with its icon and the label below; shrinks a little while pressed.
class AttachTile : public Pressable {
public:
    AttachTile(const Tile& tile, std::function<void()> onTap)
        : Pressable(nullptr)
        , m_tile(tile) {
        setPressScale(0.92);
        setTapAction(std::move(onTap));
        setFixedHeight(92);
        // The visible label is part of the object name, as in "attach-Фото", so rewording a label
        // also changes the name the tile is found by.
        setObjectName(QStringLiteral("attach-") + tile.label);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tint = QColor::fromRgba(m_tile.tint);
        const double side = 58;
        // The square is centred across the tile: at a width of 80 its left edge is (80 - 58) / 2 =
        // 11. It ends at 4 + 58 = 62, the label starts 6 lower at 68 and is 20 high, so both fit
        // in the fixed height of 92.
        const QRectF box((width() - side) / 2, 4, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(tint, 0.16));
        p.drawRoundedRect(box, 18, 18);
        paintGlyph(p, box, m_tile.icon, tint, 26);
        p.setFont(uiFont(13, 600));
        p.setPen(roleColor(TextRole::Main));
        p.drawText(QRectF(0, box.bottom() + 6, width(), 20), Qt::AlignHCenter | Qt::AlignTop, m_tile.label);
    }

private:
    Tile m_tile;
};

// Gives null for a null screen. The pickers test their QPointer first and then use the result
// directly, so that test has to stay in front of each call.
ConversationController* controllerOf(ChatScreen* screen) {
    return screen ? screen->controller() : nullptr;
}

} // namespace

QCoro::Task<> openAttach(ChatScreen* screen) {
    QPointer<ChatScreen> self(screen);
    if (screen->composer()) screen->composer()->inputBar()->edit()->clearFocus();
    // The order is a contract: a tile's index is what the sheet returns and what the switch below
    // reads. Moving or inserting a tile means renumbering the cases.
    const QList<Tile> tiles{{bold(icons::images), QStringLiteral("Фото"), 0xFF3B82F6},
                            {bold(icons::videoCamera), QStringLiteral("Видео"), 0xFFEF4444},
                            {bold(icons::file), QStringLiteral("Файл"), 0xFF8B5CF6},
                            {bold(icons::mapPin), QStringLiteral("Место"), 0xFF22C55E},
                            {bold(icons::userCircle), QStringLiteral("Контакт"), 0xFFF59E0B}};
    const SheetBuilder build = [tiles](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("attachSheet"));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(12, 8, 12, 16);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(10);
        // Eight cells make two rows of four. The fifth tile, index 4, lands in row 1, column 0,
        // and indexes 5 to 7 get empty widgets as fillers. A ninth tile would not be shown unless
        // this bound grows.
        for (int i = 0; i < 8; ++i) {
            grid->setColumnStretch(i % 4, 1);
            if (i >= tiles.size()) {
                grid->addWidget(new QWidget, i / 4, i % 4);
                continue;
            }
            // The tap handler holds the sheet weakly, so a tap that arrives after the sheet is
            // gone does nothing.
            QPointer<AppSheet> guard(sheet);
            grid->addWidget(new AttachTile(tiles[i],
                                           [guard, i] {
                                               if (guard) guard->closeWith(i);
                                           }),
                            i / 4, i % 4);
        }
        return box;
    };
    const std::optional<int> choice = co_await showAppSheet<int>(screen, build);
    // An empty choice means the sheet closed without a tile being tapped. Tile 0 is a valid
    // choice, so the optional is tested here and not its value.
    if (!self || !choice) co_return;
    switch (*choice) {
    case 0:
        co_await pickMultiImages(self);
        break;
    case 1:
        co_await pickVideo(self);
        break;
    case 2:
        co_await pickFile(self);
        break;
    case 3:
        co_await pickLocation(self);
        break;
    case 4:
        co_await pickContact(self);
        break;
    default:
        break;
    }
}

QCoro::Task<> pickMultiImages(ChatScreen* screen) {
    QPointer<ChatScreen> self(screen);
    std::optional<QStringList> picked;
    try {
        picked = co_await FilePickers::instance().pickImages(screen, true);
    } catch (const QuorvaneError&) {
        if (self) toast(self, QStringLiteral("Нет доступа к галерее"), true);
        co_return;
    }
    if (!self || !picked) co_return;
    const ImageStepSize size = photoStepFor(AppState::instance().uploadQuality());
    // Pictures beyond kMaxFilesAtOnce are left out without a message; a shorter selection is taken
    // whole.
    const QStringList first = picked->mid(0, kMaxFilesAtOnce);
    for (const QString& path : first) {
        // A picture the step cannot read (an unusual format) goes as it is.
        const QString ready = scaleImageForUpload(path, size).value_or(path);
        // Each send is started without waiting for the one before. This coroutine does not suspend
        // inside the loop, so the check of self above covers every round.
        fireAndForget(controllerOf(self)->sendMedia(ready, QStringLiteral("image")));
    }
}

// The limit is inclusive and one second wider than kMaxVideoSeconds: (600 + 1) * 1000 = 601000 ms.
// A clip of 600400 ms passes and one of 601001 ms does not.
bool videoFitsMessage(qint64 lengthMs) {
    // A clip cut to the limit reads a little over it.
    return lengthMs <= (qint64(kMaxVideoSeconds) + 1) * 1000;
}

QCoro::Task<> pickVideo(ChatScreen* screen, bool camera) {
    QPointer<ChatScreen> self(screen);
    std::optional<QString> picked;
    try {
        picked = co_await FilePickers::instance().pickVideo(screen, camera);
    } catch (const QuorvaneError&) {
        if (self) toast(self, QStringLiteral("Нет доступа к видео"), true);
        co_return;
    }
    if (!self || !picked) co_return;
    // The desktop's picker cannot cap the length: a longer video is refused here. One whose length
    // cannot be read goes as it is.
    const std::optional<qint64> lengthMs = co_await videoDuration(*picked);
    // Reading the length is a second wait, so the earlier check of self no longer holds and has to
    // be repeated.
    if (!self) co_return;
    if (lengthMs && !videoFitsMessage(*lengthMs)) {
        toast(self, QStringLiteral("Видео должно быть не длиннее 10 минут"), true);
        co_return;
    }
    fireAndForget(controllerOf(self)->sendMedia(*picked, QStringLiteral("video")));
}

QCoro::Task<> pickFile(ChatScreen* screen) {
    QPointer<ChatScreen> self(screen);
    std::optional<QString> picked;
    try {
        picked = co_await FilePickers::instance().pickFile(screen);
    } catch (const QuorvaneError&) {
        if (self) toast(self, QStringLiteral("Не удалось выбрать файл"), true);
        co_return;
    }
    if (!self || !picked) co_return;
    // Only this path passes a display name. It is the last part of the path, so
    // "/home/docs/report.pdf" is sent under the name "report.pdf".
    fireAndForget(
        controllerOf(self)->sendMedia(*picked, QStringLiteral("file"), QFileInfo(*picked).fileName()));
}

QCoro::Task<> pickLocation(ChatScreen* screen) {
    QPointer<ChatScreen> self(screen);
    // Nothing has been awaited yet, so the raw pointer still serves here; after the first wait
    // below the code switches to self.
    toast(screen, QStringLiteral("Определяю геолокацию…"), false, bold(icons::mapPin));
    const QString failed = QStringLiteral("Не удалось отправить геолокацию");
    try {
        LocationProvider& location = LocationProvider::instance();
        if (!location.serviceEnabled()) {
            toast(screen, QStringLiteral("Включи геолокацию"), true);
            co_return;
        }
        // Only Denied leads to a request. Any other state short of Granted goes straight to the
        // refusal toast, as does a request that the user turns down.
        LocationProvider::Permission permission = location.checkPermission();
        if (permission == LocationProvider::Permission::Denied)
            permission = co_await location.requestPermission();
        if (!self) co_return;
        if (permission != LocationProvider::Permission::Granted) {
            toast(self, QStringLiteral("Нет доступа к геолокации"), true);
            co_return;
        }
        const GeoPosition position = co_await location.currentPosition();
        if (!self) co_return;
        // Awaited inside the try, unlike the media sends above, so a QuorvaneError while posting
        // ends in the same toast as a failure to find the position.
        co_await controllerOf(self)->postAndShow(locationText(position.latitude, position.longitude),
                                                 QStringLiteral("location"));
    } catch (const QuorvaneError&) {
        if (self) toast(self, failed, true);
    }
}

QCoro::Task<> pickContact(ChatScreen* screen) {
    QPointer<ChatScreen> self(screen);
    PickUsersOptions options;
    options.multi = false;
    options.includeBots = true;
    const std::optional<QList<QJsonObject>> chosen =
        co_await pickUsers(screen, QStringLiteral("Отправить контакт"), options);
    // With multi off one user is expected, and the first entry is the one sent. An empty list is
    // treated like a cancel, because first() needs at least one element.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    const QString contact = contactText(chosen->first());
    // attempt hands a failure back as a value, so the error's own text can go into the toast
    // without a try block.
    const auto posted = co_await attempt(controllerOf(self)->postAndShow(contact, QStringLiteral("contact")));
    if (!posted && self) toast(self, posted.error(), true);
}
