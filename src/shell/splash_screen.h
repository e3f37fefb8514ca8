// The first page of the window: the logo comes in while the server is pinged and the stored session
// restored; then the home shell or the sign-in page fades in, or, offline with a session, the page
// offers to go in offline.
#pragma once

#include "ui/page.h"

#include <QCoroTask>

class QLabel;
class QVariantAnimation;
class QGraphicsOpacityEffect;
class SplashLogo;
class SplashMarker;
class Pressable;

class SplashScreen : public Page {
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 1600;
    static constexpr int kDecisionPauseMs = 900;
    static constexpr int kFadeMs = 450;
    static constexpr double kLogoSize = 116;

    explicit SplashScreen(QWidget* parent = nullptr);

    enum class Status { Connecting, Connected, Unreachable };
    Status status() const { return m_status; }
    QString statusText() const;
    bool offlineOffered() const { return m_offlineOffer; }
    Pressable* offlineButton() const { return m_offlineButton; }

    // The decision pause lasts scale times as long (1: real time; 0: it ends on the next turn).
    static void setTimeScaleForTests(double scale);

Q_SIGNALS:
    void statusChanged(SplashScreen::Status status);

protected:
    void themeChanged() override;

private:
    void buildView();
    void setEntrance(double value);
    QCoro::Task<> start();
    void setStatus(Status status);
    void showOfflineOffer();
    // Still the page on show in its navigator (not merely not yet deleted).
    bool isCurrent() const;
    void go(QWidget* page);

    Status m_status = Status::Connecting;
    bool m_offlineOffer = false;
    QVariantAnimation* m_entrance;
    SplashLogo* m_logo;
    QWidget* m_textBlock;
    QGraphicsOpacityEffect* m_textFade;
    QLabel* m_name;
    SplashMarker* m_marker;
    QLabel* m_statusLabel;
    QWidget* m_offlineBlock;
    QLabel* m_offlineNote;
    Pressable* m_offlineButton;
};
