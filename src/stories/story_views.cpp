#include "stories/story_views.h"

#include "app/placeholder_page.h"
#include "ui/navigator.h"

#include <QPointer>

StoriesBar::StoriesBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("storiesBar"));
    setFixedHeight(0);
}

StoryRing::StoryRing(QWidget* avatar, bool, bool, double, double, QWidget* parent)
    : QWidget(parent)
    , m_avatar(avatar) {
    avatar->setParent(this);
    setFixedSize(avatar->sizeHint());
}

void StoryRing::resizeEvent(QResizeEvent*) {
    m_avatar->setGeometry(rect());
}

namespace {

QCoro::Task<> pushPlaceholder(QWidget* context, QString name, QString title) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    auto* page = new PlaceholderPage(title, QStringLiteral("Истории появятся здесь"));
    page->setObjectName(name);
    co_await nav->pushForResult(page);
}

} // namespace

QCoro::Task<> openStoriesOf(QWidget* context, QString userId) {
    co_await pushPlaceholder(context, QStringLiteral("storiesViewer"), QStringLiteral("Истории"));
}

QCoro::Task<> openStoryCreate(QWidget* context) {
    co_await pushPlaceholder(context, QStringLiteral("storyCreate"), QStringLiteral("Новая история"));
}
