/*
 * Defines the six log categories with the dotted names that logging rules match against.
 */
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcCore, "quorvane.core")
Q_LOGGING_CATEGORY(lcNet, "quorvane.net")
Q_LOGGING_CATEGORY(lcUi, "quorvane.ui")
Q_LOGGING_CATEGORY(lcMedia, "quorvane.media")
Q_LOGGING_CATEGORY(lcCalls, "quorvane.calls")
Q_LOGGING_CATEGORY(lcRoutes, "quorvane.routes")
