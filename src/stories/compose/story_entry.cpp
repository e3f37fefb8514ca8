/*
 * Takes one attempt to post a story from the quota request to the compose screen, as a coroutine
 * that ends early when a step rules the rest out. openStoryCreate fetches the limits, shows either
 * the limit sheet or the source sheet, lets the user pick a picture or video, checks a video's
 * length and then awaits the compose step. Both sheets are built from the same limits object,
 * whose fields are read through tolerant helpers. The opener is held in a QPointer and checked
 * again after the waits, because it may be destroyed meanwhile. Two function-local statics hold
 * the replaceable compose step and length measurement.
 */
#include "stories/compose/story_entry.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "shop/premium_gate.h"
#include "stories/compose/story_compose_screen.h"
#include "stories/stories_store.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/effects.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/media_picker.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace storyentry {
namespace {

constexpr int kDefaultLimit = 2;

// Returned by reference so that the setter below can write into it. An empty function is the
// normal state and means that the real compose screen is used.
ComposeStep& composeStep() {
    static ComposeStep step;
    return step;
}

VideoLength& videoLength() {
    static VideoLength measure;
    return measure;
}

// Only a JSON true counts as premium. QJsonValue compares type as well as value, so a missing
// field, 1 or "true" gives false.
bool limitsPremium(const QJsonObject& limits) {
    return limits.value(QLatin1String("premium")) == QJsonValue(true);
}

// The quota as the server wrote it; a missing or odd value shows as the usual quota of two.
QString limitText(const QJsonObject& limits) {
    const QJsonValue value = limits.value(QLatin1String("limit"));
    // Text from the server passes through unchanged, so it need not be a number.
    if (value.isString()) return value.toString();
    if (!value.isDouble()) return QString::number(kDefaultLimit);
    const double number = value.toDouble();
    // Whole numbers print without a fraction or exponent: 3.0 gives "3", while 2.5 falls through
    // to the last line. The 1e15 bound keeps the cast within qint64 and within the range where a
    // double holds integers exactly.
    if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number);
}

// Each row closes the sheet with a short word, which openStoryCreate compares with the same
// literals. A new or renamed row has to be changed in both places, since an unknown word would be
// taken as a picture from the gallery.
QWidget* buildSourceSheet(AppSheet* sheet, const QJsonObject& limits, int videoLimitSec) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("storySourceSheet"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 20, 10);
    header->addWidget(new TextLabel(QStringLiteral("Новая история"), TextLook{.size = 17, .weight = 800}));
    header->addStretch();
    if (!limitsPremium(limits)) {
        const QString counter =
            QStringLiteral("осталось %1 из %2").arg(storiesLeft(limits)).arg(limitText(limits));
        auto* label = new TextLabel(counter, TextLook{.size = 12.5, .color = subtleText()});
        label->setObjectName(QStringLiteral("storyCounter"));
        header->addWidget(label);
    }
    column->addLayout(header);
    // The lambda may capture by reference because it is called only while this function runs. The
    // tap action inside it outlives the function and therefore copies the sheet pointer and the
    // answer.
    const auto row = [&](Glyph icon, const QString& title, const QString& answer, const QString& subtitle) {
        auto* item = new SheetItem(
            icon, title, [sheet, answer] { sheet->closeWith(answer); }, false, subtitle);
        item->setObjectName(QStringLiteral("source-") + answer);
        column->addWidget(item);
    };
    row(bold(icons::images), QStringLiteral("Фото из галереи"), QStringLiteral("photo"), {});
    row(bold(icons::camera), QStringLiteral("Снять фото"), QStringLiteral("camera"), {});
    row(bold(icons::videoCamera), QStringLiteral("Видео из галереи"), QStringLiteral("video"),
        QStringLiteral("До %1 секунд").arg(videoLimitSec));
    row(bold(icons::filmSlate), QStringLiteral("Снять видео"), QStringLiteral("camvideo"), {});
    column->addSpacing(8);
    return box;
}

// The opener arrives as a QPointer because nobody awaits this sheet: openStoryCreate has already
// returned when the button is tapped, and the opener may be gone by then.
QWidget* buildLimitSheet(AppSheet* sheet, const QJsonObject& limits, QPointer<QWidget> opener) {
    const bool premium = limitsPremium(limits);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("storyLimitSheet"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(22, 8, 22, 16);
    column->setSpacing(0);
    auto* tile = new IconTile(IconPlate{.icon = bold(icons::hourglassMedium), .size = 64});
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* title = new TextLabel(premium ? QStringLiteral("Лимит на сегодня")
                                        : QStringLiteral("Истории на этой неделе закончились"),
                                TextLook{.size = 19, .weight = 800, .align = Qt::AlignCenter});
    title->setObjectName(QStringLiteral("limitTitle"));
    column->addWidget(title);
    column->addSpacing(6);
    const QString body =
        premium
            ? QStringLiteral("С Premium можно до %1 историй в день. Попробуй завтра.").arg(limitText(limits))
            : QStringLiteral("Без Premium — %1 истории в неделю. Следующую можно выложить %2.")
                  .arg(limitText(limits), _fmtDate(limits.value(QLatin1String("next_at")).toString()));
    auto* text = new TextLabel(
        body, TextLook{.size = 14, .color = subtleText(), .height = 1.4, .align = Qt::AlignCenter});
    text->setObjectName(QStringLiteral("limitBody"));
    column->addWidget(text);
    column->addSpacing(18);
    if (!premium) {
        auto* button = new PrimaryButton(QStringLiteral("Истории без ограничений"), [sheet, opener] {
            sheet->dismiss();
            if (!opener) return;
            fireAndForget(routes::open(opener, routes::Screen::Premium));
        });
        button->setObjectName(QStringLiteral("limitPremium"));
        button->setIcon(fill(icons::star));
        button->setGradient(premiumGradientColors());
        column->addWidget(button);
    }
    return box;
}

QCoro::Task<std::optional<qint64>> measureVideo(QString path) {
    // The callable is copied into the coroutine frame. Replacing the static during the wait then
    // cannot destroy a callable whose captures the running coroutine still uses.
    const VideoLength measure = videoLength();
    if (measure) co_return co_await measure(path);
    co_return co_await videoDuration(path);
}

} // namespace

QString _fmtDate(const QString& text) {
    const std::optional<QDateTime> time = parseServerTime(text);
    // Besides unreadable text this stops an invalid date, whose month() is 0 and would index the
    // table at -1.
    if (!time || !time->isValid()) return {};
    static const char* const months[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                         "июл", "авг", "сен", "окт", "ноя", "дек"};
    const QDate date = time->date();
    return QStringLiteral("%1 %2, %3")
        .arg(date.day())
        .arg(QString::fromUtf8(months[date.month() - 1]))
        .arg(dateText(*time, DateForm::Clock));
}

// Fractions are cut towards zero, so 2.7 counts as 2 and 0.9 as 0, which openStoryCreate treats as
// used up. The clamp to a thousand million either way keeps the cast within int. A missing count
// gives 1, so empty limits after a failed request do not block posting.
int storiesLeft(const QJsonObject& limits) {
    const QJsonValue value = limits.value(QLatin1String("left"));
    if (!value.isDouble()) return 1;
    const double number = value.toDouble();
    if (!std::isfinite(number)) return 1;
    return int(std::clamp(std::trunc(number), -1e9, 1e9));
}

bool videoFits(qint64 lengthMs, int limitSec) {
    // With a limit of 30 the bound is 31 * 1000: 31000 ms passes and 31001 ms does not. Widening
    // to qint64 comes before the sum and the product, so neither can overflow int.
    return lengthMs <= (qint64(limitSec) + 1) * 1000;
}

void setComposeStepForTests(ComposeStep step) {
    composeStep() = std::move(step);
}

void setVideoLengthForTests(VideoLength measure) {
    videoLength() = std::move(measure);
}

} // namespace storyentry

using namespace storyentry;

// Only QuorvaneError is handled here; any other exception reaches whoever awaits the task. A null
// context ends the flow at once.
QCoro::Task<> openStoryCreate(QWidget* context) {
    QPointer<QWidget> self(context);
    if (!self) co_return;

    // 1. The quota: the reply replaces the last known limits; a failure keeps them.
    QJsonObject limits = stories().limits();
    try {
        limits = co_await Api::storyLimits();
        stories().setLimits(limits);
    } catch (const QuorvaneError&) {
        // Read again instead of keeping the copy taken before the request, since the store may
        // have been updated during the wait.
        limits = stories().limits();
    }
    if (!self) co_return;

    // 2. None left: the limit sheet, not awaited.
    if (storiesLeft(limits) <= 0) {
        // Captured by value because the sheet stays open after this coroutine has returned and its
        // locals are gone.
        const SheetBuilder build = [limits, self](AppSheet* sheet) {
            return buildLimitSheet(sheet, limits, self);
        };
        openAppSheet(self, build);
        co_return;
    }

    // 3. The source.
    const int sheetVideoSec = AppState::instance().isPremium() ? kPremiumVideoSec : kFreeVideoSec;
    const SheetBuilder source = [limits, sheetVideoSec](AppSheet* sheet) {
        return buildSourceSheet(sheet, limits, sheetVideoSec);
    };
    const std::optional<QString> answer = co_await showAppSheet<QString>(self, source);
    if (!self || !answer) co_return;

    // 4. The pick.
    const bool premium = AppState::instance().isPremium();
    // Premium is read again after the sheet has closed, as it may have changed while the sheet was
    // open. The picker, the length check and the message below all use this second value.
    const int videoLimitSec = premium ? kPremiumVideoSec : kFreeVideoSec;
    const bool video = *answer == QLatin1String("video") || *answer == QLatin1String("camvideo");
    const MediaSource from = (*answer == QLatin1String("camera") || *answer == QLatin1String("camvideo"))
                                 ? MediaSource::Camera
                                 : MediaSource::Gallery;
    std::optional<QString> path;
    bool failed = false;
    try {
        if (video)
            path = co_await MediaPicker::instance().pickVideo(self, from, videoLimitSec);
        else
            path = co_await MediaPicker::instance().pickImage(self, from, kPictureQuality, kPictureMaxWidth);
    } catch (const QuorvaneError&) {
        // The handler only notes the failure, so the toast waits until the opener has been
        // checked. A failure is reported, whereas an empty path without an exception ends the flow
        // silently.
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        toast(self, QStringLiteral("Не удалось открыть галерею"), true);
        co_return;
    }
    if (!path) co_return;

    // 5. The length of a video; one that cannot be measured passes.
    if (video) {
        const std::optional<qint64> lengthMs = co_await measureVideo(*path);
        if (!self) co_return;
        if (lengthMs && !videoFits(*lengthMs, videoLimitSec)) {
            // A premium user is already at the highest limit and is only told about it; others are
            // shown the premium gate, because the longer limit is open to them.
            if (premium)
                toast(self, QStringLiteral("Видео для истории — до %1 секунд").arg(videoLimitSec), true);
            else
                premiumGate(self, QStringLiteral("Видео до 60 секунд"));
            co_return;
        }
    }

    // 6. The compose screen.
    const QString kind = video ? QStringLiteral("video") : QStringLiteral("image");
    // A copy, so that replacing the step while the compose screen is open does not destroy the
    // callable being awaited. The conditional needs both sides to be ComposeStep, hence the
    // explicit wrapping of the plain function.
    const ComposeStep step = composeStep() ? composeStep() : ComposeStep(runStoryCompose);
    co_await step(self, *path, kind);
}
