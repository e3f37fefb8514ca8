/*
 * Turns files dragged over a conversation into uploads. An event filter on the body takes the drag
 * events, and one flag carries the verdict of the enter step to the move and drop steps, while a
 * painted cover is shown or hidden with it. Whether the user may write is asked on enter, on drop
 * and once more before the uploads start, because it can change while the drag hovers.
 */
#include "conversation/drop_wrap.h"

#include "conversation/conversation_controller.h"
#include "conversation/media_send.h"
#include "core/async.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>

namespace {

// The cover that says where to let go; it takes no pointer input.
class DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("dropHighlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor();
        // The box sits 10 px inside the body, so a 400 by 600 body gets one of 380 by 580. The
        // glyph ends 10 px below its centre and the label starts 18 px below it, so the two do not
        // overlap.
        const QRectF box = QRectF(rect()).adjusted(10, 10, -10, -10);
        p.setPen(QPen(accent, 2));
        p.setBrush(withAlpha(accent, 0.14));
        p.drawRoundedRect(box, 22, 22);
        const QPointF centre = box.center();
        paintGlyph(p, QRectF(centre.x() - 40, centre.y() - 70, 80, 80), bold(DropWrap::kDropIcon), accent,
                   64);
        p.setFont(uiFont(17, 700));
        p.setPen(accent);
        p.drawText(QRectF(box.left(), centre.y() + 18, box.width(), 30), Qt::AlignCenter,
                   QStringLiteral("Отпусти, чтобы отправить"));
    }
};

} // namespace

DropWrap::DropWrap(QWidget* body, ConversationController* controller)
    : QObject(body)
    , m_body(body)
    , m_controller(controller)
    , m_highlight(new DropHighlight(body)) {
    body->setAcceptDrops(true);
    body->installEventFilter(this);
}

void DropWrap::setDragOver(bool over) {
    m_dragOver = over;
    if (over) {
        m_highlight->setGeometry(m_body->rect());
        // Children added to the body after the cover would otherwise be painted over it.
        m_highlight->raise();
    }
    m_highlight->setVisible(over);
}

bool DropWrap::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_body) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // A chat the user may not write in takes nothing: no highlight, no drop.
        if (!m_controller || !m_controller->canSend() || !drag->mimeData()->hasUrls()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        setDragOver(true);
        return true;
    }
    case QEvent::DragMove:
        // Follows the verdict of the enter step, so a refused drag stays unaccepted while it
        // moves.
        if (m_dragOver) static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        setDragOver(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Read before the next line clears it; afterwards a refused drag could not be told from a
        // wanted one.
        const bool wanted = m_dragOver;
        setDragOver(false);
        if (!wanted || !m_controller || !m_controller->canSend()) return true;
        drop->acceptProposedAction();
        _drop(drop->mimeData()->urls());
        return true;
    }
    case QEvent::Resize:
        m_highlight->setGeometry(m_body->rect());
        // The body still has to handle its own resize, so the event goes on.
        return false;
    default:
        return false;
    }
}

void DropWrap::_drop(const QList<QUrl>& urls) {
    if (!m_controller || !m_controller->canSend()) return;
    const DropPlan plan = planDrop(urls);
    if (plan.hadFolders)
        toast(m_body, QStringLiteral("Папки не отправляются — только файлы"), false, bold(kNoticeIcon));
    if (plan.tooMany) toast(m_body, QStringLiteral("За раз — не больше 10 файлов"), false, bold(kNoticeIcon));
    for (const QString& path : plan.files) {
        // The bare name: a full path would show the sender's folders to every member.
        const QString name = QFileInfo(path).fileName();
        // Nothing waits for an upload here, so one slow file does not hold up the next.
        fireAndForget(m_controller->sendMedia(path, mediaKindForName(name), name));
    }
}
