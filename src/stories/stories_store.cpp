#include "stories/stories_store.h"

StoriesStore& StoriesStore::instance() {
    static StoriesStore* store = new StoriesStore;
    return *store;
}

QCoro::Task<> StoriesStore::refresh() {
    StoriesStore& store = instance();
    if (!store.m_loaded) {
        store.m_loaded = true;
        Q_EMIT store.changed();
    }
    co_return;
}
