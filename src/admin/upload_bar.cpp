/*
 * Shows one upload's progress as a painted track above a line of text and a cancel button. start()
 * stores the cancel handle and label and resets to zero, setProgress() updates text, button and
 * track together from one clamped fraction, and finish() hides the widget and drops the handle.
 */
#include "admin/upload_bar.h"

#include "ui/dialogs.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kTrackHeight = 4;
// Past this the body is all but sent; the server's own work follows.
constexpr double kSavingFrom = 0.999;
} // namespace

UploadBar::UploadBar(QWidget* parent)
    : QWidget(parent)
    , m_text(new TextLabel(QString(), TextLook{.size = 13, .weight = 500, .role = TextRole::Subtle}, this))
    , m_cancelButton(new DialogAction(
          QStringLiteral("Отменить"), TextRole::Danger,
          [this] {
              // Pressing only requests the cancel and emits the signal; the bar stays shown until
              // finish() is called.
              if (m_cancel) m_cancel->cancel();
              Q_EMIT cancelled();
          },
          600, this)) {
    auto* row = new QHBoxLayout(this);
    // The top margin of 10 keeps the row clear of the 4-pixel track, which is painted rather than
    // laid out.
    row->setContentsMargins(0, kTrackHeight + 6, 0, 0);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    hide();
}

QString UploadBar::textAt(const QString& label, double fraction) {
    if (fraction >= kSavingFrom) return QStringLiteral("Сервер сохраняет файл…");
    // Rounding can reach 100% before the saving text appears: 0.996 gives 99.6 and shows as 100%,
    // while 0.999 has already switched.
    const int percent = int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
    return label + QString::number(percent) + QLatin1Char('%');
}

void UploadBar::start(UploadCancelHandle cancel, const QString& label) {
    // Handle and label must be set before setProgress(0), which reads both.
    m_cancel = std::move(cancel);
    m_label = label;
    setProgress(0);
    show();
}

void UploadBar::setProgress(double fraction) {
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_text->setText(textAt(m_label, m_fraction));
    // Without a handle the button stays hidden, since the next line also requires one. With a
    // handle, it shows only below the saving threshold and while the handle still reports itself
    // cancellable.
    const bool bytesGoing = m_fraction < kSavingFrom && (!m_cancel || m_cancel->cancellable());
    m_cancelButton->setVisible(bool(m_cancel) && bytesGoing);
    update();
}

void UploadBar::finish() {
    m_cancel.reset();
    hide();
}

QString UploadBar::text() const {
    return m_text->text();
}

bool UploadBar::cancelShown() const {
    // Asks whether the button is hidden relative to the bar, so the answer does not depend on the
    // bar itself being on screen.
    return m_cancelButton->isVisibleTo(this);
}

void UploadBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), kTrackHeight);
    painter.setBrush(hairline());
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(accentColor());
    painter.drawRoundedRect(QRectF(0, 0, track.width() * m_fraction, kTrackHeight), 2, 2);
}
