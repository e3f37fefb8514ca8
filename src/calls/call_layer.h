// The call overlay above every page and above the lock: nothing without a call, else the full call
// screen, the mini window or the picture-in-picture view, as the engine's flags say.
#pragma once

#include "calls/call_manager.h"

#include <QPointer>
#include <QWidget>

class CallScreen;
class MiniCall;
class PipView;
class QVariantAnimation;

class CallLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 320;

    // Follows the process-wide engine.
    explicit CallLayer(QWidget* parent = nullptr);
    CallLayer(CallManager& engine, QWidget* parent = nullptr);
    ~CallLayer() override;

    // "none", "pip", "mini" or "full".
    QString formKey() const { return m_key; }
    static QString formKeyFor(const CallManager& engine);
    QWidget* form() const { return m_current; }
    CallScreen* screen() const;
    MiniCall* mini() const;
    PipView* pip() const;
    // The old form is still fading out.
    bool transitioning() const { return bool(m_leaving); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onEngine();
    void showForm(const QString& key);
    void onFade(double value);
    void finishFade();
    void updateMask();
    bool routeKey(QWidget* target, QKeyEvent* event);

    CallManager& m_engine;
    CallPhase m_seenPhase = CallPhase::idle;
    QString m_key = QStringLiteral("none");
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_leaving;
    QVariantAnimation* m_fade;
};
