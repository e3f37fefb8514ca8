// The card of a profile with what the person put on display: posts (stories pinned to the profile) and
// gifts, on two tabs. Both tabs load together when the card opens; later loads replace the lists in place,
// so a reload never brings the placeholders back.
#pragma once

#include "stories/story_item.h"
#include "ui/glyph.h"
#include "ui/motion.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

// A tab button of the card: icon, label and count, filled with the accent at 14 % while selected.
class ShowcaseTab : public Pressable {
    Q_OBJECT
public:
    ShowcaseTab(Glyph icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const;
    // Shown only above 0.
    void setCount(std::optional<int> count);
    std::optional<int> count() const { return m_count; }
    QString label() const { return m_label; }
    QSize sizeHint() const override { return {140, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    QString m_label;
    std::optional<int> m_count;
    AnimatedValue* m_selection;
};

class ProfileShowcase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPosts = 0;
    static constexpr int kGifts = 1;
    static constexpr int kTabMs = 220;

    // userId: the shown person (empty when unknown); avatarPath: server-relative, may be empty.
    ProfileShowcase(QString userId, QString name, QString avatarPath, std::function<void()> giftAction,
                    QWidget* parent = nullptr);

    bool offersGift() const { return bool(m_giftAction); }
    // The name and avatar the posts open under, after the person changed them.
    void setPerson(const QString& name, const QString& avatarPath);
    const QString& name() const { return m_name; }
    const QString& userId() const { return m_userId; }

    // Loads both tabs again; completes when both have. Never fails.
    QCoro::Task<> reload();
    QCoro::Task<> _loadPosts();
    QCoro::Task<> _loadGifts();
    QCoro::Task<> _buySelf();
    bool _mine() const;

    int tab() const { return m_tab; }
    void setTab(int tab);
    const std::optional<QList<StoryItem>>& posts() const { return m_posts; }
    const std::optional<QJsonArray>& gifts() const { return m_gifts; }
    int giftCount() const { return m_giftCount; }
    qint64 giftValue() const { return m_giftValue; }
    bool hiddenByPrivacy() const { return m_hidden; }
    // The count a tab button shows, or nothing.
    std::optional<int> tabCount(int tab) const;

Q_SIGNALS:
    // After every load that changed what the card holds.
    void contentChanged();

private:
    // Fades the view in when the tab changed or its first content arrived; otherwise swaps it in place.
    void rebuild();
    QWidget* _postsTab();
    QWidget* _giftsTab(bool entrance);
    QWidget* _giftWall(bool entrance);
    QWidget* _empty(Glyph icon, const QString& title, const QString& text, const QString& mascot,
                    QWidget* action);
    QWidget* shimmerBlock();
    QCoro::Task<> openGift(QJsonObject gift);
    QCoro::Task<> newStory();

    QString m_userId;
    QString m_name;
    QString m_avatarPath;
    std::function<void()> m_giftAction;

    int m_tab = kPosts;
    std::optional<QList<StoryItem>> m_posts;
    std::optional<QJsonArray> m_gifts;
    int m_giftCount = 0;
    qint64 m_giftValue = 0;
    bool m_hidden = false;

    ShowcaseTab* m_tabButtons[2] = {nullptr, nullptr};
    QVBoxLayout* m_body = nullptr;
    QPointer<QWidget> m_view;
    int m_viewTab = -1;        // the tab the view shows
    bool m_viewLoaded = false; // it shows content, not the placeholder
};
