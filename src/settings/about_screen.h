// The about page: which build runs, the update check on demand, the legal texts and the way to write
// to the support chat.
#pragma once

#include "ui/section_page.h"

#include <QCoroTask>
#include <QString>

class SettingsTile;
struct UpdateOffer;

class AboutScreen : public SectionPage {
    Q_OBJECT
public:
    explicit AboutScreen(QWidget* parent = nullptr);

    // Asks the server for a newer build: a spinner in the tile meanwhile, then the offer's dialog, the
    // up-to-date toast, or the failure's text in the error toast. A call while one runs does nothing;
    // a check that outlives the page ends silently.
    QCoro::Task<> _checkUpdate();
    bool isChecking() const { return m_checking; }

    // "update", "terms", "policy" or "feedback".
    SettingsTile* tile(const QString& name) const;

private:
    QWidget* buildHeader();
    QWidget* buildDescription();
    QWidget* buildTiles();
    void showChecking(bool checking);
    void offer(const UpdateOffer& offer);
    void openLegal(const QString& title, const QString& text);

    SettingsTile* m_updateTile = nullptr;
    bool m_checking = false;
};
