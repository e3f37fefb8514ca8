// The four-page introduction for a new account: a greeting, a quick choice of look, a tour of the
// features and a card that offers notifications.
#pragma once

#include "ui/page.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>

class AnimatedValue;
class MascotArt;
class Pager;
class PrimaryButton;
class QWidget;

class OnboardingScreen : public Page {
    Q_OBJECT
public:
    static constexpr int kPageCount = 4;
    static constexpr int kEntranceMs = 380;
    static constexpr int kPageMoveMs = 420;

    explicit OnboardingScreen(QWidget* parent = nullptr);

    int currentIndex() const;
    bool isLast() const { return currentIndex() == kPageCount - 1; }
    // The glow's colour: between the colours of the slides either side of the page position.
    QColor tint() const;
    bool isAsking() const { return m_asking; }
    bool isFinishing() const { return m_finishing; }
    Pager* pager() const { return m_pager; }
    PrimaryButton* mainButton() const { return m_next; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* slidePage(int index);
    QWidget* stylePicker();
    QWidget* features();
    QWidget* permissions();

    void next();
    void finish();
    QCoro::Task<> askNotif();

    void onPageChanged(int index);
    void setPagePosition(double page);
    void refresh();
    void resizeMascots();

    Pager* m_pager = nullptr;
    PrimaryButton* m_next = nullptr;
    QWidget* m_skip = nullptr;
    QWidget* m_dots = nullptr;
    QList<QWidget*> m_mascotSlots;
    QList<QWidget*> m_textBlocks;
    // The style picker's choices and the notification button, kept to follow the state.
    QList<QWidget*> m_themeTiles;
    QList<QWidget*> m_swatches;
    QList<QWidget*> m_chips;
    QWidget* m_enable = nullptr;
    AnimatedValue* m_position = nullptr; // the page position, fractional while moving
    double m_mascotSize = 0;
    bool m_asking = false;
    bool m_finishing = false;
};

// Shows the onboarding on the navigator of `context` unless it was seen on this installation; finishes
// when it is closed or was not shown.
QCoro::Task<> maybeShowOnboarding(QWidget* context);
