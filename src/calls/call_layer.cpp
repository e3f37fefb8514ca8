/*
 * Lays one call view over the parent widget and swaps it as the engine changes. A change signal is
 * reduced to a form key; a new key builds the matching view and keeps the old one until a
 * cross-fade ends. The end step deletes the old view, drops the effects, sets the mask and hides
 * the layer when no view is left; a swap runs it first to clear up a fade that was cut short. An
 * application-wide event filter follows the parent's size and decides who gets keys while the full
 * view shows.
 */
#include "calls/call_layer.h"

#include "calls/call_screen.h"
#include "calls/mini_call.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QVariantAnimation>

namespace {
constexpr double kFullScaleFrom = 0.94;
}

CallLayer::CallLayer(QWidget* parent)
    : CallLayer(CallManager::instance(), parent) {}

CallLayer::CallLayer(CallManager& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_fade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("callLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { onFade(v.toDouble()); });
    connect(m_fade, &QVariantAnimation::finished, this, &CallLayer::finishFade);
    connect(&engine, &CallManager::changed, this, &CallLayer::onEngine);
    // Installed after the overlay host's filter, so it sees keys first.
    qApp->installEventFilter(this);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // A call may already be under way, and no change signal would announce it.
    onEngine();
}

CallLayer::~CallLayer() {
    // qApp is null once the application object is gone.
    if (qApp) qApp->removeEventFilter(this);
}

QString CallLayer::formKeyFor(const CallManager& engine) {
    // The order matters: when inPip and minimized both hold, the key is pip.
    if (engine.phase() == CallPhase::idle) return QStringLiteral("none");
    if (engine.inPip()) return QStringLiteral("pip");
    if (engine.minimized()) return QStringLiteral("mini");
    return QStringLiteral("full");
}

CallScreen* CallLayer::screen() const {
    return qobject_cast<CallScreen*>(m_current.data());
}
MiniCall* CallLayer::mini() const {
    return qobject_cast<MiniCall*>(m_current.data());
}
PipView* CallLayer::pip() const {
    return qobject_cast<PipView*>(m_current.data());
}

void CallLayer::onEngine() {
    const CallPhase phase = m_engine.phase();
    if (m_seenPhase == CallPhase::idle && phase != CallPhase::idle) {
        // Keystrokes must stop going to a text field under the overlay.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    }
    m_seenPhase = phase;
    const QString key = formKeyFor(m_engine);
    // A change that keeps the form must not rebuild the view or restart its fade.
    if (key != m_key) showForm(key);
}

void CallLayer::showForm(const QString& key) {
    m_fade->stop();
    // stop() does not emit finished, so a fade cut short is ended by hand; otherwise m_leaving
    // would be overwritten below with its view still alive.
    finishFade();
    m_key = key;
    m_leaving = m_current;
    QWidget* next = nullptr;
    if (key == QLatin1String("full"))
        next = new CallScreen(m_engine, this);
    else if (key == QLatin1String("mini")) {
        auto* mini = new MiniCall(m_engine, this);
        connect(mini, &MiniCall::boxMoved, this, &CallLayer::updateMask);
        next = mini;
    } else if (key == QLatin1String("pip"))
        next = new PipView(m_engine, this);
    m_current = next;
    setAttribute(Qt::WA_TransparentForMouseEvents, key == QLatin1String("none"));
    // The layer is hidden while there is no form, so it must be shown before the isVisible test
    // below. For "none" it stays visible until the old view has faded out.
    if (next) show();
    if (next) {
        next->setGeometry(rect());
        next->show();
        next->raise();
    }
    if (!motionEnabled() || !isVisible()) {
        finishFade();
        return;
    }
    for (QWidget* w : {m_current.data(), m_leaving.data()})
        if (w) w->setGraphicsEffect(new MotionEffect(w));
    // Puts both views at their starting opacity before the first animation step.
    onFade(0);
    m_fade->start();
}

void CallLayer::onFade(double value) {
    // At value 0.5 both curves give 0.875: the new view has come in fast and the old one has
    // barely faded. A full view is then scaled to 0.94 + 0.06 * 0.875 = 0.9925.
    const double in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(value);
    const double out = 1 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(value);
    auto apply = [this](QWidget* w, double t) {
        auto* effect = w ? qobject_cast<MotionEffect*>(w->graphicsEffect()) : nullptr;
        if (!effect) return;
        effect->setOpacity(t);
        effect->setScale(qobject_cast<CallScreen*>(w) ? kFullScaleFrom + (1 - kFullScaleFrom) * t : 1.0);
    };
    apply(m_current, in);
    apply(m_leaving, out);
}

void CallLayer::finishFade() {
    if (m_leaving) delete m_leaving.data();
    if (m_current) m_current->setGraphicsEffect(nullptr);
    // Must follow the delete, as no mask is set while a view is still leaving.
    updateMask();
    // Without a call the layer covers the window with nothing: hidden, it takes no part in the
    // repaints of what lies under it.
    if (!m_current) hide();
}

void CallLayer::updateMask() {
    MiniCall* miniForm = mini();
    if (miniForm && !m_leaving) {
        // Only the small window takes clicks; the page around it stays usable.
        setMask(miniForm->boxRect().adjusted(-MiniCall::kShadowMargin, -MiniCall::kShadowMargin,
                                             MiniCall::kShadowMargin, MiniCall::kShadowMargin));
    } else {
        clearMask();
    }
}

void CallLayer::resizeEvent(QResizeEvent*) {
    for (QWidget* w : {m_current.data(), m_leaving.data()})
        if (w) w->setGeometry(rect());
    updateMask();
}

bool CallLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // Keys for other top-level windows, and for objects that are not widgets, pass untouched.
    if (!target || !screen() || target->window() != window()) return false;
    return routeKey(target, static_cast<QKeyEvent*>(event));
}

bool CallLayer::routeKey(QWidget* target, QKeyEvent* event) {
    // While the full screen shows, keys are its own: nothing under it (dialogs, the page) sees them.
    CallScreen* full = screen();
    const bool inside = full == target || full->isAncestorOf(target);
    if (event->type() == QEvent::ShortcutOverride) {
        // An accepted override keeps the key from firing a shortcut; Qt then sends it as a
        // KeyPress, which is handled below.
        if (!inside || event->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    }
    // The shortcuts are the screen's own: only keys that reach it count.
    if (inside && full->handleKey(event)) return true;
    // Inside the screen an unhandled key goes on to its widget, except Escape, which stops here.
    return !inside || event->key() == Qt::Key_Escape;
}
