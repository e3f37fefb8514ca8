// The root view of the window: the root navigator with its pages, the in-window overlays above them,
// the passcode lock above those and the call layer on top. It follows the application state: theme,
// lock, and the window's trips to the background.
#pragma once

#include "core/app_state.h"
#include "ui/theme.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class CallLayer;
class LockOverlay;
class Navigator;
class OverlayHost;

constexpr qint64 kImageCacheBytes = 367001600; // 350 MiB
constexpr int kImageCacheImages = 3000;
constexpr int kFontWaitMs = 1500;
constexpr int kThemeFadeMs = 280;
constexpr int kSessionEndedMessageMs = 4000;

class QuorvaneApp : public QWidget {
    Q_OBJECT
public:
    // Shows `firstPage` (the splash screen when null) as the navigator's first page.
    explicit QuorvaneApp(QWidget* firstPage = nullptr, QWidget* parent = nullptr);
    ~QuorvaneApp() override;

    Navigator* navigator() const { return m_navigator; }
    OverlayHost* overlays() const { return m_overlays; }
    LockOverlay* lockOverlay() const { return m_lock; }
    CallLayer* callLayer() const { return m_calls; }

    // Re-read the application state: the theme (with its cross-fade) on a look change, the lock overlay
    // on a lock change.
    void rebuildTheme();
    void followLock();
    // The window came to the foreground (true) or left it (false).
    void setForeground(bool foreground);
    bool isThemeFading() const { return !m_fade.isNull(); }

    static Brightness brightnessFor(ThemeMode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme(const Theme& theme, bool animated);
    void keepFocusAboveLock(QWidget* old, QWidget* now);
    void watchWindow();

    Navigator* m_navigator;
    OverlayHost* m_overlays;
    LockOverlay* m_lock;
    CallLayer* m_calls;
    QPointer<QWidget> m_fade;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWidget> m_focusBeforeLock; // gets the keyboard back when the lock opens
    QString m_themeKey;
    bool m_foreground = true;
};

// The root navigator and the root overlay host of the window (null before the root view exists).
Navigator* rootNavigator();
OverlayHost* rootOverlays();

// The user interface's side of a session end: one sign-in page replaces the whole stack, every overlay
// closes and a message shows. Does nothing before the root view exists or when a session is in force.
void handleSessionEndedUi();

// Qt's own texts (file dialogs, standard buttons) in Russian from the distribution's translations in
// `folder` (Qt's own translations folder when empty). False, and the toolkit stays English, without them.
bool installToolkitTranslations(const QString& folder = {});

// Limits the cache of decoded pictures (350 MiB, 3000 pictures); the first step after the toolkit.
void limitImageCaches();

// The start-up after the window exists: settings, font, notifications, call engine, session hook, and
// the root view as the window's content. Nothing here waits for the server or the protected store.
QCoro::Task<QuorvaneApp*> startApp(QWidget* window);

// Awaits the start-up and shows the window. A start-up that throws leaves a clear error in the window
// instead of a window that never opens, and answers false: the process then ends with a failure code.
QCoro::Task<bool> launchApp(QWidget* window, QCoro::Task<QuorvaneApp*> startup);

// Replaces whatever the window holds with the start-up error and a button that closes the window.
void showStartupError(QWidget* window, const QString& detail);

// SIGTERM and SIGINT end the event loop as closing the window does, so the process ends the same way.
void quitOnTermination();

// The end after the event loop: the window and everything in it first, then the process-wide objects,
// newest first (a running call ends and its media closes), all before the application object goes.
void endApp(std::unique_ptr<QWidget> window);
