/*
 * Plays the page that unveils a gift and waits until it is closed. showGiftReveal grabs the
 * window, builds the page and suspends on its overlay entry; the page reads its texts and blurs
 * the grab once, then follows two clocks. The intro runs from 0 to 1 and times the entry of gift,
 * texts and button as offsets from the state's popAt; the loop drives the idle motion. relayout
 * fixes the resting rectangles and painting only shifts and fades them, so both have to use the
 * same fonts and sizes.
 */
#include "gifts/gift_reveal.h"
#include "core/app_state.h"
#include "core/record_readers.h"
#include "gifts/gift_art.h"
#include "gifts/gift_record.h"
#include "gifts/gift_reveal_page.h"
#include "gifts/gift_style.h"
#include "ui/anim_clock.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/haptics.h"
#include "ui/overlay_host.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace reveal;

namespace {

constexpr double kPi = std::numbers::pi;
// The offsets used with the intro are fractions of this: 0.18 is 432 ms.
constexpr int kIntroMs = 2400;
// One loop holds one sway, two bobs and two passes of the glint, whole cycles that end where they
// began when the clock wraps.
constexpr int kLoopMs = 8000;
constexpr int kSecondPulseMs = 160;
constexpr double kVeilSigma = 18;
constexpr double kFrostSigma = 10;
constexpr double kSide = 24;       // the text column's inset
constexpr double kColumnMax = 560; // a wide window keeps readable lines
constexpr double kButtonSide = 40;
constexpr double kButtonBottom = 28;
constexpr double kSlide = 18; // what rising texts travel
constexpr double kNoteLineHeight = 1.35;
constexpr int kNoteMaxLines = 4;
const QColor kSlate(0xFF64748B);
const QColor kViolet(0xFF8B5CF6);
const QColor kGold(0xFFFFD166);

QFont titleFont() {
    return uiFont(15, 600);
}
QFont nameFont() {
    return uiFont(26, 800);
}
QFont chipFont() {
    return uiFont(12.5, 800);
}
QFont headingFont() {
    return uiFont(15, 700);
}
QFont noteFont() {
    QFont f = uiFont(15.5, 500);
    f.setItalic(true);
    return f;
}

// 0 and false count as present; null, a missing key and an empty string do not.
bool present(const QJsonValue& v) {
    return !v.isNull() && !v.isUndefined() && !(v.isString() && v.toString().isEmpty());
}

// The picture blurred close to a Gaussian of `sigma` (its own pixels). It is blurred on a smaller copy:
// the result has no detail finer than that anyway, and it stays cheap for a large window.
QImage blurredPicture(const QImage& source, double sigma) {
    if (source.isNull()) return {};
    // Sigma 18 gives step 6 and a blur of 3 on the small copy; a sigma of 3 or less keeps the full
    // size.
    const double step = std::max(1.0, sigma / 3.0);
    // At least one pixel each way, so a very narrow picture does not shrink to an empty one.
    const QSize small = (QSizeF(source.size()) / step).toSize().expandedTo(QSize(1, 1));
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // blurAlphaMask is given one 8-bit plane at a time, so the channels are split. Index 0 to 3 is
    // blue, green, red and alpha, the bytes of a QRgb from the lowest up.
    std::array<QImage, 4> channels;
    for (int c = 0; c < 4; ++c) {
        channels[c] = QImage(small, QImage::Format_Alpha8);
        for (int y = 0; y < small.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            uchar* out = channels[c].scanLine(y);
            for (int x = 0; x < small.width(); ++x)
                out[x] = uchar((in[x] >> (8 * c)) & 0xFF);
        }
        blurAlphaMask(channels[c], sigma / step);
    }
    for (int y = 0; y < small.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uchar* b = channels[0].constScanLine(y);
        const uchar* g = channels[1].constScanLine(y);
        const uchar* r = channels[2].constScanLine(y);
        const uchar* a = channels[3].constScanLine(y);
        // The planes were blurred and rounded apart, but a premultiplied colour may not exceed its
        // alpha, hence the min.
        for (int x = 0; x < small.width(); ++x)
            out[x] = qRgba(std::min(r[x], a[x]), std::min(g[x], a[x]), std::min(b[x], a[x]), a[x]);
    }
    QImage full = img.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    full.setDevicePixelRatio(source.devicePixelRatio());
    return full;
}

// The lines of the quoted note in the width: at most four, the last one ending in an ellipsis when cut.
QStringList wrapNote(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // Three lines are in, so this is the last one: it takes all the text that remains, and
        // elidedText leaves that whole when it fits.
        if (lines.size() == kNoteMaxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        // The space left at a break would push a centred line off the middle.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The veil's shade: the first colour taken 45 % toward black in the middle, black at the edge.
QRadialGradient veilShade(const QPointF& center, double radius, const QColor& tint, double dim) {
    const QColor base = tint.toRgb();
    const QColor deep(int(base.red() * 0.55), int(base.green() * 0.55), int(base.blue() * 0.55));
    // A page without a size yet still gets a gradient with a radius.
    QRadialGradient shade(center, std::max(1.0, radius));
    // dim scales both stops: at 0.5 the middle has an opacity of 0.41 and the edge 0.45.
    shade.setColorAt(0, giftAt(deep, 0.82 * dim));
    shade.setColorAt(1, giftAt(Qt::black, 0.9 * dim));
    return shade;
}

} // namespace

// The state is made before the rest because the texts, the art and the button's gradient are read
// from it. The clocks are only created here; showEvent starts them.
GiftReveal::GiftReveal(const QJsonObject& record, const QString& title, const QString& button,
                       const QString& subtitle, const QImage& behind, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(subtitle) {
    setObjectName(QStringLiteral("giftReveal"));
    // Any seed: the burst only has to differ between reveals, and is drawn once here.
    GiftRandom random(QDateTime::currentMSecsSinceEpoch());
    m_state = std::make_unique<RevealState>(record, random);
    readTexts();

    // The sigmas are meant in logical pixels while the grab has device pixels: at a ratio of 2 the
    // veil is blurred by 36.
    const double ratio = behind.isNull() ? 1.0 : behind.devicePixelRatio();
    m_veil = QPixmap::fromImage(blurredPicture(behind, kVeilSigma * ratio));
    m_frost = QPixmap::fromImage(blurredPicture(behind, kFrostSigma * ratio));

    m_intro = new AnimController(kIntroMs, this);
    m_loop = new AnimController(kLoopMs, this);
    // The button is a child widget and has to be moved by hand on each step; all else follows from
    // the repaint.
    connect(m_intro, &AnimController::changed, this, [this] {
        onIntro();
        placeButton();
        update();
    });
    connect(m_loop, &AnimController::changed, this, qOverload<>(&QWidget::update));
    // startClocks reads motionEnabled again after a change of look; a hidden page leaves that to
    // showEvent.
    connect(&AppState::instance(), &AppState::lookChanged, this, [this] {
        if (isVisible()) startClocks();
    });

    // Drawn by this page (turned and scaled each frame), so it stands off the visible area.
    m_art = new GiftArt(m_state->gift(), 210, true, m_state->unique(), this);
    m_art->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_art->move(-100000, -100000);

    m_button = new PrimaryButton(
        button, [this] { closeReveal(); }, this);
    m_button->setObjectName(QStringLiteral("giftRevealButton"));
    m_button->setGradient(QList<QColor>{m_state->palette().value(0), m_state->palette().value(1)});
    // placeButton shows it once its fade has begun.
    m_button->hide();
}

GiftReveal::~GiftReveal() = default;

double GiftReveal::intro() const {
    return m_intro->value();
}

double GiftReveal::loop() const {
    return m_loop->value();
}

// A page 360 wide gives 180; from 420 on it stays at 210. relayout and paintGift both ask here, so
// the art widget and the transform that centres it agree.
double GiftReveal::artSize() const {
    return std::min(0.5 * width(), 210.0);
}

// Stage, gift, veil and flash are all centred here, and the text column starts below it, so moving
// this point moves the whole page.
QPointF GiftReveal::stageCenter() const {
    return {0.5 * width(), 0.36 * height()};
}

QString GiftReveal::nameText() const {
    return m_name;
}

QStringList GiftReveal::chipTexts() const {
    QStringList out;
    for (const Chip& c : m_chips)
        out << c.text;
    return out;
}

// The button and a tap on the page both end here; closing the entry lets the waiting
// showGiftReveal finish.
void GiftReveal::closeReveal() {
    if (OverlayEntry* entry = OverlayEntry::of(this)) entry->close(true);
}

// Run once, from the constructor; layout and painting read only what it leaves. The order in which
// chips are added is their order on the page.
void GiftReveal::readTexts() {
    const QJsonObject& record = m_state->record();
    const QJsonObject& gift = m_state->gift();
    const std::optional<QJsonObject>& unique = m_state->unique();

    m_name = records::textOf(gift, "title", textbounds::kName);
    if (m_name.isEmpty()) m_name = QStringLiteral("Подарок");
    if (unique && present(unique->value(QLatin1String("no"))))
        m_name += QStringLiteral(" #") + serverValueText(unique->value(QLatin1String("no")));

    const QString rarity = m_state->rarity();
    m_chips.append({rarityName(rarity), rarityColor(rarity), {}});
    if (present(record.value(QLatin1String("serial")))) {
        QString serial = QStringLiteral("№") + serverValueText(record.value(QLatin1String("serial")));
        // The supply appears only behind a serial: serial 5 with supply 100 reads "№5 из 100".
        if (present(record.value(QLatin1String("supply"))))
            serial += QStringLiteral(" из ") + serverValueText(record.value(QLatin1String("supply")));
        m_chips.append({serial, kSlate, {}});
    }
    if (unique) {
        const QJsonObject backdrop = unique->value(QLatin1String("backdrop")).toObject();
        const QJsonArray colors = backdrop.value(QLatin1String("colors")).toArray();
        // An empty list has no first colour to read, so a fixed one stands in.
        const QColor backdropColor = hexColor(
            colors.isEmpty() ? QStringLiteral("#6366F1") : records::textOf(colors.at(0), textbounds::kName));
        m_chips.append({QStringLiteral("Фон: ") + records::textOf(backdrop, "name", textbounds::kName) +
                            QStringLiteral(" · ") + serverValueText(backdrop.value(QLatin1String("pct"))) +
                            QLatin1Char('%'),
                        backdropColor,
                        {}});
        const QJsonObject pattern = unique->value(QLatin1String("pattern")).toObject();
        m_chips.append({QStringLiteral("Узор: ") + records::textOf(pattern, "symbol", textbounds::kName) +
                            QLatin1Char(' ') + records::textOf(pattern, "name", textbounds::kName) +
                            QStringLiteral(" · ") + serverValueText(pattern.value(QLatin1String("pct"))) +
                            QLatin1Char('%'),
                        kViolet,
                        {}});
    }

    const QJsonValue from = record.value(QLatin1String("from"));
    m_noteText = records::textOf(record, "text", textbounds::kPreview).trimmed();
    // isNull and not isEmpty: a subtitle that is empty but not null still counts as given, and
    // keeps the sender's name out of the heading.
    m_hasNote = !m_subtitle.isNull() || from.isObject() || !m_noteText.isEmpty();
    if (!m_subtitle.isNull()) {
        m_noteHeading = m_subtitle;
    } else if (from.isObject()) {
        const QString sender = records::textOf(from.toObject(), "display_name", textbounds::kName).trimmed();
        // A sender without a name gives no "от" line rather than a dangling one.
        if (!sender.isEmpty()) {
            m_noteHeading = QStringLiteral("от ") + nameInCase(sender, NameCase::Genitive);
            if (record.value(QLatin1String("anonymous")).toBool())
                m_noteHeading += QStringLiteral(" · анонимно");
        }
    }
}

// ------------------------------------------------------------------ clocks

void GiftReveal::startClocks() {
    // May be called again at any time: running clocks are left alone, and an intro that has
    // reached 1 is not played twice.
    if (motionEnabled()) {
        if (m_intro->value() < 1 && !m_intro->isRunning()) m_intro->forward();
        if (!m_loop->isRunning()) m_loop->repeat();
    } else {
        // The final state at once: the listener still gives the pop pulse.
        m_loop->stop();
        // At 0 the sway and the bob are zero and the glint is off the name, so the page rests
        // straight and still.
        m_loop->setValue(0);
        m_intro->stop();
        m_intro->setValue(1);
    }
}

void GiftReveal::onIntro() {
    // The intro reports every step, so m_popped keeps the pulse to one; the tolerance accepts a
    // value that misses popAt by rounding alone.
    if (m_popped || m_intro->value() < m_state->popAt() - 1e-9) return;
    m_popped = true;
    Haptics::heavy();
    // The facade owns the delayed pulse, so a page closed meanwhile leaves nothing behind.
    if (m_state->legend()) Haptics::later(Haptics::Kind::Heavy, kSecondPulseMs);
}

void GiftReveal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startClocks();
}

// Nobody sees the frames of a hidden page, so both clocks rest until showEvent.
void GiftReveal::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_loop->stop();
    m_intro->stop();
}

// ------------------------------------------------------------------ layout

void GiftReveal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Stacks title, name, chips and note from the top down, each starting from the bottom of the one
// before, so their order here matters. Texts are measured with the fonts and wrap flags they are
// painted with; a change to one side must be made on the other.
void GiftReveal::relayout() {
    const double w = width();
    const double s = artSize();
    const QPointF c = stageCenter();
    m_art->setArtSize(s);
    m_art->resize(int(std::ceil(s)), int(std::ceil(s)));

    // A page 360 wide gives a column of 312; one 1000 wide gives the cap of 560 with 220 free on
    // either side.
    const double columnWidth = std::max(0.0, std::min(w - 2 * kSide, kColumnMax));
    m_column = QRectF((w - columnWidth) / 2, c.y() + s / 2 + 26, columnWidth, 0);
    const int wrap = Qt::AlignHCenter | Qt::TextWordWrap;
    double y = m_column.top();

    // The box 1e6 high leaves the height open, so the result is what the wrapped text needs.
    const QRectF titleBox =
        QFontMetricsF(titleFont()).boundingRect(QRectF(m_column.left(), y, columnWidth, 1e6), wrap, m_title);
    // An empty title takes neither height nor the gap of 6, and the name moves up into its place.
    m_titleRect = QRectF(m_column.left(), y, columnWidth, m_title.isEmpty() ? 0 : titleBox.height());
    y = m_titleRect.bottom() + (m_title.isEmpty() ? 0 : 6);

    const QRectF nameBox =
        QFontMetricsF(nameFont()).boundingRect(QRectF(m_column.left(), y, columnWidth, 1e6), wrap, m_name);
    m_nameRect = QRectF(m_column.left(), y, columnWidth, nameBox.height());
    y = m_nameRect.bottom() + 14;

    // Chips in centred rows that wrap.
    const QFontMetricsF chipMetrics(chipFont());
    const double chipH = chipMetrics.height() + 10;
    // Starts with one empty row. The first chip of a row goes in without a width test, so no row
    // is left empty.
    QList<QList<int>> rows(1);
    QList<double> rowWidths(1, 0);
    for (int i = 0; i < m_chips.size(); ++i) {
        // 10 on each side of the text. A chip wider than the column is held to it, and paintTexts
        // shortens its text.
        const double cw = std::min(columnWidth, chipMetrics.horizontalAdvance(m_chips[i].text) + 20);
        m_chips[i].rect = QRectF(0, 0, cw, chipH);
        const double needed = rowWidths.last() + (rows.last().isEmpty() ? 0 : 8) + cw;
        // In a column of 312, chips of 120, 150 and 90 give 120 + 8 + 150 = 278, which fits, then
        // 278 + 8 + 90 = 376, so the third opens a new row.
        if (!rows.last().isEmpty() && needed > columnWidth) {
            rows.append(QList<int>());
            rowWidths.append(0);
        }
        // Added before the append, because the gap depends on whether the row already holds a
        // chip.
        rowWidths.last() += (rows.last().isEmpty() ? 0 : 8) + cw;
        rows.last().append(i);
    }
    for (int r = 0; r < rows.size(); ++r) {
        // Each row is centred by itself: one 278 wide in a column of 312 starts 17 in.
        double x = m_column.left() + (columnWidth - rowWidths[r]) / 2;
        for (int i : rows[r]) {
            m_chips[i].rect.moveTopLeft(QPointF(x, y));
            x += m_chips[i].rect.width() + 8;
        }
        y += chipH + (r + 1 < rows.size() ? 8 : 0);
    }
    y += 18;

    // The note card.
    m_noteLines.clear();
    if (m_hasNote) {
        // The card has 16 of padding at each side and 12 above and below.
        const double inner = std::max(0.0, columnWidth - 32);
        double cy = y + 12;
        m_noteHeadingRect = {};
        if (!m_noteHeading.isEmpty()) {
            const QRectF box =
                QFontMetricsF(headingFont()).boundingRect(QRectF(0, 0, inner, 1e6), wrap, m_noteHeading);
            m_noteHeadingRect = QRectF(m_column.left() + 16, cy, inner, box.height());
            cy = m_noteHeadingRect.bottom();
        }
        if (!m_noteText.isEmpty()) {
            if (!m_noteHeading.isEmpty()) cy += 6;
            m_noteLines = wrapNote(QStringLiteral("«") + m_noteText + QStringLiteral("»"), noteFont(), inner);
            // 20.925 per line; paintNoteCard steps by the same product, so the two must change
            // together.
            const double lineH = 15.5 * kNoteLineHeight;
            m_noteTextRect = QRectF(m_column.left() + 16, cy, inner, lineH * m_noteLines.size());
            cy = m_noteTextRect.bottom();
        }
        m_noteRect = QRectF(m_column.left(), y, columnWidth, cy + 12 - y);
    }

    // The name in white once; it is tinted per frame when it shines.
    const qreal ratio = devicePixelRatioF();
    // Made in device pixels to keep the letters sharp, and at least 1 × 1 because a painter cannot
    // draw on an empty image.
    m_nameMask = QImage((m_nameRect.size() * ratio).toSize().expandedTo(QSize(1, 1)),
                        QImage::Format_ARGB32_Premultiplied);
    m_nameMask.setDevicePixelRatio(ratio);
    m_nameMask.fill(Qt::transparent);
    {
        QPainter p(&m_nameMask);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(nameFont());
        // Of this white only the alpha is used: paintName puts the gold in its place.
        p.setPen(Qt::white);
        p.drawText(QRectF(QPointF(), m_nameRect.size()), wrap, m_name);
    }
    // The button's place depends on the page's size as well as on the intro, so a resize has to
    // place it too.
    placeButton();
}

void GiftReveal::placeButton() {
    const double t = m_intro->value();
    // Runs from popAt + 0.36 to popAt + 0.54, the step after the note's 0.30. The intro ends at 1,
    // so popAt must not exceed 0.46 if the button is to arrive fully.
    const double x = easeOutCubic(seg(t, m_state->popAt() + 0.36, m_state->popAt() + 0.54));
    const double w = std::min(width() - 2 * kButtonSide, kColumnMax);
    const double top = height() - kButtonBottom - PrimaryButton::kHeight + (1 - x) * kSlide;
    m_button->setGeometry(int(std::lround((width() - w) / 2)), int(std::lround(top)), int(std::max(0.0, w)),
                          PrimaryButton::kHeight);
    m_button->setVisible(x > 0);
    // The effect exists only during the fade. The button owns it, and setting null deletes it, so
    // a settled button is painted directly instead of through an extra picture.
    if (x > 0 && x < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_button->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_button);
            m_button->setGraphicsEffect(effect);
        }
        effect->setOpacity(x);
    } else if (m_button->graphicsEffect()) {
        m_button->setGraphicsEffect(nullptr);
    }
}

// ------------------------------------------------------------------ painting

StagePainter GiftReveal::stageFor(double t) const {
    const double popAt = m_state->popAt();
    const double loop = m_loop->value();
    StagePainter stage;
    stage.center = stageCenter();
    stage.artSize = artSize();
    stage.loop = loop;
    stage.bloom = easeOut(seg(t, popAt, popAt + 0.35));
    stage.breath = std::sin(4 * kPi * loop);
    stage.t = t;
    stage.popAt = popAt;
    // Seconds since the pop: with popAt at 0.4, t = 0.65 gives 0.25 × 2.4 = 0.6. Before the pop it
    // is negative.
    stage.since = (t - popAt) * kIntroMs / 1000.0;
    stage.level = m_state->level();
    stage.palette = m_state->palette();
    // These three point into m_state, so the stage must not outlive the page; paintEvent uses it
    // up at once.
    stage.burst = &m_state->burst();
    stage.motes = &m_state->motes();
    stage.charge = &m_state->charge();
    return stage;
}

void GiftReveal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = m_intro->value();
    const double dim = easeOut(seg(t, 0, 0.16));
    // Painted from back to front, with the flash last so that it covers gift and texts alike. The
    // button is a child widget and comes after all of this.
    paintVeil(p, dim);
    stageFor(t).paint(p, size());
    paintGift(p, t);
    paintTexts(p, t);
    paintFlash(p, t);
}

void GiftReveal::paintVeil(QPainter& p, double dim) const {
    if (dim <= 0) return;
    if (!m_veil.isNull()) {
        p.setOpacity(dim);
        p.drawPixmap(rect(), m_veil);
        // Back to full, because the shade already carries dim in its own colours and would be
        // weakened twice.
        p.setOpacity(1);
    }
    p.fillRect(rect(), veilShade(stageCenter(), 1.05 * std::min(width(), height()),
                                 m_state->palette().value(0), dim));
}

void GiftReveal::paintGift(QPainter& p, double t) {
    const double popAt = m_state->popAt();
    // The entry takes 0.26 of the intro, 624 ms.
    const double raw = seg(t, popAt, popAt + 0.26);
    if (raw <= 0) return;
    // easeOutBack runs past 1 before it settles, so the gift grows slightly too large and springs
    // back.
    const double eased = easeOutBack(raw);
    // Lets the idle motion grow from nothing; the loop is already somewhere in its swing at the
    // pop, and the gift would otherwise jump to that angle.
    const double settle = easeOut(seg(t, popAt, popAt + 0.35));
    const double loop = m_loop->value();
    const bool common = m_state->common();
    const double sway = m_state->level() >= 2 ? 0.05 : 0.03;
    const double twist = common ? 0 : -0.25;
    // A common gift starts at 0.7 and rises from 60 below; the others start at 0.2, turned by
    // −0.25 rad, and unwind in place.
    const double scale = common ? 0.7 + 0.3 * eased : 0.2 + 0.8 * eased;
    const double angle = std::sin(2 * kPi * loop) * sway * settle + (1 - raw) * twist;
    const double drop = 7 * std::sin(4 * kPi * loop) * settle + (common ? (1 - eased) * 60 : 0);
    const double s = artSize();

    p.save();
    // Opaque after a third of the entry.
    p.setOpacity(std::min(3 * raw, 1.0));
    p.translate(stageCenter() + QPointF(0, drop));
    p.rotate(angle * 180 / kPi);
    p.scale(scale, scale);
    // Comes last, so that turn and scale act about the middle of the art and not its corner.
    p.translate(-s / 2, -s / 2);
    // render draws at the painter's origin wherever the widget stands, so its far-off position
    // does not matter. DrawChildren alone leaves out the window background, which would show as a
    // box around the gift.
    m_art->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.restore();
}

void GiftReveal::paintTexts(QPainter& p, double t) const {
    const double popAt = m_state->popAt();
    // Each text takes 0.18 of the intro, 432 ms, and starts 144 ms after the one before, so they
    // overlap in a wave that placeButton carries on.
    const auto rise = [&](double from) { return easeOutCubic(seg(t, popAt + from, popAt + from + 0.18)); };
    const int wrap = Qt::AlignHCenter | Qt::TextWordWrap;

    if (const double x = rise(0.12); x > 0 && !m_title.isEmpty()) {
        p.setOpacity(x);
        p.setFont(titleFont());
        p.setPen(giftAt(Qt::white, 0.75));
        p.drawText(m_titleRect.translated(0, (1 - x) * kSlide), wrap, m_title);
    }
    if (const double x = rise(0.18); x > 0) {
        p.save();
        p.setOpacity(x);
        // The painter is moved here instead of the rectangle, since paintName draws at m_nameRect
        // in both of its ways.
        p.translate(0, (1 - x) * kSlide);
        paintName(p);
        p.restore();
    }
    if (const double x = rise(0.24); x > 0) {
        p.setOpacity(x);
        p.setFont(chipFont());
        for (const Chip& chip : m_chips) {
            const QRectF r = chip.rect.translated(0, (1 - x) * kSlide);
            const double radius = r.height() / 2;
            p.setPen(QPen(giftAt(chip.color, 0.7), 1));
            p.setBrush(giftAt(chip.color, 0.26));
            // Half a pixel in on each side, so the outline, 1 wide, stays within the chip.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            p.setPen(Qt::white);
            // Shortens only chips that were held to the column's width; the others were sized as
            // their text plus these 20.
            p.drawText(r.adjusted(10, 0, -10, 0), Qt::AlignCenter,
                       QFontMetricsF(chipFont()).elidedText(chip.text, Qt::ElideRight, r.width() - 20));
        }
        p.setBrush(Qt::NoBrush);
    }
    if (const double x = rise(0.30); x > 0 && m_hasNote) {
        p.setOpacity(x);
        paintNoteCard(p, easeOut(seg(t, 0, 0.16)), (1 - x) * kSlide);
    }
    // The blocks above leave their opacity on the painter, and paintFlash draws without setting
    // its own.
    p.setOpacity(1);
}

void GiftReveal::paintName(QPainter& p) const {
    if (m_state->level() < 3) {
        p.setFont(nameFont());
        p.setPen(Qt::white);
        p.drawText(m_nameRect, Qt::AlignHCenter | Qt::TextWordWrap, m_name);
        return;
    }
    // Gold, with a white glint crossing it for 2 s of every 4 s.
    const double m = 2 * m_loop->value() - std::floor(2 * m_loop->value());
    // In the first half of the cycle `at` goes from −1.6 to 1.6. At −1.6 the gradient ends at
    // alignment −1, the left edge, and at 1.6 it starts at the right edge, so the name is all gold
    // at both ends, and the jump back is not seen.
    const double at = m < 0.5 ? 6.4 * m - 1.6 : 1.6;
    const double w = m_nameRect.width();
    const auto toX = [w](double alignment) { return (alignment + 1) / 2 * w; };
    QLinearGradient glint(toX(at - 0.6), 0, toX(at + 0.6), 0);
    glint.setColorAt(0.2, kGold);
    glint.setColorAt(0.5, Qt::white);
    glint.setColorAt(0.8, kGold);
    // Tinted on a copy, because the mask has to serve the next frame too.
    QImage tinted = m_nameMask.copy();
    {
        QPainter tp(&tinted);
        // SourceIn keeps the alpha of the letters and takes the colour from the gradient.
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(QRectF(QPointF(), m_nameRect.size()), glint);
    }
    p.drawImage(m_nameRect.topLeft(), tinted);
}

void GiftReveal::paintNoteCard(QPainter& p, double dim, double shift) const {
    const QRectF card = m_noteRect.translated(0, shift);
    const QColor tint = m_state->palette().value(0);
    const QPainterPath shape = roundedPath(card, Corners::all(18));
    // This is the fade paintTexts has set for the card. The frost is multiplied by it, and it is
    // put back for the shade.
    const double opacity = p.opacity();
    p.save();
    p.setClipPath(shape);
    // Frosted: the window behind blurred less than the veil, under the same shade.
    if (!m_frost.isNull()) {
        p.setOpacity(opacity * dim);
        // Drawn over the whole page and clipped to the card, so the picture inside lines up with
        // the veil around it.
        p.drawPixmap(rect(), m_frost);
        p.setOpacity(opacity);
    }
    p.fillRect(card, veilShade(stageCenter(), 1.05 * std::min(width(), height()), tint, dim));
    p.restore();

    p.setPen(QPen(giftAt(tint, 0.35), 1));
    p.setBrush(giftAt(Qt::white, 0.08));
    // The radius shrinks with the inset, 18 − 0.5, to keep the corners parallel to the card's.
    p.drawPath(roundedPath(card.adjusted(0.5, 0.5, -0.5, -0.5), Corners::all(17.5)));
    p.setBrush(Qt::NoBrush);

    if (!m_noteHeading.isEmpty()) {
        p.setFont(headingFont());
        p.setPen(Qt::white);
        p.drawText(m_noteHeadingRect.translated(0, shift), Qt::AlignHCenter | Qt::TextWordWrap,
                   m_noteHeading);
    }
    if (!m_noteLines.isEmpty()) {
        p.setFont(noteFont());
        p.setPen(giftAt(Qt::white, 0.9));
        const double lineH = 15.5 * kNoteLineHeight;
        QRectF line(m_noteTextRect.left(), m_noteTextRect.top() + shift, m_noteTextRect.width(), lineH);
        for (const QString& text : m_noteLines) {
            p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, text);
            line.translate(0, lineH);
        }
    }
}

void GiftReveal::paintFlash(QPainter& p, double t) const {
    const double popAt = m_state->popAt();
    // A gift of level 0 pops without a flash.
    if (m_state->level() < 1 || t < popAt) return;
    const double flash = 1 - seg(t, popAt, popAt + 0.14);
    if (flash <= 0) return;
    const QColor color = m_state->legend() ? QColor(0xFFFFF4C2) : QColor(Qt::white);
    // With a shorter side of 400 the radius grows from 140 to 500 while the light fades out,
    // within 0.14 of the intro, 336 ms.
    const double radius = ((1 - flash) * 0.9 + 0.35) * std::min(width(), height());
    QRadialGradient light(stageCenter(), std::max(1.0, radius));
    light.setColorAt(0, giftAt(color, 0.85 * flash));
    light.setColorAt(1, giftAt(color, 0));
    p.fillRect(rect(), light);
}

// Accepted so that the press goes no further and the matching release comes to this page.
void GiftReveal::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void GiftReveal::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release dragged off the page does not close it. The intro is not waited for: a tap before
    // the pop closes too.
    if (rect().contains(event->position().toPoint())) closeReveal();
}

// ------------------------------------------------------------------ entry

QCoro::Task<> showGiftReveal(QWidget* context, QJsonObject gift, QString title, QString button,
                             QString subtitle) {
    // The record and texts are taken by value, since the coroutine goes on after the caller's own
    // may be gone; `context` is a plain pointer and is not touched after the wait.
    Haptics::light();
    OverlayHost* host = OverlayHost::of(context);
    // With no host there is nowhere to show the page, and the task ends at once.
    if (!host) co_return;
    // One picture of what is behind, taken before the page covers it; the page blurs it once.
    QWidget* behind = host->parentWidget() ? host->parentWidget() : host->window();
    const QImage picture = behind->grab().toImage();
    if (button.isEmpty()) button = QStringLiteral("Класс!");
    auto* page = new GiftReveal(gift, title, button, subtitle, picture);
    // Guarded, because the entry can be deleted while the coroutine is suspended.
    QPointer<OverlayEntry> entry = host->showStage(page);
    if (context) {
        // The page goes when the widget that asked for it goes. The closing value is empty here
        // and true from closeReveal, but the wait below ends alike for both and passes neither on.
        QObject::connect(context, &QObject::destroyed, entry, [entry] {
            if (entry) entry->close(QVariant());
        });
    }
    co_await OverlayEntry::waitClosed(entry);
}
