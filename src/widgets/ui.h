// The shared controls and overlay helpers of the application in one include, for screens that use many
// of them.
#pragma once

#include "widgets/avatar.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/icon_tile.h"
#include "widgets/mascot.h"
#include "widgets/media_url.h"
#include "widgets/motion.h"
#include "widgets/states.h"
#include "widgets/text_field.h"
#include "widgets/text_label.h"
#include "widgets/tiles.h"
#include "widgets/ui_common.h"
#include "widgets/ui_text.h"
