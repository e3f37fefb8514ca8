/*
 * Draws the in-call panel that lists microphones, outputs and cameras and switches between them.
 * The constructor puts headings, the level bar, its caption and one row per device in a single
 * list, whose order is the order on screen. A tap on a row asks the call manager for the switch;
 * the tick does not move until refresh() is called, which reads the chosen ids back from the
 * manager. Layout is done by hand: refresh() and a resize both place the items again, and the
 * outer height is capped so that longer content scrolls.
 */
#include "calls/device_panel.h"
#include "calls/call_palette.h"

#include "calls/call_decorations.h"
#include "calls/call_manager.h"
#include "core/async.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <cmath>

namespace {

using callpalette::kGreen;
constexpr int kPad = 14;
constexpr int kHeadingH = 30;
constexpr int kBarH = 6;

using callpalette::white;

const QString kMics = QStringLiteral("audioinput");
const QString kOutputs = QStringLiteral("audiooutput");
const QString kCameras = QStringLiteral("videoinput");

class Heading : public QWidget {
public:
    Heading(const QString& text, QWidget* parent)
        : QWidget(parent)
        , m_text(text) {
        setFixedHeight(kHeadingH);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(uiFont(12, 800));
        painter.setPen(white(0.6));
        painter.drawText(rect().adjusted(kPad, 0, -kPad, -4), Qt::AlignLeft | Qt::AlignBottom, m_text);
    }

private:
    QString m_text;
};

} // namespace

void paintGlassPanel(QPainter& painter, const QRectF& area) {
    paintGlass(painter, roundedPath(area, Corners::all(22)), QColor(0, 0, 0, 97));
}

// The scroll area takes ownership of the content and becomes a child of the panel. Both bars are
// hidden, yet the wheel still scrolls.
QScrollArea* addGlassScroll(QWidget* panel, QWidget* content) {
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// ------------------------------------------------------------------ level bar

void BarPainter::paint(QPainter& painter, const QRectF& area, double level) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double r = area.height() / 2;
    painter.setBrush(white(0.14));
    painter.drawRoundedRect(area, r, r);
    const double w = fillWidth(area.width(), level);
    // A fill of half a pixel or less is left out, and just the empty track shows.
    if (w <= 0.5) return;
    painter.setBrush(QColor::fromRgba(kGreen));
    painter.drawRoundedRect(QRectF(area.left(), area.top(), w, area.height()), r, r);
}

// ------------------------------------------------------------------ device row

DeviceRow::DeviceRow(Glyph icon, const QString& text, bool chosen, std::function<void()> onTap,
                     QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_text(text)
    , m_chosen(chosen)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("deviceRow"));
    setFixedHeight(kHeight);
    // A row without an action, such as the one that says nothing was found, gets no hand cursor
    // and ignores presses.
    if (m_onTap) setCursor(Qt::PointingHandCursor);
}

void DeviceRow::setChosen(bool chosen) {
    // refresh() calls this for each row, so an unchanged one skips the repaint.
    if (chosen == m_chosen) return;
    m_chosen = chosen;
    update();
}

void DeviceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_pressed) painter.fillRect(rect(), white(0.08));
    const double cy = height() / 2.0;
    paintGlyph(painter, QRectF(kPad, cy - 10, 20, 20), m_icon, white(0.7), 20);
    const double left = kPad + 20 + 12;
    // A ticked row gives up 28 pixels for the icon and its gap: at width 300 the text runs from 46
    // to 258, otherwise to 286.
    const double right = width() - kPad - (m_chosen ? 20 + 8 : 0);
    const QFont font = uiFont(14, m_chosen ? 800 : 500);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, 0, std::max(0.0, right - left), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, std::max(0.0, right - left)));
    if (m_chosen)
        paintGlyph(painter, QRectF(width() - kPad - 20, cy - 10, 20, 20), bold(icons::check), Qt::white, 20);
}

void DeviceRow::mousePressEvent(QMouseEvent* event) {
    if (!m_onTap || event->button() != Qt::LeftButton) return;
    m_pressed = true;
    update();
}

void DeviceRow::mouseReleaseEvent(QMouseEvent* event) {
    // Set only by a left press on this row, so a stray release does nothing.
    if (!m_pressed) return;
    m_pressed = false;
    update();
    // Letting go outside the row cancels the tap.
    if (!rect().contains(event->position().toPoint())) return;
    // Runs from a copy, because the action may cause this row to be deleted, and m_onTap with it.
    const std::function<void()> action = m_onTap;
    if (action) action();
}

// ------------------------------------------------------------------ panel

QString DevicesPanel::labelOf(const MediaDevice& device, int index, const QString& fallback) {
    // An unnamed device gets the fallback and its place counted from 1: index 0 gives "Микрофон
    // 1".
    return device.label.isEmpty() ? fallback + QLatin1Char(' ') + QString::number(index + 1) : device.label;
}

// Without a choice the first device counts as chosen. A chosen id missing from the list gives -1,
// so no row is ticked, as for an empty list.
int DevicesPanel::chosenIndex(const QList<MediaDevice>& devices, const std::optional<QString>& chosen) {
    if (!chosen) return devices.isEmpty() ? -1 : 0;
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].id == *chosen) return i;
    return -1;
}

DevicesPanel::DevicesPanel(CallManager& engine, bool listing, QList<MediaDevice> mics,
                           QList<MediaDevice> speakers, QList<MediaDevice> cameras, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_listing(listing) {
    setObjectName(QStringLiteral("devicesPanel"));
    m_content = new QWidget;
    m_scroll = addGlassScroll(this, m_content);
    // The content's size is set by layoutContent, not by the scroll area.
    m_scroll->setWidgetResizable(false);

    addHeading(QStringLiteral("МИКРОФОН"));
    m_bar = new Smoothed(
        engine.micLevelSource(),
        [](QPainter& painter, const QRectF& area, double level) { BarPainter::paint(painter, area, level); },
        m_content);
    m_bar->setObjectName(QStringLiteral("micLevelBar"));
    m_bar->setFixedHeight(kBarH);
    m_items << m_bar;
    m_caption = new QLabel(m_content);
    m_caption->setObjectName(QStringLiteral("micLevelCaption"));
    m_caption->setFont(uiFont(11.5));
    m_caption->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); background: transparent;"));
    m_items << m_caption;
    // While devices are still being listed, one row without an action stands in for all three
    // sections, and the lists passed in are not used.
    if (listing) {
        m_items << new DeviceRow(bold(icons::magnifyingGlass), searchingText(), false, {}, m_content);
        refresh();
        return;
    }
    addSection(kMics, mics, bold(icons::microphone), QStringLiteral("Микрофон"),
               std::make_pair(bold(icons::microphoneSlash), QStringLiteral("Не найден")));
    addHeading(QStringLiteral("ЗВУК"));
    // With no outputs found this section is just its heading.
    addSection(kOutputs, speakers, fill(icons::speakerHigh), QStringLiteral("Динамики"), std::nullopt);
    addHeading(QStringLiteral("КАМЕРА"));
    addSection(kCameras, cameras, bold(icons::videoCamera), QStringLiteral("Камера"),
               std::make_pair(bold(icons::videoCameraSlash), QStringLiteral("Не найдена")));
    refresh();
}

void DevicesPanel::addHeading(const QString& text) {
    m_headings << text;
    m_items << new Heading(text, m_content);
}

void DevicesPanel::addSection(const QString& kind, const QList<MediaDevice>& devices, Glyph icon,
                              const QString& fallback, std::optional<std::pair<Glyph, QString>> emptyRow) {
    Section section{kind, devices, {}};
    // The placeholder joins the rows but not the devices, so refresh() skips it and it never gets
    // a tick.
    if (devices.isEmpty() && emptyRow) {
        auto* row = new DeviceRow(emptyRow->first, emptyRow->second, false, {}, m_content);
        row->setProperty("kind", kind);
        m_items << row;
        section.rows << row;
    }
    for (int i = 0; i < devices.size(); ++i) {
        // The actions hold the id by value and the manager by pointer, not the panel, so they do
        // not depend on the panel still being there; the manager must outlive them.
        const QString id = devices[i].id;
        CallManager* engine = &m_engine;
        std::function<void()> choose;
        if (kind == kMics)
            choose = [engine, id] { fireAndForget([engine, id] { return engine->selectMic(id); }); };
        else if (kind == kOutputs)
            choose = [engine, id] {
                fireAndForget([engine, id] { return engine->selectSpeakerDevice(id); });
            };
        else
            choose = [engine, id] { fireAndForget([engine, id] { return engine->selectCamera(id); }); };
        auto* row = new DeviceRow(icon, labelOf(devices[i], i, fallback), false, choose, m_content);
        row->setProperty("kind", kind);
        m_items << row;
        section.rows << row;
    }
    m_sections << section;
}

std::optional<QString> DevicesPanel::chosenOf(const QString& kind) const {
    if (kind == kMics) return m_engine.micId();
    if (kind == kOutputs) return m_engine.outId();
    return m_engine.camId();
}

// Must run after the chosen device, the phase or the microphone state changes, since nothing here
// listens for that.
void DevicesPanel::refresh() {
    for (const Section& section : m_sections) {
        if (section.devices.isEmpty()) continue;
        const int chosen = chosenIndex(section.devices, chosenOf(section.kind));
        for (int i = 0; i < section.rows.size(); ++i)
            section.rows[i]->setChosen(i == chosen);
    }
    const bool active = m_engine.phase() == CallPhase::active;
    m_bar->setVisible(active);
    m_caption->setVisible(active);
    m_caption->setText(m_engine.micOn() ? QStringLiteral("Скажи что-нибудь — полоска должна двигаться")
                                        : QStringLiteral("Микрофон выключен"));
    // Showing or hiding the bar and caption moves everything below them, so the items are placed
    // again.
    layoutContent(width());
}

// Empty for a kind that has no section, as while devices are being listed.
QList<DeviceRow*> DevicesPanel::rows(const QString& kind) const {
    for (const Section& section : m_sections)
        if (section.kind == kind) return section.rows;
    return {};
}

Smoothed* DevicesPanel::levelBar() const {
    // Asks about visibility relative to the panel, so the answer is right even before the panel
    // itself is shown.
    return m_bar->isVisibleTo(this) ? m_bar : nullptr;
}

QString DevicesPanel::levelCaption() const {
    return m_caption->isVisibleTo(this) ? m_caption->text() : QString();
}

// Adds up the same heights and gaps as layoutContent; change both together. The bar takes 12 with
// its gap, the caption 5 more than its line, and 8 is left at the bottom.
int DevicesPanel::contentHeight() const {
    int h = 0;
    for (QWidget* item : m_items) {
        if (!item->isVisibleTo(m_content)) continue;
        if (item == m_caption)
            h += 5 + int(std::ceil(lineHeightOf(m_caption->font())));
        else
            h += item->height() + (item == m_bar ? 6 : 0);
    }
    return h + 8;
}

// The width does not matter because no item wraps its text.
int DevicesPanel::heightForWidth(int) const {
    return std::min(kMaxHeight, contentHeight());
}

void DevicesPanel::layoutContent(int width) {
    int y = 0;
    for (QWidget* item : m_items) {
        if (!item->isVisibleTo(m_content)) continue;
        if (item == m_bar) {
            y += 6;
            item->setGeometry(kPad, y, std::max(0, width - 2 * kPad), kBarH);
            y += kBarH;
        } else if (item == m_caption) {
            const int h = int(std::ceil(lineHeightOf(m_caption->font())));
            item->setGeometry(kPad, y + 5, std::max(0, width - 2 * kPad), h);
            y += 5 + h;
        } else {
            item->setGeometry(0, y, width, item->height());
            y += item->height();
        }
    }
    m_content->resize(width, y + 8);
}

void DevicesPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlassPanel(painter, QRectF(rect()));
}

void DevicesPanel::resizeEvent(QResizeEvent*) {
    m_scroll->setGeometry(rect());
    layoutContent(width());
}

void DevicesPanel::mousePressEvent(QMouseEvent* event) {
    // Keeps clicks on the panel's empty parts from passing on to the parent widget.
    event->accept();
}
