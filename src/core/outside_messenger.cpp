/*
 * Gathers four build settings into one record shared by reference, and stops the build when one of
 * them is undefined.
 */
#include "core/outside_messenger.h"

#if !defined(QUORVANE_MESSENGER_NAME) || !defined(QUORVANE_MESSENGER_LINK) ||                                \
    !defined(QUORVANE_MESSENGER_KEY) || !defined(QUORVANE_MESSENGER_SELLER)
#error "The outside messenger is set by the build (QUORVANE_MESSENGER_* in CMakeLists.txt)"
#endif

const OutsideMessenger& outsideMessenger() {
    // Filled by position, so the order must match the struct's fields.
    static const OutsideMessenger messenger{
        QString::fromUtf8(QUORVANE_MESSENGER_NAME),
        QString::fromUtf8(QUORVANE_MESSENGER_LINK),
        QString::fromUtf8(QUORVANE_MESSENGER_KEY),
        QString::fromUtf8(QUORVANE_MESSENGER_SELLER),
    };
    return messenger;
}
